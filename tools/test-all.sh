#!/usr/bin/env bash
# Builds and runs every test, compiling each source as few times as it can
# (CI may have two cores):
#   win64      the Windows build first, which also compiles every header on
#              its own (quarrix_header_check); its Windows tests (the programs and
#              sources cmake/QuarrixWineTests.cmake selects) then run under
#              Wine 10 in the background (one program at a time on the one Wine prefix, which
#              leaves cores idle) while the Linux build goes on at a lower
#              priority;
#   host-asan  the Linux tests once, under AddressSanitizer and
#              UndefinedBehaviorSanitizer (g++), after the Windows tests have
#              finished, so that no two test runs overlap; the same build
#              compiles the benchmark programs (only built, never run here);
#   fuzz       the fuzz targets (clang) and a short run of each over its seeds.
# Each stage prints its wall time and the CPU time of the processes it ran.
#
#   QX_JOBS         build and test jobs (default: the number of cores)
#   QX_FUZZ_RUNS    mutations per fuzz target after its seeds (default 3000)
#   QX_UNITY_BATCH  sources compiled together as one (default 8; 0: a whole target)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=${QX_JOBS:-$(nproc)}
declare -a summary=()
passed=0
failed=0

# cpu_now = CPU seconds used so far by this shell's finished children. Called
# in this shell, never in $(...): a subshell would report its own, empty, accounts.
cpu_file=$(mktemp)
cpu_now=0
children_cpu() {
    times >"$cpu_file"
    cpu_now=$(awk 'NR == 2 { n = split($0, t, " "); s = 0
                             for (i = 1; i <= n; i++) { split(t[i], p, "m"); s += p[1] * 60 + p[2] }
                             printf "%d\n", s }' "$cpu_file")
}

stage_line() {
    printf '%-22s %5d s  cpu %6d s%s' "$1" "$2" "$3" "${4:-}"
}

# A background job's CPU time is counted in the stage that collects it. A failed
# stage does not end the run: the later stages run where they can, and the run
# ends with every failed stage and test listed and a non-zero exit.
declare -a failed_stages=() failed_tests=()
stage() {
    local name=$1; shift
    local start=$SECONDS status=0 cpu
    children_cpu
    cpu=$cpu_now
    echo "=== $name"
    "$@" || status=$?
    children_cpu
    if [ "$status" -eq 0 ]; then
        summary+=("$(stage_line "$name" $((SECONDS - start)) $((cpu_now - cpu)))")
    else
        summary+=("$(stage_line "$name" $((SECONDS - start)) $((cpu_now - cpu)) "  FAILED")")
        failed_stages+=("$name")
    fi
    return 0
}

# skip NAME REASON: a stage that cannot run because an earlier one failed.
skip() {
    summary+=("$(printf '%-22s skipped: %s' "$1" "$2")")
    failed_stages+=("$1 (skipped: $2)")
}

stage_failed() {
    local name
    for name in "${failed_stages[@]}"; do [ "$name" = "$1" ] && return 0; done
    return 1
}

print_summary() {
    echo "=== stage times"
    printf '%s\n' "${summary[@]}"
}

# count_ctest LOG PRESET: adds the counts of ctest's closing line in LOG to the
# totals and the tests it lists as failed to failed_tests.
count_ctest() {
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n1 || true)
    if [ -n "$line" ]; then
        local total bad
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
    local name
    while IFS= read -r name; do
        failed_tests+=("$2: $name")
    done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/p' "$1" |
             sed -nE 's/^[[:space:]]+[0-9]+ - (.*)$/\1/p')
}

# ctest, with its counts added to the totals.
run_ctest() {
    local preset=$1
    local log
    log=$(mktemp)
    local status=0
    ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" || status=$?
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    count_ctest "$log" "$preset"
    rm -f "$log"
    return $status
}

# Background jobs: each runs in a process group of its own, its output in a
# log that background_wait prints when the job is collected.
declare -A background_pids=() background_logs=() background_starts=()
background_start() {
    local name=$1 log=$2; shift 2
    mkdir -p "$(dirname "$log")"
    background_logs[$name]=$log
    background_starts[$name]=$SECONDS
    setsid "$@" >"$log" 2>&1 &
    background_pids[$name]=$!
}
background_wait() {
    local name=$1 status=0
    wait "${background_pids[$name]}" || status=$?
    unset "background_pids[$name]"
    cat "${background_logs[$name]}"
    echo "($name ran for $((SECONDS - background_starts[$name])) s in the background)"
    return $status
}

# The Windows tests, one program at a time (they take turns on the one Wine
# prefix anyway), collected with their counts.
wine_tests_wait() {
    local status=0
    background_wait "win64 tests" || status=$?
    count_ctest "${background_logs[win64 tests]}" win64
    return $status
}

