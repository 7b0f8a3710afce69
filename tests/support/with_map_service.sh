#!/usr/bin/env bash
# Runs a Windows test program under Wine beside a local HTTPS map service
# (map_service_server.py) that publishes the map folder given first.
#
#   with_map_service.sh MAP_FOLDER PROGRAM.exe [ARGS...]
#
# A certificate authority and a server certificate for 127.0.0.1 are made for
# this run only; the authority is the only root the program trusts (see
# QX_WINE_CA_DIR in tools/wine/qx-wine). The program finds the service's port
# in QX_MAP_SERVICE_PORT, and in QX_MAP_SERVICE_UNTRUSTED_PORT the same service
# under a self-signed certificate for 127.0.0.1 that it must refuse.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
map_folder=$(readlink -f "$1"); shift

work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/ca"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quarrix test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca.key" -out "$work/ca/ca-certificates.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >"$work/ext"
openssl x509 -req -days 2 -in "$work/server.csr" -CA "$work/ca/ca-certificates.crt" -CAkey "$work/ca.key" \
    -CAcreateserial -extfile "$work/ext" -out "$work/server.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1" -keyout "$work/stranger.key" -out "$work/stranger.pem" 2>/dev/null

# Debian's own Python (tools/setup.sh), whatever else is first on the path.
/usr/bin/python3 "$here/map_service_server.py" "$map_folder" melee "$work/server.pem" "$work/server.key" "$work/port" \
    "$work/stranger.pem" "$work/stranger.key" &
server=$!
for _ in $(seq 100); do
    [ -f "$work/port" ] && break
    kill -0 "$server" 2>/dev/null || { echo "with_map_service: the map service did not start" >&2; exit 1; }
    sleep 0.1
done
[ -f "$work/port" ] || { echo "with_map_service: the map service did not start" >&2; exit 1; }

read -r port untrusted_port <"$work/port" || true
QX_MAP_SERVICE_PORT=$port QX_MAP_SERVICE_UNTRUSTED_PORT=$untrusted_port QX_WINE_CA_DIR="$work/ca" \
    "$here/../../tools/wine/qx-wine" "$@"
