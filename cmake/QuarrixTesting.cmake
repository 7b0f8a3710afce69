# GoogleTest on both sides. The host uses Debian's installed build; the Windows
# build compiles GoogleTest from the sources that Debian's googletest package
# installs in /usr/src/googletest.
include_guard(GLOBAL)
include(GoogleTest)
include(QuarrixWineTests)

if(WIN32)
    set(QUARRIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${QUARRIX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)
    # GoogleTest's own CMake files define the GTest:: aliases.
else()
    find_package(GTest REQUIRED)
endif()

# Test code needs neither the product's optimisation nor its debug information.
# In the Windows build (-O2 -g), where a test source compiles two to three
# times slower than with -O1 -g0, the test programs and their precompiled
# header take -O1 -g0, as does GoogleTest itself; the libraries they test keep
# the build's own flags.
# (Floating-point results do not depend on the level: -ffp-contract=off, no
# fast-math, SSE2.)
set(QUARRIX_TEST_COMPILE_OPTIONS)
if(WIN32)
    set(QUARRIX_TEST_COMPILE_OPTIONS -O1 -g0)
    foreach(framework gtest gtest_main gmock gmock_main)
        target_compile_options(${framework} PRIVATE ${QUARRIX_TEST_COMPILE_OPTIONS})
    endforeach()
endif()

# GoogleTest's and GoogleMock's headers are the larger part of compiling a test
# source: they are precompiled once, in this target, and every test program
# reuses that header (which is then included before anything else).
option(QUARRIX_TEST_PCH "Precompile the GoogleTest headers once for all test programs" ON)
set(QUARRIX_TEST_DEFINITIONS QUARRIX_SOURCE_DIR="${QUARRIX_ROOT}" QUARRIX_BINARY_DIR="${CMAKE_BINARY_DIR}")
if(QUARRIX_TEST_PCH)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/quarrix_test_pch.cpp" CONTENT "// The precompiled test header's own source.\n")
    add_library(quarrix_test_pch STATIC "${CMAKE_BINARY_DIR}/quarrix_test_pch.cpp")
    quarrix_apply_common(quarrix_test_pch)
    target_compile_options(quarrix_test_pch PRIVATE ${QUARRIX_TEST_COMPILE_OPTIONS})
    target_link_libraries(quarrix_test_pch PRIVATE GTest::gmock GTest::gtest)
    target_compile_definitions(quarrix_test_pch PRIVATE ${QUARRIX_TEST_DEFINITIONS})
    target_precompile_headers(quarrix_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endif()

# ccache caches sources compiled with a precompiled header only when told that
# the header's macros and time stamps may be taken as they are.
function(quarrix_pch_compiler_launcher target)
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
endfunction()
if(QUARRIX_TEST_PCH)
    quarrix_pch_compiler_launcher(quarrix_test_pch)
endif()

# quarrix_add_test(<name> SOURCES ... [DEPS ...] [WIN32_LIBS ...] [TIMEOUT seconds]
#                  [WIN32_LAUNCHER command...])
#
# One GoogleTest executable. On the host each test case is its own CTest test;
# in the Windows build the whole executable is one CTest test run under Wine,
# since every Wine start costs seconds. WIN32_LAUNCHER: a command that runs the
# Windows program itself (given as its next argument), for tests that need a
# peer beside them.
function(quarrix_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;WIN32_LIBS;POSIX_LIBS;WIN32_LAUNCHER" ${ARGN})
    quarrix_select_sources(sources ${ARG_SOURCES})
    if(NOT sources)
        return()
    endif()
    # The Windows build compiles and runs what QuarrixWineTests.cmake selects;
    # a program without a selected test is built only when named.
    set(wine_only_when_named FALSE)
    if(WIN32)
        quarrix_wine_test_sources(wine_sources ${name} ${sources})
        if(wine_sources)
            set(sources ${wine_sources})
        else()
            set(wine_only_when_named TRUE)
        endif()
    endif()
    if(wine_only_when_named)
        add_executable(${name} EXCLUDE_FROM_ALL ${sources})
    else()
        add_executable(${name} ${sources})
    endif()
    quarrix_apply_common(${name})
    target_compile_options(${name} PRIVATE ${QUARRIX_TEST_COMPILE_OPTIONS})
    target_include_directories(${name} PRIVATE "${QUARRIX_ROOT}" "${QUARRIX_ROOT}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE ${QUARRIX_TEST_DEFINITIONS})
    if(QUARRIX_TEST_PCH)
        target_precompile_headers(${name} REUSE_FROM quarrix_test_pch)
        quarrix_pch_compiler_launcher(${name})
    endif()
    if(WIN32)
        target_link_libraries(${name} PRIVATE ${ARG_WIN32_LIBS})
    else()
        target_link_libraries(${name} PRIVATE ${ARG_POSIX_LIBS})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(wine_only_when_named)
        return()
    elseif(WIN32 AND ARG_WIN32_LAUNCHER)
        # The launcher runs the program itself (under tools/wine/qx-wine).
        add_test(NAME ${name} COMMAND ${ARG_WIN32_LAUNCHER} $<TARGET_FILE:${name}> --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS windows)
    elseif(WIN32)
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS windows)
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
            PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS host)
    endif()
endfunction()
