#!/usr/bin/env bash
# The include-layer check on small trees made here: each case writes a few files, runs the
# check on them and compares its exit code and the line that names the offending include.
# Usage: check_layers_test.sh CHECK_SCRIPT
set -euo pipefail

check=$1
base=$(mktemp -d "${QK_TEST_ROOT:-${TMPDIR:-/tmp}}/check_layers.XXXXXX" 2>/dev/null ||
    mktemp -d)
trap 'rm -rf "$base"' EXIT
failures=0
cases=0

# The layer tables of the trees made here, as a README's architecture section holds them.
layer_tables() {
    cat <<'TABLES'
# A tree

## Architecture

| layer | folders | what they hold |
| --- | --- | --- |
| 1 | `platform/os` `platform/display` | |
| 2 | `common` | |
| 3 | `irradiance` | |
| 4 | `standins/host` `standins/host/bmm` `standins/quon` `standins/qrender` | |
| 5 | `plugins/common` | |
| 6 | `plugins/camera` `plugins/fastsss` `plugins/fur` `plugins/maskpass` `plugins/rawimage` `plugins/sky` | |
| 6 | `installer/engine` `installer/frontends` `installer/windows` `viewer` `tools/kitpack` | |
| 7 | `tests/support` | |
| 8 | `tests` `bench` | |

| folder | may include, in its own layer |
| --- | --- |
| `standins/host/bmm` | `standins/host` |
| `standins/qrender` | `standins/host` `standins/quon` |
| `installer/frontends` | `installer/engine` |
| `installer/windows` | `installer/engine` `installer/frontends` |
| `tools/kitpack` | `installer/engine` |

## Another section

| 1 | `extras` | a table outside the architecture section is not read |
TABLES
}

