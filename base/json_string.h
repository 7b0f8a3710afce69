#pragma once
// The writers of JSON string literals: for the game run's JSON outputs (the
// trace, the session script log, the state dump, the packet trace and the
// profile settings), and with letter escapes for the map project and the bug
// report.

#include <string>
#include <string_view>

namespace quarrix::client {

// The text between double quotes, its bytes copied in order except: a byte
// below 32 becomes \u00XX (four lower-case hexadecimal digits), and a double
// quote and a backslash get a backslash before them. Bytes of 128 and above
// pass unchanged, so UTF-8 stays UTF-8; "/" and 127 are not escaped. Never fails.
std::string JsonString(std::string_view text);

// The same, but line feed, carriage return and tab are written as \n, \r and
// \t (a backslash and a letter): the form the map project and the bug report
// service read.
std::string JsonQuote(std::string_view text);

}  // namespace quarrix::client
