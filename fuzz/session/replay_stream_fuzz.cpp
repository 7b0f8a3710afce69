// Recorded matches come from disk and from other players: reading any bytes
// as a replay stream, or as a whole match file, must end in a validated
// recording or an exception, never worse.
//
// Input layout: byte 0 even: the rest is one replay stream, read from memory;
// odd: the rest is written to a file and read as a match or bare replay.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

#include "session/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    try {
        if ((data[0] & 1) == 0) {
            quarrix::client::ParseReplayStream(rest);
        } else {
            static const std::filesystem::path path =
                std::filesystem::temp_directory_path() / ("fuzz_replay_" + std::to_string(::getpid()) + ".qxreplay");
            {
                std::ofstream file(path, std::ios::binary | std::ios::trunc);
                file.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
            }
            quarrix::client::ReadReplayMatch(path);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