# put TREE PATH LINE...: writes a file of the given lines into tree TREE; a header outside the
# tests and benchmarks is listed as public. put_private writes one that is not.
put_private() {
    local tree=$base/$1 path=$2
    shift 2
    mkdir -p "$tree/$(dirname "$path")" "$tree/tools"
    printf '%s\n' "$@" >"$tree/$path"
    touch "$tree/tools/public_headers.txt"
}
put() {
    put_private "$@"
    if [[ $2 == *.h && $2 != tests/* && $2 != bench/* ]]; then
        echo "$2" >>"$base/$1/tools/public_headers.txt"
    fi
}

# expect NAME CODE TEXT: runs the check on tree NAME (given the tables above unless it has a
# README of its own or readme=none); it must exit with CODE and, when TEXT is not empty, print TEXT as one
# whole line.
expect() {
    local name=$1 code=$2 text=$3 out rc=0
    cases=$((cases + 1))
    if [[ -d $base/$name && ! -e $base/$name/README.md && ${readme:-} != none ]]; then
        layer_tables >"$base/$name/README.md"
    fi
    out=$(bash "$check" "$base/$name" 2>&1) || rc=$?
    if [[ $rc -ne $code ]]; then
        echo "FAIL $name: exit $rc, expected $code; output:"
        echo "$out"
        failures=$((failures + 1))
    elif [[ -n $text ]] && ! grep -qxF -- "$text" <<<"$out"; then
        echo "FAIL $name: no line \"$text\"; output:"
        echo "$out"
        failures=$((failures + 1))
    fi
}

# A tree that keeps to the layers: downward includes, the listed sideways pairs, a file beside
# its includer, a system header, a test's bare name found in tests/support, and a build folder
# whose files break every rule but are not source.
t=clean
put $t common/Bytes.h '#pragma once' '#include "platform/os/File.h"' '#include <vector>'
put $t platform/os/File.h '#pragma once'
put $t standins/host/bmm/Io.h '#include "standins/host/Info.h"' '#include "common/Bytes.h"'
put $t standins/host/Info.h '#pragma once'
put $t standins/qrender/R.h '#include "standins/quon/Core.h"' '#include "standins/host/Info.h"'
put $t standins/quon/Core.h '#pragma once'
put $t plugins/fur/Fur.cpp '#include "Fur.h"' '  #  include "plugins/common/Base.h"'
put $t plugins/fur/Fur.h '#pragma once'
put $t plugins/common/Base.h '#include "standins/qrender/R.h"'
put $t tests/support/TempDir.h '#pragma once'
put $t tests/plugins/fur/FurTest.cpp '#include "TempDir.h"' '#include "plugins/fur/Fur.h"'
put $t bench/fur.cpp '#include "tests/support/TempDir.h"' '#include "plugins/fur/Fur.h"'
put $t build/gen/Bad.cpp '#include "plugins/fur/Fur.h"' '#include "tests/plugins/fur/FurTest.cpp"'
expect $t 0 "check_layers: 12 includes of 12 files keep to the layers"

# Trees with one fault each; the message names the file, the line, the include as written and
# both folders with their layers.
t=upward
put $t platform/os/File.h '#pragma once'
put $t plugins/common/PluginBase.h '#pragma once'
put $t standins/qrender/Shadeable.h '#pragma once' '#include "platform/os/File.h"' \
    '#include "plugins/common/PluginBase.h"'
expect $t 1 'standins/qrender/Shadeable.h:3: #include "plugins/common/PluginBase.h": standins/qrender (layer 4) may not include plugins/common (layer 5)'

t=same_layer
put $t plugins/sky/Sun.h '#pragma once'
put $t plugins/fur/Fur.cpp '#include "plugins/sky/Sun.h"'
expect $t 1 'plugins/fur/Fur.cpp:1: #include "plugins/sky/Sun.h": plugins/fur (layer 6) may not include plugins/sky (layer 6)'

t=sideways_backwards
put $t standins/host/bmm/Io.h '#pragma once'
put $t standins/host/Bitmap.h '#include "standins/host/bmm/Io.h"'
expect $t 1 'standins/host/Bitmap.h:1: #include "standins/host/bmm/Io.h": standins/host (layer 4) may not include standins/host/bmm (layer 4)'

t=relative_climb
put $t plugins/fur/Fur.h '#pragma once'
put $t common/Locks.cpp '#include "../plugins/fur/Fur.h"'
expect $t 1 'common/Locks.cpp:1: #include "../plugins/fur/Fur.h": common (layer 2) may not include plugins/fur (layer 6)'

t=angle_brackets
put $t viewer/View.h '#pragma once'
put $t irradiance/Map.cpp '#include <viewer/View.h>'
expect $t 1 'irradiance/Map.cpp:1: #include <viewer/View.h>: irradiance (layer 3) may not include viewer (layer 6)'

t=product_uses_test_double
put $t tests/support/TestObjects.h '#pragma once'
put $t standins/host/Object.cpp '#include "tests/support/TestObjects.h"'
expect $t 1 'standins/host/Object.cpp:1: #include "tests/support/TestObjects.h": standins/host (layer 4) may not include tests/support (layer 7)'

t=bench_uses_a_test
put $t tests/plugins/fur/FurTestSupport.h '#pragma once'
put $t bench/fur.cpp '#include "tests/plugins/fur/FurTestSupport.h"'
expect $t 1 'bench/fur.cpp:1: #include "tests/plugins/fur/FurTestSupport.h": bench (layer 8) may not include tests (layer 8)'

t=unlisted_folder
put $t extras/Thing.cpp '#include "common/Bytes.h"'
put $t common/Bytes.h '#pragma once'
expect $t 1 'extras/Thing.cpp: the folder of this file is not in the layer table of README.md'

t=counted
put $t common/A.cpp '#include "viewer/V.h"' '#include "plugins/fur/F.h"'
put $t viewer/V.h '#pragma once'
put $t plugins/fur/F.h '#pragma once'
expect $t 1 'check_layers: 2 include(s) break the layers of README.md or tools/public_headers.txt'

# The operating system's headers: platform/ may include them, and tests and benchmarks that act
# as another user; anywhere else a planted one is named, however it is spelled.
t=posix_in_platform
put $t platform/os/Folder.cpp '#include <fcntl.h>' '#include <sys/stat.h>' '#include <unistd.h>'
put $t tests/installer/Attack.cpp '#include <sys/wait.h>' '#include <unistd.h>'
put $t bench/io.cpp '#include <fcntl.h>'
put $t installer/engine/Driver.cpp '#include <cstdio>' '#include <filesystem>' '#include <cerrno>'
expect $t 0 "check_layers: 0 includes of 4 files keep to the layers"

t=posix_planted
put $t installer/engine/Driver.cpp '#include <cstdio>' '#include <unistd.h>'
expect $t 1 'installer/engine/Driver.cpp:2: #include <unistd.h>: a POSIX or Linux header outside platform/'

# The stand-ins of the host and the renderer sit above common/, outside platform/: they reach the
# system through platform/os.
t=posix_in_standins
put $t standins/host/Resources.cpp '#include "platform/os/LoadedModule.h"' '#include <dlfcn.h>'
put $t platform/os/LoadedModule.h '#pragma once' '#include <dlfcn.h>'
expect $t 1 'standins/host/Resources.cpp:2: #include <dlfcn.h>: a POSIX or Linux header outside platform/'

for header in sys/stat.h fcntl.h dirent.h linux/fs.h pthread.h strings.h; do
    t=posix_planted_${header//[\/.]/_}
    put $t tools/kitpack/Pack.cpp '#pragma once' "  #  include <$header>"
    expect $t 1 "tools/kitpack/Pack.cpp:2: #include <$header>: a POSIX or Linux header outside platform/"
done

t=posix_counted
put $t common/Locks.cpp '#include <pthread.h>' '#include "viewer/V.h"'
put $t viewer/V.h '#pragma once'
expect $t 1 'check_layers: 2 include(s) break the layers of README.md or tools/public_headers.txt'

# Public and private headers: of another folder only the listed headers may be included, even
# where the layers allow it; a folder's own headers, from its sub-folders too, and what tests
# and benchmarks include are not asked.
t=private_header
put_private $t irradiance/LookupTree.h '#pragma once'
put $t irradiance/IrradianceMap.h '#pragma once' '#include "LookupTree.h"'
put $t plugins/fur/Fur.cpp '#include "irradiance/IrradianceMap.h"' '#include "irradiance/LookupTree.h"'
expect $t 1 'plugins/fur/Fur.cpp:2: #include "irradiance/LookupTree.h": a private header of irradiance (not in tools/public_headers.txt)'

t=private_header_sideways
put_private $t installer/engine/records/RecordFields.h '#pragma once'
put $t installer/frontends/Console.cpp '#include "installer/engine/records/RecordFields.h"'
expect $t 1 'installer/frontends/Console.cpp:1: #include "installer/engine/records/RecordFields.h": a private header of installer/engine (not in tools/public_headers.txt)'

t=private_header_at_home
put_private $t plugins/fur/render/Ribbon.h '#pragma once'
put_private $t plugins/fur/HairTree.h '#pragma once' '#include "plugins/fur/render/Ribbon.h"'
put $t plugins/fur/hair/Hairs.cpp '#include "../HairTree.h"' '#include "plugins/fur/render/Ribbon.h"'
put $t tests/plugins/fur/RibbonTest.cpp '#include "plugins/fur/render/Ribbon.h"'
put $t bench/fur.cpp '#include "plugins/fur/HairTree.h"'
expect $t 0 "check_layers: 5 includes of 5 files keep to the layers"

t=public_list_stale
put $t common/Bytes.h '#pragma once'
printf '%s\n' '# common' 'common/Bytes.h' 'common/Gone.h' >>"$base/$t/tools/public_headers.txt"
expect $t 1 'tools/public_headers.txt:4: common/Gone.h: no such file in the tree'

# The tables come from the README of the tree: its layers and sideways pairs decide (a pair row
# may name several folders), and a table outside the architecture section counts for nothing.
t=readme_tables
put $t extras/Thing.cpp '#include "common/Bytes.h"' '#include "tools/Kit.h"' '#include "tools/Pack.h"'
put $t common/Bytes.h '#pragma once'
put $t tools/Kit.h '#pragma once'
put $t tools/Pack.h '#pragma once'
printf '%s\n' '## Architecture' '' '| layer | folders |' '| --- | --- |' '| 1 | `common` |' \
    '| 2 | `extras` `tools` |' '' '| folder | may include |' '| --- | --- |' \
    '| `extras` | `viewer` `tools` |' >"$base/$t/README.md"
expect $t 0 "check_layers: 3 includes of 4 files keep to the layers"

t=readme_tables_elsewhere
put $t extras/Thing.cpp '#include "common/Bytes.h"'
put $t common/Bytes.h '#pragma once'
layer_tables | sed 's/^## Architecture$/## Design/' >"$base/$t/README.md"
expect $t 2 "check_layers: README.md has no layer table in its architecture section"

t=readme_missing
put $t common/Bytes.h '#pragma once'
readme=none expect $t 2 "check_layers: no README.md at the top of the tree (it holds the layer table)"

t=public_list_missing
put $t common/Bytes.h '#pragma once'
rm "$base/$t/tools/public_headers.txt"
expect $t 2 "check_layers: no tools/public_headers.txt in the tree (the list of public headers)"

expect missing_tree 2 ""

echo "$((cases - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
