// Plays the launcher's side of the ticket pipe:
//
//   ticket_pipe_peer ID DELAY_MS LINE [no-newline]
//
// waits DELAY_MS, creates "\\.\pipe\QuarrixTicket-ID", waits for the client,
// writes LINE and a line feed (none with "no-newline"), then reads the
// acknowledgement. Exit code 0 when it was the byte "1", 2 when none came,
// 3 when the pipe could not be made.
#include <cstdlib>
#include <string>

#include "base/windows_win32.h"

int main(int argc, char** argv) {
    if (argc < 4) return 64;
    const std::string id = argv[1];
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    std::string line = argv[3];
    const bool newline = !(argc > 4 && std::string(argv[4]) == "no-newline");
    if (newline) line.push_back('\n');

    const std::wstring name = L"\\\\.\\pipe\\QuarrixTicket-" + std::wstring(id.begin(), id.end());
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   1, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 3;
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 3;
    DWORD written = 0;
    WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    char ack = 0;
    DWORD read = 0;
    const bool acknowledged = ReadFile(pipe, &ack, 1, &read, nullptr) && read == 1 && ack == '1';
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    return acknowledged ? 0 : 2;
}
