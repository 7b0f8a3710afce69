/*
 * Maps a server on the game host to one of four environments, builds join links from it, and
 * drives the presence SDK's client. Tick first calls TryInitialize, which loads the library and
 * creates the client; it retries at most every 15 s until that works. Tick then runs the SDK's
 * callbacks and publishes or clears the activity according to a key built from what is being
 * played. OnUpdated and OnJoin are SDK callbacks that receive `this` as context and write
 * published_, published_key_ and join_request_. TakeJoinRequest hands out a stored join request
 * once.
 */
#include "lobby/discord_presence.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "lobby/presence_platform.h"
#include "net/web_transport.h"

namespace quarrix::client {
namespace {

// The order matters: index i is the environment of port kFirstGamePort + i.
constexpr std::array<std::string_view, 4> kEnvironments{"production", "development", "duel", "ranked"};
constexpr std::uint16_t kFirstGamePort = 2627;
constexpr std::uint64_t kRetrySeconds = 15;
constexpr std::uint64_t kSpacingSeconds = 5;
constexpr std::uint64_t kMaxPartySize = 108;
constexpr std::size_t kMaxDetailsBytes = 128;
constexpr std::string_view kUnpublished = "<unpublished>";

// Only ASCII A–Z are folded; every other byte must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool IsJoinEnvironment(std::string_view text) {
    return std::find(kEnvironments.begin(), kEnvironments.end(), text) != kEnvironments.end();
}

std::optional<std::string> EnvironmentForServer(std::string_view host, std::uint16_t port) {
    if (!EqualsIgnoringCase(host, kGameHostName) && host != kGameHostAddress) return std::nullopt;
    // Ports 2627 to 2630 are accepted; for example, 2629 gives index 2, "duel".
    if (port < kFirstGamePort || port >= kFirstGamePort + kEnvironments.size()) return std::nullopt;
    return std::string(kEnvironments[port - kFirstGamePort]);
}

bool OpenJoinLink(std::string_view environment) {
    if (!IsJoinEnvironment(environment)) return false;
    return OpenLinkWithShell(std::string(kJoinLinkScheme) + std::string(environment));
}

std::string WebJoinLink(std::string_view environment) {
    return "https://" + std::string(web::kDefaultWebHost) + "/play/quar-vornel-" + std::string(environment) + ".qxl";
}

bool CopyJoinLink(std::string_view environment) {
    if (!IsJoinEnvironment(environment)) return false;
    return PutTextOnClipboard(WebJoinLink(environment));
}

std::uint64_t SteadySeconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Uses the system's SDK library and SteadySeconds as the clock.
DiscordPresence::DiscordPresence() : DiscordPresence(presence::SystemLibrary(), SteadySeconds) {}

DiscordPresence::DiscordPresence(std::unique_ptr<presence::Library> library, Clock clock)
    : library_(std::move(library)), clock_(std::move(clock)) {}

// The client is dropped before the library is reset, because api_ comes from that library and must
// stay usable for these calls.
DiscordPresence::~DiscordPresence() {
    if (client_) {
        api_->ClientClearRichPresence(&*client_);
        api_->RunCallbacks();
        api_->ClientDrop(&*client_);
        client_.reset();
    }
    library_.reset();
}

void DiscordPresence::TryInitialize() {
    if (client_) return;
    const std::uint64_t now = clock_();
    // For example, after an attempt at 100 s, the next one can come at 115 s; last_attempt_ is 0
    // only before the first attempt.
    if (last_attempt_ != 0 && now - last_attempt_ < kRetrySeconds) return;
    last_attempt_ = now;
    // Once the library has loaded, api_ is kept and the library is not loaded again. If loading
    // fails, the next attempt comes after the 15 s wait.
    if (api_ == nullptr) api_ = library_ ? library_->Load() : nullptr;
    if (api_ == nullptr) return;
    presence::Handle client;
    api_->ClientInit(&client);
    client_ = client;
    api_->ClientSetApplicationId(&*client_, kPresenceApplicationId);
    api_->ClientSetActivityJoinCallback(&*client_, &DiscordPresence::OnJoin, nullptr, this);
    // A launch command is registered only where a Windows folder is found. It opens the production
    // join link through explorer.exe.
    if (const std::optional<std::string> folder = WindowsFolder()) {
        const std::string command = "\"" + *folder + "\\explorer.exe\" " + std::string(kJoinLinkScheme) + "production";
        api_->ClientRegisterLaunchCommand(&*client_, kPresenceApplicationId, presence::MakeText(command));
    }
    // No key can equal this text: a key is either empty or contains '|'. So the first Tick after
    // creating the client always sends, even if that send is only a clear. Setting last_publish_
    // to 0 lifts the 5 s spacing for it.
    published_key_ = std::string(kUnpublished);
    last_publish_ = 0;
}

void DiscordPresence::Tick(bool playing, std::string_view host, std::uint16_t port, std::string_view mapName,
                           std::uint64_t playerCount) {
    TryInitialize();
    if (!client_) return;
    api_->RunCallbacks();
    const std::optional<std::string> environment = playing ? EnvironmentForServer(host, port) : std::nullopt;
    // For example, "duel|Harbor|12". The key is empty while not playing or when connected to
    // another host.
    const std::string key =
        environment ? *environment + "|" + std::string(mapName) + "|" + std::to_string(playerCount) : std::string();
    const std::uint64_t now = clock_();
    // An unchanged activity is sent again only when 15 s passed without an
    // answer (a clear is repeated every 15 s); a changed one waits until 5 s
    // after the last send.
    if (key == published_key_ && (published_ || (last_publish_ != 0 && now - last_publish_ < kRetrySeconds))) return;
    // For example, after a send at 200 s, a changed key at 203 s waits until 205 s.
    if (last_publish_ != 0 && now - last_publish_ < kSpacingSeconds) return;
    last_publish_ = now;
    // The key is recorded before the send; OnUpdated clears it if the update fails.
    published_key_ = key;
    if (environment) {
        Publish(*environment, mapName, playerCount);
    } else {
        published_ = false;
        api_->ClientClearRichPresence(&*client_);
    }
}

void DiscordPresence::Publish(const std::string& environment, std::string_view mapName, std::uint64_t playerCount) {
    presence::Handle activity;
    api_->ActivityInit(&activity);
    api_->ActivitySetType(&activity, 0);  // playing
    const std::string details = mapName.empty() ? std::string("Playing Quarrix")
                                                : ("Playing on " + std::string(mapName)).substr(0, kMaxDetailsBytes);
    api_->ActivitySetDetails(&activity, presence::MakeText(details));
    api_->ActivitySetState(&activity, presence::MakeText(environment));

    presence::Handle party;
    api_->ActivityPartyInit(&party);
    const std::string partyId = "quarrix-" + environment;
    api_->ActivityPartySetId(&party, presence::MakeText(partyId));
    api_->ActivityPartySetPrivacy(&party, 1);  // public
    api_->ActivityPartySetCurrentSize(
        &party, static_cast<std::int32_t>(std::clamp<std::uint64_t>(playerCount, 1, kMaxPartySize)));
    api_->ActivityPartySetMaxSize(&party, static_cast<std::int32_t>(kMaxPartySize));
    api_->ActivitySetParty(&activity, &party);

    // Ranked matches and full parties cannot be joined.
    const bool joinable = environment != "ranked" && playerCount < kMaxPartySize;
    presence::Handle secrets;
    if (joinable) {
        api_->ActivitySecretsInit(&secrets);
        api_->ActivitySecretsSetJoin(&secrets, presence::MakeText(environment));
        api_->ActivitySetSecrets(&activity, &secrets);
    }
    api_->ActivitySetSupportedPlatforms(&activity, 1);  // desktop
    // Reset before the update, so that only a successful OnUpdated marks the activity as
    // published.
    published_ = false;
    api_->ClientUpdateRichPresence(&*client_, &activity, &DiscordPresence::OnUpdated, nullptr, this);
    // Secrets are dropped only when they were initialized above.
    if (joinable) api_->ActivitySecretsDrop(&secrets);
    api_->ActivityPartyDrop(&party);
    api_->ActivityDrop(&activity);
}

void DiscordPresence::OnJoin(presence::Text secret, void* self) {
    auto& presence = *static_cast<DiscordPresence*>(self);
    // A null pointer gives an empty text, which IsJoinEnvironment rejects, so no request is
    // stored.
    const std::string_view text(reinterpret_cast<const char*>(secret.ptr), secret.ptr == nullptr ? 0 : secret.size);
    if (IsJoinEnvironment(text)) presence.join_request_ = std::string(text);
}

void DiscordPresence::OnUpdated(presence::Handle* result, void* self) {
    auto& presence = *static_cast<DiscordPresence*>(self);
    presence.published_ = presence.api_->ClientResultSuccessful(result);
    // A failed update changes the key, so that a later Tick sends it again.
    if (!presence.published_) presence.published_key_.clear();
    presence.api_->ClientResultDrop(result);
}

std::string DiscordPresence::TakeJoinRequest() {
    // Returns the stored request and leaves it empty, so a second call gives an empty string.
    return std::exchange(join_request_, {});
}

}  // namespace quarrix::client
