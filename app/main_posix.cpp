// The native twin of QuarrixClient.exe's entry point, for tests on Linux. It
// runs the same start-up; there is no COM to initialise.
#include <vector>

#include "app/entry.h"
#include "app/launcher.h"

int main(int argc, char** argv) {
    using namespace quarrix::client;
    std::vector<NativeString> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    if (HandOffToLauncher(arguments)) return kExitSuccess;
    return RunClient(arguments);
}
