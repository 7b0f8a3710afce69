#pragma once
// The operating-system services of start-up: environment, processes, the
// executable's own location, standard streams and message boxes.
// platform_win32.cpp is the product's; platform_posix.cpp is the native twin
// that lets the same start-up code run in Linux tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client {

// An argument as the operating system hands it over (UTF-16 on Windows).
using NativeString = std::filesystem::path::string_type;

// True when the variable exists, even with an empty value.
bool EnvironmentVariableExists(const char* name);

// The running program's own file.
std::filesystem::path ExecutablePath();

// Starts the program with the arguments quoted as the Windows command-line
// rules read them back; does not wait for it. True when it started.
bool StartProcess(const std::filesystem::path& program, const std::vector<NativeString>& arguments,
                  std::uint32_t creationFlags);

// Points standard output at the file (created or truncated) and standard error
// at the same file, both unbuffered. False when the file cannot be opened.
bool RedirectStandardStreamsTo(const std::filesystem::path& file);

// A modal error box without owner window, titled "Quarrix". Text is UTF-8;
// invalid sequences show as replacement characters.
void ShowErrorMessageBox(std::string_view text, bool topmost);

// UTF-8 text of a path, for log lines and messages.
std::string PathToUtf8(const std::filesystem::path& path);

// One argument from the operating system as UTF-8; false when it does not convert.
bool ArgumentToUtf8(const NativeString& argument, std::string& utf8);

}  // namespace quarrix::client
