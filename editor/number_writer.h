#pragma once
// Number text of the editor's files and Live messages, locale-free: floats
// as printf's "%.9g" of the value widened to double (9 significant digits
// tell every float apart; -0 stays "-0"), integers in plain decimal.

#include <cstdint>
#include <string>

namespace quarrix::client {

void AppendFloat9(std::string& out, float value);
// "%g": 6 significant digits.
void AppendFloat6(std::string& out, float value);
void AppendUnsigned(std::string& out, std::uint64_t value);
void AppendSigned(std::string& out, std::int64_t value);

}  // namespace quarrix::client