# When the run ends (or is interrupted), what still runs in the background goes with it.
stop_background() {
    local pid
    rm -f "$cpu_file"
    for pid in "${background_pids[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then kill -- "-$pid" 2>/dev/null || true; fi
    done
}
trap stop_background EXIT

# configure_preset: the one configuration of each preset (tools/common.sh).
source tools/common.sh

# configure_and_build PRESET: configures and builds the preset.
configure_and_build() {
    # Called as a stage (in a || list), where set -e does not reach: check each step.
    configure_preset "$1" || return 1
    cmake --build --preset "$1" -j "$jobs" -- -k 0
}

# Each fuzz target runs briefly from its seeds: the committed corpus
# fuzz/corpus/<name> and what the demo data generator wrote for fuzz_<name>. A
# target without a single seed fails the stage. New inputs go to a scratch
# folder, never into the committed corpus; a crash, undefined behaviour or a
# leak stops the run and leaves its reproducer in build/fuzz/artifacts.
fuzz_smoke() {
    local target
    local count=0 status_all=0
    mkdir -p build/fuzz/artifacts
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        count=$((count + 1))
        local name
        name=$(basename "$target")
        local seeds=() dir
        for dir in "fuzz/corpus/${name#fuzz_}" "build/fuzz/fuzz_seeds/$name"; do
            if [ -d "$dir" ]; then seeds+=("$dir"); fi
        done
        local files=0
        if [ ${#seeds[@]} -gt 0 ]; then files=$(find "${seeds[@]}" -type f | wc -l); fi
        if [ "$files" -eq 0 ]; then
            echo "--- $name: no seeds in fuzz/corpus/${name#fuzz_} or build/fuzz/fuzz_seeds/$name"
            failed_tests+=("fuzz: $name (no seeds)")
            status_all=1
            continue
        fi
        local work=build/fuzz/smoke/$name log=build/fuzz/smoke/$name.log
        rm -rf "$work"
        mkdir -p "$work"
        echo "--- $name: $files seed files"
        local status=0
        "$target" -runs="${QX_FUZZ_RUNS:-3000}" -max_total_time=60 -print_final_stats=0 \
            -artifact_prefix="build/fuzz/artifacts/$name-" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
        grep -E 'INFO: seed corpus:|INITED|^Done [0-9]+ runs' "$log" || true
        if [ "$status" -ne 0 ]; then
            tail -n 40 "$log"
            echo "--- $name failed (exit $status); reproducer: $(ls -t build/fuzz/artifacts/"$name"-* 2>/dev/null | head -n1)"
            failed_tests+=("fuzz: $name (exit $status)")
            status_all=1
        fi
    done
    [ "$count" -gt 0 ] || { echo "no fuzz targets in build/fuzz/fuzz"; return 1; }
    return $status_all
}

stage "set-up" bash tools/setup.sh
if stage_failed "set-up"; then
    print_summary
    echo "the set-up failed: nothing can be built"
    exit 1
fi
# The Wine root is made (first run on a machine) while the Windows build runs.
background_start "wine root" build/wine-root.log tools/wine/qx-wine --prepare
# A build that fails still builds every target it can (ninja -k 0), and the
# tests run: a test whose program could not be built fails by name.
stage "win64 build" configure_and_build win64
stage "wine root" background_wait "wine root"
wine_tests=false
if ! stage_failed "wine root" && [ -f build/win64/CTestTestfile.cmake ]; then
    background_start "win64 tests" build/win64/wine-tests.log ctest --preset win64 -j 1
    wine_tests=true
fi
# The Windows tests have time-outs and take turns on a single prefix: they keep
# the cores first, and the Linux build (this shell's later children) takes what
# is left.
renice -n 10 -p $$ >/dev/null
stage "host-asan build" configure_and_build host-asan
if $wine_tests; then
    stage "win64 tests" wine_tests_wait
else
    skip "win64 tests" "no Wine root or no win64 build"
fi
if [ -f build/host-asan/CTestTestfile.cmake ]; then
    stage "host-asan tests" run_ctest host-asan
else
    skip "host-asan tests" "host-asan did not configure"
fi
stage "fuzz build" configure_and_build fuzz
stage "fuzz smoke runs" fuzz_smoke

print_summary
echo "all: $passed passed, $failed failed"
if [ ${#failed_stages[@]} -gt 0 ] || [ ${#failed_tests[@]} -gt 0 ] || [ "$failed" -ne 0 ]; then
    echo "=== failed"
    [ ${#failed_stages[@]} -eq 0 ] || printf 'stage: %s\n' "${failed_stages[@]}"
    [ ${#failed_tests[@]} -eq 0 ] || printf 'test: %s\n' "${failed_tests[@]}"
    exit 1
fi
