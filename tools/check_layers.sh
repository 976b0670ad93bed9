#!/usr/bin/env bash
# The include-layer check: reads every #include of the source tree (default: the tree this
# script lives in) and fails on each one whose folder may not include the folder it names.
# Usage: tools/check_layers.sh [TREE]
#
# The tables below are the architecture, written down. A folder includes from itself and from
# every folder of a lower layer; between two folders of one layer only the pairs listed in
# SIDEWAYS. A file belongs to the deepest listed folder that holds it; a source file in no
# listed folder is an error too, so a new folder gets its place here before it is used.
# Build folders (build*) and hidden folders are not source and are not read.
#
# System headers are read too: a POSIX or Linux header (unistd.h, fcntl.h, sys/..., and the
# others in POSIX below) is the operating system's, and only platform/ may include it. Tests and
# benchmarks drive the programs from outside, as another user or a harness would, and may.
set -euo pipefail

# The system headers of POSIX and Linux, as an extended regular expression on the name.
POSIX='^(sys|linux|asm|asm-generic|bits|net|netinet|arpa)/|^(unistd|fcntl|dirent|pwd|grp|poll|signal|spawn|semaphore|termios|dlfcn|strings|libgen|glob|fnmatch|sched|pthread|syslog|netdb|mqueue|aio|utime|ftw|wordexp|regex|pty|utmp|elf|link|err|execinfo|malloc|features|ucontext|ifaddrs|langinfo|nl_types|iconv|search|sysexits|paths)\.h$'


# Layers from the bottom up: the layer's number, then its folders.
LAYERS='
1 platform/os platform/display
2 common
3 irradiance
4 platform/host platform/host/bmm platform/quon platform/qrender
5 plugins/common
6 plugins/camera plugins/fastsss plugins/fur plugins/maskpass plugins/rawimage plugins/sky
6 installer/engine installer/frontends installer/windows viewer tools/kitpack
7 tests/support
8 tests bench
'

# Includes between folders of one layer: the including folder, then the folder it may include.
SIDEWAYS='
platform/host/bmm platform/host
platform/qrender platform/host
platform/qrender platform/quon
installer/frontends installer/engine
installer/windows installer/engine
installer/windows installer/frontends
tools/kitpack installer/engine
'

root=${1:-"$(dirname "$0")/.."}
if [[ ! -d $root ]]; then
    echo "check_layers: no such tree: $root" >&2
    exit 2
fi
cd "$root"

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find . -mindepth 1 -type d \( -name '.*' -o -name 'build*' \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' -o -name '*.cc' \
    -o -name '*.cpp' \) -print | sed 's|^\./||' | LC_ALL=C sort >"$list"

# Every file's includes, as path:line:text, read after the list of files (the tree's contents).
includes() {
    if [[ -s $list ]]; then
        tr '\n' '\0' <"$list" | xargs -0 grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true
    fi
}

includes | awk -v layers="$LAYERS" -v sideways="$SIDEWAYS" -v list="$list" -v posix="$POSIX" '
function folderOf(path,    best, f) {
    best = ""
    for (f in layer)
        if (index(path, f "/") == 1 && length(f) > length(best))
            best = f
    return best
}
# Folds "a/./b" and "a/x/../b" to "a/b"; a path that climbs out of the tree answers "".
function normal(path,    n, parts, out, k, i) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".")
            continue
        if (parts[i] == "..") {
            if (k == 0)
                return ""
            k--
            continue
        }
        out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; i++)
        path = path (i > 1 ? "/" : "") out[i]
    return path
}
function dirOf(path) {
    return sub(/\/[^\/]*$/, "", path) ? path : ""
}
# The tree file an include names, searched as the compiler does: a quoted name beside the
# including file first, then from the top of the tree, then (for tests and benchmarks) in
# tests/support. "" when the name is not in the tree (a system or toolkit header).
function resolve(file, name, quoted,    p) {
    if (quoted) {
        p = normal(dirOf(file) "/" name)
        if (p != "" && (p in present))
            return p
    }
    p = normal(name)
    if (p != "" && (p in present))
        return p
    if (file ~ /^(tests|bench)\//) {
        p = normal("tests/support/" name)
        if (p != "" && (p in present))
            return p
    }
    return ""
}
function unlisted(path) {
    if (!(path in reported)) {
        reported[path] = 1
        printf "%s: the folder of this file is not in the layer table of tools/check_layers.sh\n", path
        bad++
    }
}
BEGIN {
    n = split(layers, rows, "\n")
    for (i = 1; i <= n; i++) {
        m = split(rows[i], cols, " ")
        for (j = 2; j <= m; j++)
            layer[cols[j]] = cols[1] + 0
    }
    n = split(sideways, rows, "\n")
    for (i = 1; i <= n; i++)
        if (split(rows[i], cols, " ") == 2)
            beside[cols[1] " " cols[2]] = 1
    while ((getline path < list) > 0) {
        present[path] = 1
        files++
    }
    close(list)
    for (path in present)
        if (folderOf(path) == "")
            unlisted(path)
}
{
    colon = index($0, ":")
    file = substr($0, 1, colon - 1)
    rest = substr($0, colon + 1)
    colon = index(rest, ":")
    line = substr(rest, 1, colon - 1)
    text = substr(rest, colon + 1)
    if (!match(text, /include[[:space:]]*("[^"]+"|<[^>]+>)/))
        next
    spelled = substr(text, RSTART, RLENGTH)
    sub(/^include[[:space:]]*/, "", spelled)
    quoted = substr(spelled, 1, 1) == "\""
    name = substr(spelled, 2, length(spelled) - 2)
    target = resolve(file, name, quoted)
    if (target == "" && !quoted && name ~ posix && file !~ /^(platform|tests|bench)\//) {
        printf "%s:%s: #include %s: a POSIX or Linux header outside platform/\n", file, line, spelled
        bad++
        next
    }
    if (target == "")
        next
    checked++
    from = folderOf(file)
    to = folderOf(target)
    if (from == "" || to == "")
        next
    if (from == to || layer[to] < layer[from] || ((from " " to) in beside))
        next
    printf "%s:%s: #include %s: %s (layer %d) may not include %s (layer %d)\n", \
        file, line, spelled, from, layer[from], to, layer[to]
    bad++
}
END {
    if (bad) {
        printf "check_layers: %d include(s) break the layers of tools/check_layers.sh\n", bad
        exit 1
    }
    printf "check_layers: %d includes of %d files keep to the layers\n", checked, files
}
'
