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

# put TREE PATH LINE...: writes a file of the given lines into tree TREE.
put() {
    local tree=$base/$1 path=$2
    shift 2
    mkdir -p "$tree/$(dirname "$path")"
    printf '%s\n' "$@" >"$tree/$path"
}

# expect NAME CODE TEXT: runs the check on tree NAME; it must exit with CODE and, when TEXT is
# not empty, print TEXT as one whole line.
expect() {
    local name=$1 code=$2 text=$3 out rc=0
    cases=$((cases + 1))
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
put $t platform/host/bmm/Io.h '#include "platform/host/Info.h"' '#include "common/Bytes.h"'
put $t platform/host/Info.h '#pragma once'
put $t platform/qrender/R.h '#include "platform/quon/Core.h"' '#include "platform/host/Info.h"'
put $t platform/quon/Core.h '#pragma once'
put $t plugins/fur/Fur.cpp '#include "Fur.h"' '  #  include "plugins/common/Base.h"'
put $t plugins/fur/Fur.h '#pragma once'
put $t plugins/common/Base.h '#include "platform/qrender/R.h"'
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
put $t platform/qrender/Shadeable.h '#pragma once' '#include "platform/os/File.h"' \
    '#include "plugins/common/PluginBase.h"'
expect $t 1 'platform/qrender/Shadeable.h:3: #include "plugins/common/PluginBase.h": platform/qrender (layer 4) may not include plugins/common (layer 5)'

t=same_layer
put $t plugins/sky/Sun.h '#pragma once'
put $t plugins/fur/Fur.cpp '#include "plugins/sky/Sun.h"'
expect $t 1 'plugins/fur/Fur.cpp:1: #include "plugins/sky/Sun.h": plugins/fur (layer 6) may not include plugins/sky (layer 6)'

t=sideways_backwards
put $t platform/host/bmm/Io.h '#pragma once'
put $t platform/host/Bitmap.h '#include "platform/host/bmm/Io.h"'
expect $t 1 'platform/host/Bitmap.h:1: #include "platform/host/bmm/Io.h": platform/host (layer 4) may not include platform/host/bmm (layer 4)'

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
put $t platform/host/Object.cpp '#include "tests/support/TestObjects.h"'
expect $t 1 'platform/host/Object.cpp:1: #include "tests/support/TestObjects.h": platform/host (layer 4) may not include tests/support (layer 7)'

t=bench_uses_a_test
put $t tests/plugins/fur/FurTestSupport.h '#pragma once'
put $t bench/fur.cpp '#include "tests/plugins/fur/FurTestSupport.h"'
expect $t 1 'bench/fur.cpp:1: #include "tests/plugins/fur/FurTestSupport.h": bench (layer 8) may not include tests (layer 8)'

t=unlisted_folder
put $t extras/Thing.cpp '#include "common/Bytes.h"'
put $t common/Bytes.h '#pragma once'
expect $t 1 'extras/Thing.cpp: the folder of this file is not in the layer table of tools/check_layers.sh'

t=counted
put $t common/A.cpp '#include "viewer/V.h"' '#include "plugins/fur/F.h"'
put $t viewer/V.h '#pragma once'
put $t plugins/fur/F.h '#pragma once'
expect $t 1 'check_layers: 2 include(s) break the layers of tools/check_layers.sh'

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

for header in sys/stat.h fcntl.h dirent.h linux/fs.h pthread.h strings.h; do
    t=posix_planted_${header//[\/.]/_}
    put $t tools/kitpack/Pack.cpp '#pragma once' "  #  include <$header>"
    expect $t 1 "tools/kitpack/Pack.cpp:2: #include <$header>: a POSIX or Linux header outside platform/"
done

t=posix_counted
put $t common/Locks.cpp '#include <pthread.h>' '#include "viewer/V.h"'
put $t viewer/V.h '#pragma once'
expect $t 1 'check_layers: 2 include(s) break the layers of tools/check_layers.sh'

expect missing_tree 2 ""

echo "$((cases - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
