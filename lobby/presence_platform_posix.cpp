// Linux builds have no shell handlers, clipboard or presence library: every
// call reports that it could not.
#include "lobby/discord_presence.h"
#include "lobby/presence_platform.h"
#include "lobby/presence_sdk.h"

namespace quarrix::client {

bool OpenLinkWithShell(std::string_view) {
    return false;
}

bool PutTextOnClipboard(std::string_view) {
    return false;
}

std::optional<std::string> WindowsFolder() {
    return std::nullopt;
}

namespace presence {
namespace {

class NoLibrary final : public Library {
public:
    const Api* Load() override { return nullptr; }
};

}  // namespace

std::unique_ptr<Library> SystemLibrary() {
    return std::make_unique<NoLibrary>();
}

std::unique_ptr<Library> SystemLibrary(std::wstring_view) {
    return std::make_unique<NoLibrary>();
}

}  // namespace presence
}  // namespace quarrix::client
