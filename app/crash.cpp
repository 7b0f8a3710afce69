/*
 * Builds the texts crash handling needs and trims old dumps: the dump file name, the single log
 * line and the player's message. PruneCrashDumps lists the folder's .dmp files and deletes all but
 * the last `keep` in sorted path order.
 */
#include "app/crash.h"

#include <algorithm>
#include <vector>

#include "app/platform.h"

namespace quarrix::client {

std::string CrashDumpFileName(std::string_view version, std::string_view utcStamp) {
    std::string name = "QuarrixClient-";
    name += version.empty() ? std::string_view("dev") : version;
    name += '-';
    name += utcStamp;
    name += ".dmp";
    return name;
}

void PruneCrashDumps(const std::filesystem::path& folder, std::size_t keep) {
    std::vector<std::filesystem::path> dumps;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that cannot be opened, such as a missing one, leaves everything as it is.
    if (error) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::path& path = it->path();
        if (path.extension() == ".dmp") dumps.push_back(path);
    }
    if (dumps.size() <= keep) return;
    std::sort(dumps.begin(), dumps.end());
    // Removes the first size minus keep paths. With 5 dumps and keep 3, i takes 0 and 1 and the
    // last three stay; a failed removal is skipped silently.
    for (std::size_t i = 0; i + keep < dumps.size(); ++i) {
        std::filesystem::remove(dumps[i], error);
    }
}

std::string CrashLogLine(std::string_view crashText, const std::filesystem::path& dumpPath, bool written) {
    std::string line = "Crashed: ";
    line += crashText;
    if (written) {
        line += ". Crash dump: ";
        line += PathToUtf8(dumpPath);
    } else {
        line += ". The crash dump could not be written.";
    }
    return line;
}

std::string CrashMessageText(const std::filesystem::path& crashFolder) {
    return "Quarrix stopped unexpectedly.\n\nA crash report was saved in " + PathToUtf8(crashFolder) +
           ". Please send it to the developers with client.log from the folder above it.";
}

}  // namespace quarrix::client
