#!/usr/bin/env bash
# Builds everything in every preset and runs every test: the host tests, the
# same under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of
# each fuzz target over its seeds, and the Windows tests under Wine 10.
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

configure_and_build() {
    cmake --preset "$1" "${launcher[@]}" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}

# Each fuzz target runs briefly over its seed corpus, if it has one.
fuzz_smoke() {
    local target
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        local name
        name=$(basename "$target")
        local args=(-runs="${QX_FUZZ_RUNS:-3000}" -max_total_time=60)
        # Seeds: the committed corpus and what the demo data generator wrote.
        local corpus
        for corpus in "fuzz/corpus/${name#fuzz_}" "build/fuzz/fuzz_seeds/$name"; do
            if [ -d "$corpus" ]; then args+=("$corpus"); fi
        done
        echo "--- $name"
        "$target" "${args[@]}" 2>&1 | tail -n 2
        [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
    done
}

stage "set-up" bash tools/setup.sh
stage "wine root" tools/wine/qx-wine --prepare
stage "host build" configure_and_build host
stage "host tests" run_ctest host
stage "host-asan build" configure_and_build host-asan
stage "host-asan tests" run_ctest host-asan
stage "fuzz build" configure_and_build fuzz
stage "fuzz smoke runs" fuzz_smoke
stage "win64 build" configure_and_build win64
stage "win64 tests" run_ctest win64

print_summary
echo "all: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
