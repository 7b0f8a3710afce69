# cmake -DOPENSSL=<openssl program> -DOUT=<folder> -P make_feed_fixture.cmake
#
# Signed update feeds made with a fresh P-256 key by the openssl command, so
# that the feed check is tested against signatures that our code did not make:
#   key.txt          the public key as the program carries it (X then Y, hex)
#   good.feed        a valid feed, line feeds
#   crlf.feed        the same body with carriage returns, signature line too
#   upper.feed       good.feed's signature in upper-case hex
#   tampered.feed    good.feed with one byte of its body changed
#   format2.feed     a validly signed body of a later feed format
file(MAKE_DIRECTORY "${OUT}")

include("${CMAKE_CURRENT_LIST_DIR}/../support/openssl_run.cmake")

# One DER INTEGER of the signature at hex offset `at` as 64 hex digits: the
# sign byte dropped, short values padded.
function(der_integer hex at out_value out_next)
    string(SUBSTRING "${hex}" ${at} 2 tag)
    if(NOT tag STREQUAL "02")
        message(FATAL_ERROR "unexpected DER signature: ${hex}")
    endif()
    math(EXPR length_at "${at} + 2")
    string(SUBSTRING "${hex}" ${length_at} 2 length_hex)
    math(EXPR digits "0x${length_hex} * 2")
    math(EXPR value_at "${at} + 4")
    string(SUBSTRING "${hex}" ${value_at} ${digits} value)
    string(REGEX REPLACE "^00" "" value "${value}")
    string(LENGTH "${value}" length)
    while(length LESS 64)
        string(PREPEND value "0")
        math(EXPR length "${length} + 1")
    endwhile()
    math(EXPR next "${value_at} + ${digits}")
    set(${out_value} "${value}" PARENT_SCOPE)
    set(${out_next} ${next} PARENT_SCOPE)
endfunction()

# The r||s signature of a file's bytes as 128 hex digits.
function(sign file out)
    run(dgst -sha256 -sign "${OUT}/key.pem" -out "${file}.sig" "${file}")
    file(READ "${file}.sig" der HEX)
    file(REMOVE "${file}.sig")
    # SEQUENCE, one length byte (a P-256 signature is at most 72 bytes), r, s.
    der_integer("${der}" 4 r next)
    der_integer("${der}" ${next} s next)
    set(${out} "${r}${s}" PARENT_SCOPE)
endfunction()

run(ecparam -name prime256v1 -genkey -noout -out "${OUT}/key.pem")
run(ec -in "${OUT}/key.pem" -pubout -outform DER -out "${OUT}/public.der")
file(READ "${OUT}/public.der" public HEX)
# The last 64 bytes of the SubjectPublicKeyInfo are X and Y.
string(LENGTH "${public}" length)
math(EXPR at "${length} - 128")
string(SUBSTRING "${public}" ${at} 128 key)
file(WRITE "${OUT}/key.txt" "${key}")

set(digest "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")
set(body "quarrix-update-feed 1\n# release 1.0.236\nproduct quarrix\nchannel stable\nversion 1.0.236\n")
string(APPEND body "published 2026-12-01\nnotes Faster map loading\nserial 42\n")
string(APPEND body "file replace ${digest} 1048576 QuarrixClient.exe\nfile config ${digest} 0 Config/keys.ini\n")
string(APPEND body "old ${digest} quarrixclient.exe\n")
string(REPLACE "\n" "\r\n" crlf_body "${body}")
string(REPLACE "quarrix-update-feed 1" "quarrix-update-feed 2" format2_body "${body}")
string(REPLACE "serial 42" "serial 43" tampered_body "${body}")

foreach(name body crlf_body format2_body)
    file(WRITE "${OUT}/${name}.txt" "${${name}}")
    sign("${OUT}/${name}.txt" signature_${name})
    file(REMOVE "${OUT}/${name}.txt")
endforeach()
string(TOUPPER "${signature_body}" upper_signature)
file(WRITE "${OUT}/good.feed" "signature ${signature_body}\n${body}")
file(WRITE "${OUT}/crlf.feed" "signature ${signature_crlf_body}\r\n${crlf_body}")
file(WRITE "${OUT}/upper.feed" "signature ${upper_signature}\n${body}")
file(WRITE "${OUT}/tampered.feed" "signature ${signature_body}\n${tampered_body}")
file(WRITE "${OUT}/format2.feed" "signature ${signature_format2_body}\n${format2_body}")
file(REMOVE "${OUT}/key.pem" "${OUT}/public.der")
