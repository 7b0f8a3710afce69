// A child process for the log and crash tests: starts the log in a player
// folder, then does what its first argument says.
//
//   app_probe log DIR MESSAGE...   write the messages, print "stdout line" and "stderr line"
//   app_probe threads DIR          two threads write 500 lines each
//   app_probe fault DIR            write through a null pointer
//   app_probe throw DIR            let an exception escape main
//   app_probe abort DIR            call abort
//   app_probe fault-in-log DIR     fault inside Log::Write, with the log lock held
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "app/log.h"

namespace {

// Hidden from the optimiser, so the faults below really happen.
volatile std::uintptr_t g_bad_address = 0x10;

}  // namespace

int main(int argc, char** argv) {
    using quarrix::client::Log;
    if (argc < 3) return 64;
    const std::string command = argv[1];
    Log::Start(argv[2]);

    if (command == "log") {
        for (int i = 3; i < argc; ++i) Log::Write(argv[i]);
        std::printf("stdout line\n");
        std::fprintf(stderr, "stderr line\n");
        return 0;
    }
    if (command == "threads") {
        auto writer = [](char tag) {
            for (int i = 0; i < 500; ++i) Log::Write(std::string(40, tag) + " " + std::to_string(i));
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
        return 0;
    }
    if (command == "fault") {
        *reinterpret_cast<volatile int*>(g_bad_address) = 1;
        return 0;
    }
    if (command == "throw") {
        throw std::runtime_error("nobody catches this");
    }
    if (command == "abort") {
        std::abort();
    }
    if (command == "fault-in-log") {
        Log::Write(std::string_view(reinterpret_cast<const char*>(g_bad_address), 16));
        return 0;
    }
    return 64;
}
