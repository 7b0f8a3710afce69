// Config files are player-edited text: reading them and parsing the options
// they stand for must end in options or an exception, never worse.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    try {
        std::vector<std::string> arguments = quarrix::client::ConfigFileArguments(file);
        for (const std::string& argument : arguments) {
            // These would read standard input, a pipe or further files.
            if (argument.rfind("--launcher-ticket", 0) == 0 || argument == "--config") return 0;
        }
        quarrix::client::CommandLineOptions options;
        quarrix::client::ParseOptions(options, arguments);
    } catch (const std::exception&) {
    }
    return 0;
}
