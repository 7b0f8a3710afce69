/*
 * Finds the default server: ReadDefaultServer picks the folder, ReadServerFile reads the [connect]
 * address and port texts, and CheckDefaultServer turns them into a host and port, giving nothing
 * whenever a text fails.
 */
#include "app/default_server.h"

#include <cerrno>
#include <cstdlib>

#include "app/launcher.h"

namespace quarrix::client {
namespace {

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<DefaultServer> CheckDefaultServer(const std::string& address, const std::string& port) {
    if (address.empty()) return std::nullopt;
    for (char c : address) {
        if (static_cast<unsigned char>(c) >= 128) return std::nullopt;
        if (!IsAsciiAlnum(c) && c != '-' && c != '.') return std::nullopt;
    }
    // A leading '-' or '.' is rejected, while a trailing '.' passes.
    if (address.size() > 253 || !IsAsciiAlnum(address.front())) return std::nullopt;

    DefaultServer server;
    server.host = address;
    // An empty port keeps the struct's default.
    if (!port.empty()) {
        // The C library's base-10 conversion: optional white space and sign, then digits.
        const char* begin = port.c_str();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(begin, &end, 10);
        // " 80" and "+443" pass, "80x" fails on the end check, "0" and "65536" fail on range.
        if (end == begin || *end != '\0' || errno == ERANGE || value < 1 || value > 65535) return std::nullopt;
        server.port = static_cast<int>(value);
    }
    return server;
}

std::optional<DefaultServer> ReadServerFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    // 300 characters leave room past the 253 limit, so an over-long address still fails the check
    // instead of being cut to a valid one.
    const std::string address = ReadProfileString(path, "connect", "address", 300);
    const std::string port = ReadProfileString(path, "connect", "port", 16);
    return CheckDefaultServer(address, port);
}

std::optional<DefaultServer> ReadDefaultServer() {
    std::filesystem::path folder = LauncherFolder();
    // An empty launcher folder falls back to the installation folder.
    if (folder.empty()) folder = InstallationFolder();
    return ReadServerFile(folder / "connect.ini");
}

}  // namespace quarrix::client
