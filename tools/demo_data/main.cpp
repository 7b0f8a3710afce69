// demo_data_generator: writes the demo data set into a folder, and optionally the seed
// corpora of the fuzz targets into another.
//
//   demo_data_generator OUTPUT_FOLDER [--fuzz-seeds SEED_FOLDER]

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/demo_data/demo_data_set.h"

#if defined(_WIN32)
#include "base/utf.h"
#endif

namespace {

// Parses the arguments: "--fuzz-seeds" takes the next argument as the seed folder, and the first
// argument not starting with "--" becomes the output folder. Any other argument (a second folder,
// an unknown flag, or "--fuzz-seeds" with nothing after it) clears the output, so the usage
// message is printed. For example, "out extra" ends with exit code 2.
int Run(const std::vector<std::string>& arguments) {
    std::string output;
    std::string seeds;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--fuzz-seeds" && i + 1 < arguments.size()) {
            seeds = arguments[++i];
        } else if (output.empty() && !arguments[i].starts_with("--")) {
            output = arguments[i];
        } else {
            output.clear();
            break;
        }
    }
    if (output.empty()) {
        std::cerr << "usage: demo_data_generator OUTPUT_FOLDER [--fuzz-seeds SEED_FOLDER]\n";
        return 2;
    }
    // The fuzz seeds are built from the same file set that is written to the output folder.
    const quarrix::demo_data::FileSet files = quarrix::demo_data::BuildDemoDataSet();
    quarrix::demo_data::WriteFileSet(files, output);
    if (!seeds.empty()) quarrix::demo_data::WriteFileSet(quarrix::demo_data::BuildFuzzSeeds(files), seeds);
    return 0;
}

// Usage errors return 2, and any std::exception thrown while building or writing returns 1 with
// its message.
int RunGuarded(const std::vector<std::string>& arguments) {
    try {
        return Run(arguments);
    } catch (const std::exception& error) {
        std::cerr << "demo_data_generator: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // An argument that fails UTF-16 conversion becomes an empty string instead of stopping the
        // run.
        arguments.push_back(quarrix::Utf16ToUtf8(quarrix::AsUtf16(argv[i])).value_or(std::string()));
    }
    return RunGuarded(arguments);
}
#else
int main(int argc, char** argv) {
    // Skips argv[0], the program name.
    return RunGuarded(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
