# Helpers that every library, program and test of the project is declared with.
#
# Source files are sorted by name:
#   *_win32.cpp / *_win32.h  and everything under renderer/d3d11, d3d12, d3d9:
#                            Windows-only, built in the win64 preset alone;
#   *_posix.cpp / *_posix.h: the native twins of those, built everywhere else;
#   anything else:           portable, built in every preset, and checked at build
#                            time to include no Windows header.

include_guard(GLOBAL)

set(QUARRIX_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
cmake_path(NORMAL_PATH QUARRIX_ROOT)

# Floating point is part of the contract with the game server: no contraction of
# a*b+c into fused multiply-adds unless the code asks for one, never fast-math.
set(QUARRIX_COMMON_OPTIONS -ffp-contract=off -fno-fast-math -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND QUARRIX_COMMON_OPTIONS -fno-strict-aliasing)
endif()

# Product code (the libraries outside tests/ and tools/, and the client program)
# builds without warnings: a new warning fails the build.
option(QUARRIX_WERROR "Treat warnings in product code as errors" ON)
function(quarrix_product_warnings target)
    file(RELATIVE_PATH rel "${QUARRIX_ROOT}" "${CMAKE_CURRENT_SOURCE_DIR}")
    if(QUARRIX_WERROR AND NOT rel MATCHES "^(tests|tools|fuzz|bench)(/|$)")
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

function(quarrix_is_windows_source out file)
    set(result FALSE)
    if(file MATCHES "_win32(_test)?\\.(cpp|h|rc)$" OR file MATCHES "(^|/)renderer/d3d(11|12|9)/")
        set(result TRUE)
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(quarrix_is_posix_source out file)
    set(result FALSE)
    if(file MATCHES "_posix(_test)?\\.(cpp|h)$")
        set(result TRUE)
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# quarrix_select_sources(<out> <sources...>): the sources that this preset builds.
function(quarrix_select_sources out)
    set(selected)
    foreach(src IN LISTS ARGN)
        get_filename_component(abs "${src}" ABSOLUTE)
        file(RELATIVE_PATH rel "${QUARRIX_ROOT}" "${abs}")
        quarrix_is_windows_source(is_win "${rel}")
        quarrix_is_posix_source(is_posix "${rel}")
        if(is_win AND NOT WIN32)
            continue()
        endif()
        if(is_posix AND WIN32)
            continue()
        endif()
        list(APPEND selected "${src}")
    endforeach()
    set(${out} ${selected} PARENT_SCOPE)
endfunction()

# A build-time check: portable sources include no Windows header.
function(quarrix_check_portable target)
    set(portable)
    foreach(src IN LISTS ARGN)
        get_filename_component(abs "${src}" ABSOLUTE)
        file(RELATIVE_PATH rel "${QUARRIX_ROOT}" "${abs}")
        quarrix_is_windows_source(is_win "${rel}")
        if(NOT is_win)
            list(APPEND portable "${abs}")
        endif()
    endforeach()
    if(NOT portable)
        return()
    endif()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.portable.stamp")
    string(REPLACE ";" "|" joined "${portable}")
    add_custom_command(
        OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} "-DFILES=${joined}" "-DSTAMP=${stamp}"
                -P "${QUARRIX_ROOT}/cmake/CheckPortableSources.cmake"
        DEPENDS ${portable} "${QUARRIX_ROOT}/cmake/CheckPortableSources.cmake"
        COMMENT "Checking that ${target}'s portable sources include no Windows header"
        VERBATIM)
    add_custom_target(${target}_portable_check DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_portable_check)
endfunction()

function(quarrix_apply_common target)
    target_compile_options(${target} PRIVATE ${QUARRIX_COMMON_OPTIONS})
    if(WIN32)
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
    endif()
endfunction()

# quarrix_add_library(<name> SOURCES ... [DEPS ...] [WIN32_LIBS ...] [POSIX_LIBS ...])
function(quarrix_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;WIN32_LIBS;POSIX_LIBS" ${ARGN})
    quarrix_select_sources(sources ${ARG_SOURCES})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${QUARRIX_ROOT}")
    quarrix_apply_common(${name})
    quarrix_product_warnings(${name})
    if(ARG_DEPS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
    if(WIN32 AND ARG_WIN32_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_WIN32_LIBS})
    elseif(NOT WIN32 AND ARG_POSIX_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_POSIX_LIBS})
    endif()
    quarrix_check_portable(${name} ${ARG_SOURCES})
endfunction()

# quarrix_add_program(<name> SOURCES ... [DEPS ...] [WIN32_LIBS ...] [POSIX_LIBS ...] [WMAIN] [OUTPUT_NAME n])
# WMAIN: on Windows the program's entry point is wmain (wide arguments).
function(quarrix_add_program name)
    cmake_parse_arguments(ARG "WMAIN" "OUTPUT_NAME" "SOURCES;DEPS;WIN32_LIBS;POSIX_LIBS" ${ARGN})
    quarrix_select_sources(sources ${ARG_SOURCES})
    add_executable(${name} ${sources})
    quarrix_apply_common(${name})
    target_include_directories(${name} PRIVATE "${QUARRIX_ROOT}")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(WIN32)
        target_link_libraries(${name} PRIVATE ${ARG_WIN32_LIBS})
        if(ARG_WMAIN)
            target_link_options(${name} PRIVATE -municode)
        endif()
    else()
        target_link_libraries(${name} PRIVATE ${ARG_POSIX_LIBS})
    endif()
    if(ARG_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    quarrix_check_portable(${name} ${ARG_SOURCES})
endfunction()
