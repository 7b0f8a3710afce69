// "connect.ini" sits in the installation folder, where anyone with write access
// to it can edit it: whatever it holds, the default server comes out with an
// address and port that pass their checks, or there is none.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/default_server.h"

namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

const std::filesystem::path& FilePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_connect_ini_" + std::to_string(::getpid()) + ".ini");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::optional<quarrix::client::DefaultServer> server = quarrix::client::ReadServerFile(FilePath());
    if (!server) return 0;
    const std::string& host = server->host;
    if (host.empty() || host.size() > 253 || !IsAlnum(host.front())) __builtin_trap();
    for (const char c : host) {
        if (!IsAlnum(c) && c != '-' && c != '.') __builtin_trap();
    }
    if (server->port < 1 || server->port > 65535) __builtin_trap();
    return 0;
}
