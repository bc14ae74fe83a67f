#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs every test under them; any report fails the run. The leak canary must fail with
# its leak report, or the leak check is not watching and the run fails too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QINGHE_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/setup.sh"
QINGHE_BUILD_DIR=$build "$root/scripts/build.sh" -DQINGHE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
supp=$root/tests/sanitizers
# new_delete_type_mismatch=0: Chromium, inside Qt WebEngine, frees some of its own objects with
# a sized delete of another type; ASan cannot limit that check to one library, so it is off.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:new_delete_type_mismatch=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
cd "$build"
canary=$(mktemp)
trap 'rm -f "$canary"' EXIT
if ctest -L canary --output-on-failure >"$canary" 2>&1; then
    cat "$canary"
    echo "The leak canary passed: the leak check does not see the program's own leaks." >&2
    exit 1
fi
if ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$canary"; then
    cat "$canary"
    echo "The leak canary failed without its leak report." >&2
    exit 1
fi
echo "The leak canary's leak was reported, as it must be."
ctest --output-on-failure -j2 -LE canary
