#!/usr/bin/env bash
# Installs what building and testing the client needs on a Debian 12 machine,
# skipping what is already there. Safe to run again.
set -euo pipefail

packages=(
    # the build
    cmake ninja-build g++ make pkg-config ccache
    # the Windows cross build (POSIX thread model, runtime linked statically)
    g++-mingw-w64-x86-64-posix mingw-w64-tools
    # libraries and test frameworks
    googletest libgtest-dev libgmock-dev libbenchmark-dev libstb-dev libssl-dev zlib1g-dev libz-mingw-w64-dev zip
    # the peers of the JSON benchmark; the local web servers of the WinHTTP tests
    nlohmann-json3-dev rapidjson-dev libsimdjson-dev python3 openssl
    # shader checks, fuzzing
    glslang-tools clang libclang-rt-14-dev
    # the Wine 10 root for the Windows tests
    debootstrap debian-archive-keyring wget xz-utils zstd binutils util-linux
    # the local HTTPS map service beside the Windows tests
    python3 openssl
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: build tools present"
