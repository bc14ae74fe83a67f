#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside files and server answers with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, and runs each over its seed
# corpus for QINGHE_FUZZ_SECONDS (30) seconds: one line per target. Fails when any target finds
# a fault; the input that shows it is kept in build-fuzz/findings/. QINGHE_FUZZ_TARGETS names
# the targets to run (all when empty). The corpus each run grows stays in build-fuzz/corpus/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QINGHE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${QINGHE_FUZZ_SECONDS:-30}
seeds=$root/tests/libfuzzer/seeds

# Each target and the files its corpus starts from.
declare -A corpus_of=(
    [fuzz_vcard]="$root/transfer/tests/fixtures/*.vcf"
    [fuzz_csv]="$root/transfer/tests/fixtures/*.csv"
    [fuzz_textdecoding]="$root/transfer/tests/fixtures/*"
    [fuzz_import]="$seeds/import/*"
    [fuzz_settings]="$seeds/settings/*"
    [fuzz_commandfile]="$root/runtime/WebControllCmd.txt $root/web/tests/fixtures/WebControllCmd.txt"
    [fuzz_restore]="$seeds/restore/*"
    [fuzz_davanswer]="$seeds/dav/*.xml"
    [fuzz_davcard]="$seeds/dav/*.vcf $root/transfer/tests/fixtures/*.vcf"
)
all=(fuzz_vcard fuzz_csv fuzz_textdecoding fuzz_import fuzz_settings fuzz_commandfile fuzz_restore
     fuzz_davanswer fuzz_davcard)
read -r -a targets <<<"${QINGHE_FUZZ_TARGETS:-${all[*]}}"

"$root/scripts/setup.sh"
QINGHE_BUILD_DIR=$build QINGHE_BUILD_TARGETS="${targets[*]}" "$root/scripts/build.sh" \
    -DQINGHE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
mkdir -p "$build/findings" "$build/logs"
passed=0
failed=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus"
    # shellcheck disable=SC2086 # the seed lists are globs
    cp -n ${corpus_of[$target]} "$corpus/"
    status=0
    /usr/bin/time -f "%U %S" -o "$build/logs/$target.cpu" \
        "$build/fuzzers/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1 ||
        status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cpu=$(awk '{printf "%.0f", $1 + $2}' "$build/logs/$target.cpu" 2>/dev/null || echo "?")
    summary="${runs:-0} runs, ${cpu} s CPU, corpus $(find "$corpus" -type f | wc -l) files"
    if ((status == 0)); then
        passed=$((passed + 1))
        echo "$target: ok, $summary"
    else
        failed=$((failed + 1))
        finding=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
        echo "$target: FAILED, $summary; input ${finding:-none written}, log $log"
        # What the program printed last before the fault, the fault, then the frames of our own
        # code that led to it.
        grep -m1 -B6 -A1 -E "ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|libFuzzer)|runtime error" "$log" |
            grep -v -E "^(#[0-9]+|INFO:|MS:|  #)" || true
        grep -m12 -E "^ +#[0-9]+ 0x[0-9a-f]+ in .* /.*/(store|base|transfer|sync|web|tests)/" "$log" || true
    fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
