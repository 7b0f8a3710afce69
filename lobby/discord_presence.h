#pragma once
// Rich presence and join links. While the player is in a match on the maker's
// game servers, the presence SDK shows it on the player's profile (the map,
// the environment, the party size) and hands friends' join requests back,
// which the game loop passes to the launcher as join links. The SDK is
// optional: without its library nothing happens. Game thread only: the SDK
// calls back from inside Tick.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lobby/presence_sdk.h"

namespace quarrix::client {

// The maker's game host, by name (any letter case) or by its fixed address
// (exactly), and the application id the SDK knows the client by.
inline constexpr std::string_view kGameHostName = "game.quarrix.net";
inline constexpr std::string_view kGameHostAddress = "203.0.113.27";
inline constexpr std::uint64_t kPresenceApplicationId = 1271800000000000027ull;
inline constexpr std::string_view kJoinLinkScheme = "qxl-url://join/";

// True exactly for "production", "development", "duel" and "ranked".
bool IsJoinEnvironment(std::string_view text);
// The environment of a server on the maker's game host by its port (2627 to
// 2630); nothing for other hosts and ports.
std::optional<std::string> EnvironmentForServer(std::string_view host, std::uint16_t port);
// "qxl-url://join/" + environment, opened by the launcher; false for anything
// but the four environments or when it cannot be opened.
bool OpenJoinLink(std::string_view environment);
// The web join link of an environment put on the clipboard; false for
// anything but the four environments or when the clipboard refuses.
bool CopyJoinLink(std::string_view environment);
// The web join link of an environment.
std::string WebJoinLink(std::string_view environment);

class DiscordPresence {
public:
    // Whole seconds of a steady clock.
    using Clock = std::function<std::uint64_t()>;

    // Nothing is loaded before the first Tick.
    DiscordPresence();
    DiscordPresence(std::unique_ptr<presence::Library> library, Clock clock);
    // Clears the presence and drops the client; the library goes last.
    ~DiscordPresence();
    DiscordPresence(const DiscordPresence&) = delete;
    DiscordPresence& operator=(const DiscordPresence&) = delete;

    // Once per frame: playing = the connection is ready; the connect host and
    // port, the map and the number of players. Publishes the activity when it
    // changed (at most every 5 s, resent after 15 s without an answer), clears
    // it while not playing, and runs the SDK's callbacks.
    void Tick(bool playing, std::string_view host, std::uint16_t port, std::string_view mapName,
              std::uint64_t playerCount);
    // The environment of the last accepted join request, once; empty when none.
    std::string TakeJoinRequest();

    bool HasClient() const { return client_.has_value(); }
    const std::string& PublishedKey() const { return published_key_; }
    bool Published() const { return published_; }

private:
    void TryInitialize();
    void Publish(const std::string& environment, std::string_view mapName, std::uint64_t playerCount);
    static void OnJoin(presence::Text secret, void* self);
    static void OnUpdated(presence::Handle* result, void* self);

    std::unique_ptr<presence::Library> library_;
    Clock clock_;
    const presence::Api* api_ = nullptr;
    std::optional<presence::Handle> client_;
    std::string published_key_;
    std::string join_request_;
    std::uint64_t last_attempt_ = 0;  // s; 0 never
    std::uint64_t last_publish_ = 0;  // s; 0 never
    bool published_ = false;
};

// The steady clock in whole seconds.
std::uint64_t SteadySeconds();
// The Windows folder (for the SDK's launch command); nothing elsewhere.
std::optional<std::string> WindowsFolder();

}  // namespace quarrix::client
