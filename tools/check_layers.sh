#!/usr/bin/env bash
# The include-layer check: reads every #include of the source tree (default: the tree this
# script lives in) and fails on each one that the tree's architecture does not allow.
# Usage: tools/check_layers.sh [TREE]
#
# The architecture is read from the tree, where a maintainer looks first: the two tables of the
# architecture section of README.md (rows whose first cell is a number give a layer and its
# folders; rows whose first cell is a folder give the folders of its own layer it may include)
# and the list of public headers, tools/public_headers.txt (one path a line; # starts a comment).
# A folder includes from itself and from every folder of a lower layer; between two folders of
# one layer only the listed pairs. From another folder it includes only the headers the list
# names: every other header is its own folder's. Tests and benchmarks, which test a folder's own
# code, may include any. A file belongs to the deepest listed folder that holds it (with its
# sub-folders); a source file in no listed folder is an error too, so a new folder gets its
# place in the table before it is used. Build folders (build*) and hidden folders are not source
# and are not read.
#
# System headers are read too: a POSIX or Linux header (unistd.h, fcntl.h, sys/..., and the
# others in POSIX below) is the operating system's, and only platform/ may include it. Tests and
# benchmarks drive the programs from outside, as another user or a harness would, and may.
set -euo pipefail

# The system headers of POSIX and Linux, as an extended regular expression on the name.
POSIX='^(sys|linux|asm|asm-generic|bits|net|netinet|arpa)/|^(unistd|fcntl|dirent|pwd|grp|poll|signal|spawn|semaphore|termios|dlfcn|strings|libgen|glob|fnmatch|sched|pthread|syslog|netdb|mqueue|aio|utime|ftw|wordexp|regex|pty|utmp|elf|link|err|execinfo|malloc|features|ucontext|ifaddrs|langinfo|nl_types|iconv|search|sysexits|paths)\.h$'

root=${1:-"$(dirname "$0")/.."}
if [[ ! -d $root ]]; then
    echo "check_layers: no such tree: $root" >&2
    exit 2
fi
cd "$root"
if [[ ! -f README.md ]]; then
    echo "check_layers: no README.md at the top of the tree (it holds the layer table)" >&2
    exit 2
fi
if [[ ! -f tools/public_headers.txt ]]; then
    echo "check_layers: no tools/public_headers.txt in the tree (the list of public headers)" >&2
    exit 2
fi

# The tables of the architecture section, as lines "L LAYER FOLDER..." and "S FOLDER FOLDER...".
tables=$(awk '
/^## / {
    inside = ($0 ~ /^## Architecture[[:space:]]*$/)
    next
}
inside && /^[[:space:]]*\|/ {
    split($0, cell, "|")
    first = cell[2]
    gsub(/^[[:space:]]+|[[:space:]]+$/, "", first)
    rest = cell[3]
    folders = ""
    while (match(rest, /`[^`]+`/)) {
        folders = folders " " substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
    }
    if (first ~ /^[0-9]+$/)
        print "L " first folders
    else if (first ~ /^`[^`]+`$/)
        print "S " substr(first, 2, length(first) - 2) folders
}' README.md)
if ! grep -q '^L ' <<<"$tables"; then
    echo "check_layers: README.md has no layer table in its architecture section" >&2
    exit 2
fi
LAYERS=$(sed -n 's/^L //p' <<<"$tables")
SIDEWAYS=$(sed -n 's/^S //p' <<<"$tables")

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

includes | awk -v layers="$LAYERS" -v sideways="$SIDEWAYS" -v list="$list" -v posix="$POSIX" \
    -v publist=tools/public_headers.txt '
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
        printf "%s: the folder of this file is not in the layer table of README.md\n", path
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
    for (i = 1; i <= n; i++) {
        m = split(rows[i], cols, " ")
        for (j = 2; j <= m; j++)
            beside[cols[1] " " cols[j]] = 1
    }
    while ((getline path < list) > 0) {
        present[path] = 1
        files++
    }
    close(list)
    for (path in present)
        if (folderOf(path) == "")
            unlisted(path)
    while ((getline entry < publist) > 0) {
        number++
        sub(/#.*/, "", entry)
        gsub(/^[[:space:]]+|[[:space:]]+$/, "", entry)
        if (entry == "")
            continue
        if (!(entry in present)) {
            printf "%s:%d: %s: no such file in the tree\n", publist, number, entry
            bad++
        }
        public[entry] = 1
    }
    close(publist)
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
    if (from == to)
        next
    if (!(layer[to] < layer[from] || ((from " " to) in beside))) {
        printf "%s:%s: #include %s: %s (layer %d) may not include %s (layer %d)\n", \
            file, line, spelled, from, layer[from], to, layer[to]
        bad++
    } else if (!(target in public) && file !~ /^(tests|bench)\//) {
        printf "%s:%s: #include %s: a private header of %s (not in %s)\n", \
            file, line, spelled, to, publist
        bad++
    }
}
END {
    if (bad) {
        printf "check_layers: %d include(s) break the layers of README.md or tools/public_headers.txt\n", bad
        exit 1
    }
    printf "check_layers: %d includes of %d files keep to the layers\n", checked, files
}
'
