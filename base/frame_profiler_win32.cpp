// The frame profiler's machine on Windows: the performance counter, the
// processor name from the registry, the system power status, and files made
// with CREATE_NEW and shared for reading.
#include "base/frame_profiler.h"

#include "base/utf.h"
#include "base/windows_win32.h"

namespace quarrix::client {
namespace {

// Owns a handle from CreateNewFile and closes it when destroyed.
class Win32ProfileFile final : public ProfileFile {
public:
    explicit Win32ProfileFile(HANDLE file) : file_(file) {}
    ~Win32ProfileFile() override { CloseHandle(file_); }
    bool Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // WriteFile takes a DWORD length, so the bytes go out in chunks of at most 1 << 30. A
            // buffer of three times that size takes three calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            // A failed call or a short write stops the loop and returns false.
            if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr) || written != chunk) return false;
            bytes.remove_prefix(written);
        }
        return true;
    }

private:
    HANDLE file_;
};

class Win32ProfilePlatform final : public ProfilePlatform {
public:
    std::uint64_t CounterFrequency() override {
        LARGE_INTEGER frequency{};
        // Zero means there is no usable frequency: the query failed or reported a value that is
        // not positive.
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
        return static_cast<std::uint64_t>(frequency.QuadPart);
    }
    std::uint64_t Counter() override {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<std::uint64_t>(now.QuadPart);
    }
    std::string ProcessorName() override {
        wchar_t name[256] = {};
        // The size is in bytes and leaves room for one terminating unit. This keeps the value to
        // at most 255 characters and keeps the array terminated.
        DWORD size = sizeof name - sizeof name[0];
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                         L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS) {
            return {};
        }
        std::u16string wide;
        // Each wchar_t is copied as one UTF-16 unit, up to the terminator.
        for (const wchar_t* c = name; *c != 0; ++c) wide += static_cast<char16_t>(*c);
        std::string text = Utf16ToUtf8Lossy(wide);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    std::optional<bool> AcPower() override {
        SYSTEM_POWER_STATUS status{};
        // An ACLineStatus of 255 (unknown) gives no value, as a failed query does. A status of 1
        // gives true, and any other value gives false.
        if (!GetSystemPowerStatus(&status) || status.ACLineStatus == 255) return std::nullopt;
        return status.ACLineStatus == 1;
    }
    std::unique_ptr<ProfileFile> CreateNewFile(const std::filesystem::path& path) override {
        // CREATE_NEW fails when the file already exists. FILE_SHARE_READ lets other handles read
        // the file while it is open.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<Win32ProfileFile>(file);
    }
};

}  // namespace

// A single platform object for the process, built on the first call.
ProfilePlatform& SystemProfilePlatform() {
    static Win32ProfilePlatform platform;
    return platform;
}

}  // namespace quarrix::client
