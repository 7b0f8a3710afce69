// QuarrixClient.exe's entry point.
#include <vector>

#include "app/entry.h"
#include "app/launcher.h"
#include "base/windows_win32.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d12/d3d12_backend.h"
#include "renderer/d3d9/d3d9_backend.h"

#include <objbase.h>

int wmain(int argc, wchar_t** argv) {
    using namespace quarrix::client;
    std::vector<NativeString> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    if (HandOffToLauncher(arguments)) return kExitSuccess;

    // COM is set up after the launcher hand-off and before any renderer is registered. A failure
    // exits before RunClient runs.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kExitComFailed;
    // The renderers built into this program, for CreateBackend.
    ge::renderer::RegisterD3d9Backend();
    ge::renderer::RegisterD3d11Backend();
    ge::renderer::RegisterD3d12Backend();
    const int result = RunClient(arguments);
    // COM is released only after RunClient returns.
    CoUninitialize();
    return result;
}
