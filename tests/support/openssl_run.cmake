# run(<openssl arguments>...): the openssl command of ${OPENSSL}; stops the
# script with openssl's error text when it fails. For the build-time scripts
# that sign test fixtures.
function(run)
    execute_process(COMMAND "${OPENSSL}" ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
    endif()
endfunction()
