# Every header compiles on its own: a source of one line, the header's
# #include, for each header of the project, compiled without unity batches.
#
# A unity batch compiles several sources as one, so a header that forgets an
# include still compiles wherever an earlier source of its batch happens to
# include it first; the plain build (and a user's first build) then fails.
# This target fails the build at once instead.
#
# The Windows build checks every header it can compile: the portable ones, the
# Windows ones and those of the tests and tools it builds. Any other build
# checks only what the Windows build cannot: the *_posix headers and the
# benchmarks' headers.
include_guard(GLOBAL)

option(QUARRIX_HEADER_CHECK "Compile every header on its own" ON)

# Every static library of the project declared in dir or below it.
function(quarrix_collect_libraries out dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    set(found)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^quarrix_")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        quarrix_collect_libraries(below "${subdir}")
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# quarrix_add_header_check(<folder>...): the headers below the given folders
# of the source tree.
function(quarrix_add_header_check)
    if(NOT QUARRIX_HEADER_CHECK)
        return()
    endif()
    set(headers)
    foreach(folder IN LISTS ARGN)
        if(folder STREQUAL "tests" AND NOT QUARRIX_TESTS)
            continue()
        elseif(folder STREQUAL "bench" AND NOT QUARRIX_BENCH)
            continue()
        elseif(folder STREQUAL "fuzz" AND NOT QUARRIX_FUZZ)
            continue()
        endif()
        file(GLOB_RECURSE found RELATIVE "${QUARRIX_ROOT}" CONFIGURE_DEPENDS "${QUARRIX_ROOT}/${folder}/*.h")
        list(APPEND headers ${found})
    endforeach()

    set(sources)
    foreach(header IN LISTS headers)
        quarrix_is_windows_source(is_win "${header}")
        quarrix_is_posix_source(is_posix "${header}")
        if(WIN32)
            if(is_posix OR header MATCHES "^(bench|fuzz)/")
                continue()
            endif()
        elseif(is_win OR NOT (is_posix OR header MATCHES "^(bench|fuzz)/"))
            continue()
        endif()
        set(source "${CMAKE_BINARY_DIR}/header_check/${header}.cpp")
        # Rewritten only when its text changes, so a new configure compiles nothing again.
        file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
        list(APPEND sources "${source}")
    endforeach()
    if(NOT sources)
        return()
    endif()

    add_library(quarrix_header_check OBJECT ${sources})
    set_target_properties(quarrix_header_check PROPERTIES UNITY_BUILD OFF)
    quarrix_apply_common(quarrix_header_check)
    # Nothing of these objects is linked: only the compile matters.
    target_compile_options(quarrix_header_check PRIVATE -O0 -g0)
    target_include_directories(quarrix_header_check PRIVATE "${QUARRIX_ROOT}" "${QUARRIX_ROOT}/tests")
    # The include folders and definitions of every library, as the sources
    # that include these headers have them.
    quarrix_collect_libraries(libraries "${CMAKE_SOURCE_DIR}")
    target_link_libraries(quarrix_header_check PRIVATE ${libraries})
    if(QUARRIX_TESTS)
        target_link_libraries(quarrix_header_check PRIVATE GTest::gmock GTest::gtest)
        target_compile_definitions(quarrix_header_check PRIVATE ${QUARRIX_TEST_DEFINITIONS})
        # What a test program gives the fixture headers it includes: the
        # folders of the demo data, the editor's reference pictures and the
        # feed fixtures (any text will do here) and Debian's stb headers.
        target_compile_definitions(quarrix_header_check PRIVATE QUARRIX_DEMO_DATA_RELATIVE="."
                                   QUARRIX_EDITOR_REFERENCE_RELATIVE="." QUARRIX_FEED_FIXTURE_DIR=".")
        target_include_directories(quarrix_header_check SYSTEM PRIVATE /usr/include/stb)
    endif()
    if(QUARRIX_BENCH)
        # Found again here: bench/'s imported target is seen in its own folder only.
        find_package(benchmark REQUIRED)
        target_link_libraries(quarrix_header_check PRIVATE benchmark::benchmark)
        target_compile_definitions(quarrix_header_check PRIVATE QUARRIX_DEMO_DATA_DIR=".")
    endif()
endfunction()
