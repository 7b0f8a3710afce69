#!/usr/bin/env bash
# Builds and runs every test, compiling each source as few times as it can
# (CI may have two cores): the Linux tests once, under AddressSanitizer and
# UndefinedBehaviorSanitizer (host-asan); the fuzz targets and a short run of
# each over its seeds (fuzz); the Windows build and its tests under Wine 10
# (win64); and the benchmark programs alone from the plain host preset.
#
#   QX_JOBS         build and test jobs (default: the number of cores)
#   QX_FUZZ_RUNS    mutations per fuzz target after its seeds (default 3000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=${QX_JOBS:-$(nproc)}
declare -a summary=()
passed=0
failed=0

stage() {
    local name=$1; shift
    local start=$SECONDS
    echo "=== $name"
    if "$@"; then
        summary+=("$(printf '%-22s %5d s' "$name" $((SECONDS - start)))")
    else
        summary+=("$(printf '%-22s %5d s  FAILED' "$name" $((SECONDS - start)))")
        print_summary
        exit 1
    fi
}

print_summary() {
    echo "=== stage times"
    printf '%s\n' "${summary[@]}"
}

# ctest, with its counts added to the totals.
run_ctest() {
    local preset=$1
    # Windows tests take turns on the one Wine prefix anyway.
    local parallel=$jobs
    if [ "$preset" = win64 ]; then parallel=1; fi
    local log
    log=$(mktemp)
    local status=0
    ctest --preset "$preset" -j "$parallel" 2>&1 | tee "$log" || status=$?
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1 || true)
    rm -f "$log"
    if [ -n "$line" ]; then
        local total bad
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
    return $status
}

# A compiler cache shared by every clone on this machine: a CI run right after
# a session, or the next session, compiles only what changed.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# configure_and_build PRESET [TARGET...]: the whole preset, or only the targets.
configure_and_build() {
    local preset=$1; shift
    local targets=()
    if [ $# -gt 0 ]; then targets=(--target "$@"); fi
    cmake --preset "$preset" "${launcher[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
}

# Each fuzz target runs briefly from its seeds: the committed corpus
# fuzz/corpus/<name> and what the demo data generator wrote for fuzz_<name>. A
# target without a single seed fails the stage. New inputs go to a scratch
# folder, never into the committed corpus; a crash, undefined behaviour or a
# leak stops the run and leaves its reproducer in build/fuzz/artifacts.
fuzz_smoke() {
    local target
    local count=0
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
            return 1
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
            return 1
        fi
    done
    [ "$count" -gt 0 ] || { echo "no fuzz targets in build/fuzz/fuzz"; return 1; }
}

stage "set-up" bash tools/setup.sh
stage "wine root" tools/wine/qx-wine --prepare
stage "host-asan build" configure_and_build host-asan
stage "host-asan tests" run_ctest host-asan
stage "fuzz build" configure_and_build fuzz
stage "fuzz smoke runs" fuzz_smoke
stage "win64 build" configure_and_build win64
stage "win64 tests" run_ctest win64
stage "benchmarks build" configure_and_build host benchmarks

print_summary
echo "all: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
