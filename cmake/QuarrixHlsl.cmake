# Checks of the renderer's HLSL sources with glslang's HLSL front end.
#
# quarrix_add_hlsl_check(<file.hlsl> ENTRY <entry> PROFILE <vs_5_0|ps_5_0|gs_5_0|hs_5_0|ds_5_0|cs_5_0>
#                        [DEFINES NAME=VALUE ...] [OPTIONS <glslangValidator options> ...])
#
# Adds one test that compiles the source for that entry point, stage and macro
# set (glslangValidator -D -V -S <stage> -e <entry> -D<macro>...). Register one
# check for each combination a backend compiles at run time, on every platform
# (the checks run on the build machine). A further test,
# hlsl_coverage, fails while any *.hlsl file under renderer/ has no check.
#
# quarrix_embed_hlsl(<header> <NAME:file.hlsl> ...)
#
# Writes <header> (below the current binary folder's generated/) with each
# source as `inline constexpr const char NAME[]`, the text of the file beside
# the calling CMakeLists.txt; a changed source reconfigures.
include_guard(GLOBAL)

find_program(QUARRIX_GLSLANG_VALIDATOR glslangValidator)
set_property(GLOBAL PROPERTY QUARRIX_HLSL_CHECKED_SOURCES "")

function(quarrix_add_hlsl_check source)
    cmake_parse_arguments(ARG "" "ENTRY;PROFILE" "DEFINES;OPTIONS" ${ARGN})
    if(NOT ARG_ENTRY OR NOT ARG_PROFILE)
        message(FATAL_ERROR "quarrix_add_hlsl_check(${source}): ENTRY and PROFILE are required")
    endif()
    set(stages vs vert ps frag gs geom hs tesc ds tese cs comp)
    string(REGEX MATCH "^[a-z]+" prefix "${ARG_PROFILE}")
    list(FIND stages "${prefix}" index)
    if(index LESS 0 OR NOT ARG_PROFILE MATCHES "^[a-z]s_[0-9]+_[0-9]+$")
        message(FATAL_ERROR "quarrix_add_hlsl_check(${source}): unknown profile ${ARG_PROFILE}")
    endif()
    math(EXPR index "${index} + 1")
    list(GET stages ${index} stage)

    get_filename_component(path "${source}" ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QUARRIX_HLSL_CHECKED_SOURCES "${path}")
    if(NOT QUARRIX_TESTS)
        return()
    endif()

    file(RELATIVE_PATH relative "${QUARRIX_ROOT}" "${path}")
    string(JOIN "," macros ${ARG_DEFINES})
    set(name "hlsl/${relative}/${ARG_ENTRY}/${ARG_PROFILE}")
    if(macros)
        string(APPEND name "/${macros}")
    endif()
    string(MAKE_C_IDENTIFIER "${name}" output_name)
    set(output_dir "${CMAKE_BINARY_DIR}/hlsl_checks")
    file(MAKE_DIRECTORY "${output_dir}")
    list(TRANSFORM ARG_DEFINES PREPEND "-D" OUTPUT_VARIABLE macro_options)
    # A missing glslangValidator leaves the command NOTFOUND, so that the
    # check fails rather than passing unchecked.
    add_test(NAME "${name}"
        COMMAND "${QUARRIX_GLSLANG_VALIDATOR}" -D -V -S ${stage} -e ${ARG_ENTRY} ${macro_options} ${ARG_OPTIONS}
                -o "${output_dir}/${output_name}.spv" "${path}")
    # glslang only warns about an entry point that the source lacks.
    set_tests_properties("${name}" PROPERTIES LABELS hlsl FAIL_REGULAR_EXPRESSION "Entry point not found")
endfunction()

function(quarrix_embed_hlsl header)
    file(RELATIVE_PATH folder "${QUARRIX_ROOT}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(text "#pragma once\n// Generated from the .hlsl files in ${folder}/; do not edit.\n")
    foreach(pair IN LISTS ARGN)
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 name)
        list(GET pair 1 file)
        get_filename_component(path "${file}" ABSOLUTE)
        # A source embedded by two libraries is a configure dependency once.
        get_property(known GLOBAL PROPERTY QUARRIX_EMBEDDED_HLSL)
        if(NOT path IN_LIST known)
            set_property(GLOBAL APPEND PROPERTY QUARRIX_EMBEDDED_HLSL "${path}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
        file(READ "${path}" source)
        string(APPEND text "inline constexpr const char ${name}[] = R\"hlsl(${source})hlsl\";\n")
    endforeach()
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/${header}" CONTENT "${text}" @ONLY)
endfunction()

function(_quarrix_add_hlsl_coverage_test)
    if(NOT QUARRIX_TESTS)
        return()
    endif()
    get_property(checked GLOBAL PROPERTY QUARRIX_HLSL_CHECKED_SOURCES)
    list(REMOVE_DUPLICATES checked)
    set(list_file "${CMAKE_BINARY_DIR}/hlsl_checks/checked_sources.txt")
    string(JOIN "\n" text ${checked})
    file(WRITE "${list_file}" "${text}\n")
    add_test(NAME hlsl_coverage
        COMMAND ${CMAKE_COMMAND} "-DROOT=${QUARRIX_ROOT}" "-DCHECKED=${list_file}"
                -P "${QUARRIX_ROOT}/cmake/CheckHlslCoverage.cmake")
    set_tests_properties(hlsl_coverage PROPERTIES LABELS hlsl)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _quarrix_add_hlsl_coverage_test)
