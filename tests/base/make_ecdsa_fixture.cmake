# cmake -DOPENSSL=<openssl program> -DMESSAGE=<file> -DOUT=<folder> -P make_ecdsa_fixture.cmake
#
# Signs the test message with fresh P-256 keys made by the openssl command, so
# that the verification is checked against signatures made by an implementation
# of ECDSA that is not ours:
#   public.der        the signing key's public half (SubjectPublicKeyInfo, DER)
#   other_public.der  an unrelated key's public half
#   message.sig       ECDSA-SHA256 signature of MESSAGE (DER)
#   message_2.sig     a second signature of MESSAGE (another random nonce)
#   empty.sig         signature of the empty message
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/empty.bin" "")

include("${CMAKE_CURRENT_LIST_DIR}/../support/openssl_run.cmake")

run(ecparam -name prime256v1 -genkey -noout -out "${OUT}/key.pem")
run(ecparam -name prime256v1 -genkey -noout -out "${OUT}/other_key.pem")
run(ec -in "${OUT}/key.pem" -pubout -outform DER -out "${OUT}/public.der")
run(ec -in "${OUT}/other_key.pem" -pubout -outform DER -out "${OUT}/other_public.der")
run(dgst -sha256 -sign "${OUT}/key.pem" -out "${OUT}/message.sig" "${MESSAGE}")
run(dgst -sha256 -sign "${OUT}/key.pem" -out "${OUT}/message_2.sig" "${MESSAGE}")
run(dgst -sha256 -sign "${OUT}/key.pem" -out "${OUT}/empty.sig" "${OUT}/empty.bin")
file(REMOVE "${OUT}/key.pem" "${OUT}/other_key.pem")
