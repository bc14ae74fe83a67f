#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs every test under them; any report fails the run. Each leak canary must fail with
# its leak report, or the leak check is not watching and the run fails too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QINGHE_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/setup.sh"
QINGHE_BUILD_DIR=$build "$root/scripts/build.sh" -DQINGHE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
supp=$root/tests/sanitizers
# new_delete_type_mismatch=0: Chromium, inside Qt WebEngine, frees some of its own objects with
# a sized delete of another type; ASan cannot limit that check to one library, so it is off.
# malloc_context_size=5: a leak is kept by its top five frames alone, so the suppression of the
# engine's own leaks cannot reach down the stack to a leak our slot makes while the engine
# calls it (see lsan.supp).
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:new_delete_type_mismatch=0:malloc_context_size=5"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
cd "$build"
canary=$(mktemp)
trap 'rm -f "$canary"' EXIT
# One canary leaks from plain code, one from a slot the browser engine calls.
for test in leak_canary leak_canary_load_finished; do
    if ctest --no-tests=error -R "^$test\$" --output-on-failure >"$canary" 2>&1; then
        cat "$canary"
        echo "The leak canary $test passed: the leak check does not see the program's own leaks." >&2
        exit 1
    fi
    if ! grep -q "in loseOneBlock" "$canary"; then
        cat "$canary"
        echo "The leak canary $test failed without its leak report." >&2
        exit 1
    fi
    echo "The leak canary $test: its leak was reported, as it must be."
done
ctest --output-on-failure -j2 -LE canary
