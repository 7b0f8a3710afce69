/*
 * Runs a helper program on Windows and collects its exit code and output. RunProgram converts
 * UTF-8 arguments to UTF-16 and forwards to RunProgramWide, which does the work. Standard input,
 * output and error are files in a temporary directory, opened as inheritable handles and handed
 * over through STARTUPINFOW. The child gets an environment block built from this process's, less
 * the removed and set names, plus the set entries. The call waits for the child to end, then reads
 * both output files back.
 */
#include "process.h"

#include <set>
#include <stdexcept>

#include "base/command_line.h"
#include "base/utf.h"
#include "base/windows_win32.h"
#include "temp_dir.h"

namespace quarrix::test {
namespace {

std::wstring Wide(const std::string& utf8) { return ToWide(Utf8ToUtf16Lossy(utf8)); }

HANDLE OpenInheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // The third field marks the handle inheritable, which the child needs for its standard
    // handles; the share flags leave the file open to other readers and writers meanwhile.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::filesystem::path HelperProgram(const std::string& name) {
    wchar_t buffer[MAX_PATH];
    // A null module handle gives the path of the running test executable; only the returned length
    // of the buffer is used.
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::filesystem::path(std::wstring(buffer, length)).parent_path() / (Wide(name) + L".exe");
}

ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    std::vector<std::wstring> wideArguments;
    for (const std::string& argument : arguments) wideArguments.push_back(Wide(argument));
    return RunProgramWide(program, wideArguments, options);
}

ProcessResult RunProgramWide(const std::filesystem::path& program, const std::vector<std::wstring>& wideArguments,
                             const ProcessOptions& options) {
    TempDir files;
    WriteFile(files / "in", options.standard_input);
    // The input file exists at this point, so it is opened with OPEN_EXISTING; the output files
    // are created or truncated.
    HANDLE in = OpenInheritable(files / "in", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = OpenInheritable(files / "out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = OpenInheritable(files / "err", GENERIC_WRITE, CREATE_ALWAYS);

    // The program path and the arguments are quoted into one command line by BuildCommandLine.
    std::wstring commandLine = BuildCommandLine(std::wstring_view(program.native()), wideArguments);

    // The child's environment: ours, less the removed names, plus the set ones.
    std::set<std::wstring> replaced;
    for (const std::string& name : options.unset_env) replaced.insert(Wide(name));
    for (const auto& [name, value] : options.set_env) replaced.insert(Wide(name));
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    // The block holds NUL-terminated entries and ends with an empty one, so the loop stops at the
    // first empty string.
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // The search for '=' starts at index 1 because Windows keeps entries whose names start
        // with '=', such as "=C:=C:\work", whose name is "=C:".
        const std::size_t equals = text.find(L'=', 1);
        if (replaced.count(text.substr(0, equals)) == 0) block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : options.set_env) block.append(Wide(name + "=" + value)).push_back(L'\0');
    // The extra NUL ends the block. Since the block is wide text, CREATE_UNICODE_ENVIRONMENT must
    // be passed.
    block.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Handle inheritance is on, or the child would not receive the redirected handles. An empty
    // working directory passes null, so the child uses the caller's.
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, block.data(),
                                        options.working_dir.empty() ? nullptr : options.working_dir.c_str(),
                                        &startup, &process);
    // The child holds inherited copies of the handles, so the parent closes its own whether or not
    // the start succeeded.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("cannot start " + program.string());
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    ProcessResult result;
    // The DWORD code is cast to int, so codes above INT_MAX, such as crash status codes, come out
    // negative.
    result.exit_code = static_cast<int>(code);
    result.out = ReadFile(files / "out");
    result.err = ReadFile(files / "err");
    return result;
}

}  // namespace quarrix::test
