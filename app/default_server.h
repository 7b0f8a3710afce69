#pragma once
// "connect.ini": the game server a multiplayer run joins when the command line
// names none.
//
//   [connect]
//   address=play.example.net   ; 1..253 of A-Z a-z 0-9 - . , first a letter or digit
//   port=2627                  ; optional, 1..65535

#include <filesystem>
#include <optional>
#include <string>

#include "base/profile_text.h"

namespace quarrix::client {

struct DefaultServer {
    std::string host;
    int port = 2627;
};

// connect.ini in the launcher folder when there is one, else in the installation folder.
std::optional<DefaultServer> ReadDefaultServer();
std::optional<DefaultServer> ReadServerFile(const std::filesystem::path& path);

// The checks on the two texts as read from the file.
std::optional<DefaultServer> CheckDefaultServer(const std::string& address, const std::string& port);

using quarrix::ReadProfileString;

}  // namespace quarrix::client
