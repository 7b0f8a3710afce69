#pragma once
// Running a helper program from a test and collecting what it did.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quarrix::test {

struct ProcessResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

struct ProcessOptions {
    std::string standard_input;                 // written to the child's standard input, then closed
    std::map<std::string, std::string> set_env;  // variables added or replaced for the child
    std::vector<std::string> unset_env;          // variables removed for the child
    std::filesystem::path working_dir;           // empty: the caller's
};

// Runs the program with the arguments (UTF-8) and waits for it. Windows: the
// arguments pass through the command-line quoting rules; an argument may be
// given as raw UTF-16 through RunProgramWide in the Windows-only helpers.
ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// A program built beside the test executable (".exe" added on Windows).
std::filesystem::path HelperProgram(const std::string& name);

}  // namespace quarrix::test

#if defined(_WIN32)
namespace quarrix::test {
// Arguments given as raw UTF-16, for texts UTF-8 cannot hold (lone surrogates).
ProcessResult RunProgramWide(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                             const ProcessOptions& options = {});
}  // namespace quarrix::test
#endif
