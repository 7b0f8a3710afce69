# quarrix_add_protected_text_records(<target> <table>)
#
# Adds to <target> the source with the enciphered records of <table>, written at
# build time by quarrix_protected_text_builder, and a build check that fails
# when code outside the tests asks for a protected text identifier that the
# table has no text for.
include_guard(GLOBAL)

set(QUARRIX_PROTECTED_TEXT_TOOLS "${CMAKE_CURRENT_LIST_DIR}")

function(quarrix_add_protected_text_records target table)
    set(records "${CMAKE_CURRENT_BINARY_DIR}/protected_text_records.cpp")
    add_custom_command(
        OUTPUT "${records}"
        COMMAND quarrix_protected_text_builder "${table}" "${records}"
        DEPENDS quarrix_protected_text_builder "${table}"
        COMMENT "Enciphering the protected texts"
        VERBATIM)
    target_sources(${target} PRIVATE "${records}")

    set(sources)
    foreach(folder IN LISTS QUARRIX_LIBRARY_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${QUARRIX_ROOT}/${folder}/*.cpp" "${QUARRIX_ROOT}/${folder}/*.h")
        list(APPEND sources ${found})
    endforeach()
    list(REMOVE_DUPLICATES sources)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/protected_text_uses.list")
    string(REPLACE ";" "\n" lines "${sources}")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${lines}\n")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/protected_text_uses.stamp")
    add_custom_command(
        OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} "-DTABLE=${table}" "-DSOURCES=${list_file}" "-DSTAMP=${stamp}"
                -P "${QUARRIX_PROTECTED_TEXT_TOOLS}/CheckProtectedTextUses.cmake"
        DEPENDS ${sources} "${table}" "${list_file}" "${QUARRIX_PROTECTED_TEXT_TOOLS}/CheckProtectedTextUses.cmake"
        COMMENT "Checking that every protected text identifier in use has a text"
        VERBATIM)
    add_custom_target(${target}_protected_text_uses DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_protected_text_uses)
endfunction()
