# What tools/match-demo.sh, tools/viewer-demo.sh and tools/test-all.sh share,
# sourced by each of them from the repository's root:
#
#   configure_preset PRESET    the one configuration of each preset: a build
#                              folder is configured alike whichever script runs
#                              first, so none of them compiles again what
#                              another has built;
#   wine_root_start            makes the Wine root in the background (the first
#   wine_root_wait             run on a machine takes minutes), while the build
#                              runs; wine_root_wait fails when that failed.
#
#   QX_UNITY_BATCH  sources compiled together as one (default 8; 0: a whole target)

# A compiler cache shared by every clone on this machine: a CI run right after
# a session, or the next session, compiles only what changed.
quarrix_launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
    quarrix_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Every target compiles its sources in batches of QX_UNITY_BATCH, each batch as
# one source (CMake's unity build): the headers, templates and inline functions
# the sources share are compiled once per batch instead of once per source,
# which more than halves the work. File-local names must therefore differ
# between the sources of one target (see CONTRIBUTING.md), and every header
# must compile on its own (the build's quarrix_header_check target).
quarrix_unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE="${QX_UNITY_BATCH:-8}")

# The Windows build carries no debug information (-g changes no generated
# code); the fuzz targets build at -O1 with line tables, enough for their stack
# traces; the sanitizer build also compiles the benchmark programs.
configure_preset() {
    local preset=$1; shift
    local options=()
    case $preset in
        win64) options=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG") ;;
        fuzz) options=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
                       -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG") ;;
        host-asan) options=(-DQUARRIX_BENCH=ON) ;;
    esac
    cmake --preset "$preset" "${quarrix_launcher[@]}" "${quarrix_unity[@]}" "${options[@]}" >/dev/null
}

wine_root_pid=
wine_root_start() {
    mkdir -p build
    setsid tools/wine/qx-wine --prepare >build/wine-root.log 2>&1 &
    wine_root_pid=$!
    # An interrupted or failed run does not leave it running.
    trap 'if [ -n "$wine_root_pid" ]; then kill -- "-$wine_root_pid" 2>/dev/null || true; fi' EXIT
}
wine_root_wait() {
    local status=0
    wait "$wine_root_pid" || status=$?
    wine_root_pid=
    cat build/wine-root.log
    return $status
}
