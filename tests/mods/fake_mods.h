#pragma once
// Mods that live in the test: each FakeMod answers the host's query with the
// callbacks its std::function members define (the others stay null), and the
// FakeModLoader hands them out by DLL file name in place of the system's
// loader. Packages still need their "mod.ini" (WriteFakePackage), since the
// host checks the manifest before it loads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_api.h"
#include "mods/mod_library.h"

namespace quarrix::test {

struct FakeMod {
    explicit FakeMod(std::string id_, std::uint32_t flags_ = 0) : id(std::move(id_)), flags(flags_) {}

    std::string id;
    std::string version = "1.0";
    std::uint32_t flags = 0;
    // The query's answer: 0 fills the record; other values are returned as they are.
    std::int32_t query_result = 0;
    std::function<std::int32_t()> initialize;  // default: 0
    std::function<void()> shutdown;
    bool null_initialize = false;
    std::function<void(std::uint32_t event, const ModSessionInfo&)> on_session_event;
    std::function<std::int32_t(std::uint32_t route, std::vector<std::uint8_t> bytes)> on_incoming_packet;
    std::function<void(const ModSessionInfo&)> on_session_tick;
    std::function<void(const ModSessionInfo&, float* actions)> on_action_filter;
    std::function<std::int32_t(const ModOwnerUpdate&)> on_owner_update;
    std::function<void(const ModSessionInfo&)> on_tick;
    std::function<std::int32_t(const ModInputEvent&)> on_input;
    std::function<void(const ModOverlayFrame&)> on_overlay;
    std::function<std::int32_t(const ModEntityRecord&)> target_filter;
    std::function<std::int32_t(const ModEntityRecord&)> visibility_filter;
    std::function<std::int32_t(std::vector<std::uint8_t> bytes)> on_outgoing_request;

    // Set by initialize: the host's table for this mod.
    const ModHostApi* api = nullptr;
    bool shut_down = false;
};

class FakeModLoader : public client::ModLoader {
public:
    // The mod answers for the DLL of that file name.
    void Add(const std::string& dllName, FakeMod& mod) { mods_[dllName] = &mod; }
    std::unique_ptr<client::ModLibrary> Load(const std::filesystem::path& dll) override;

private:
    std::map<std::string, FakeMod*> mods_;
};

// <modsDir>/<id>/mod.ini naming <id>.dll, api 3, version 1.0 and this
// build's SDK id; `overrides` replace or add keys of its section.
void WriteFakePackage(const std::filesystem::path& modsDir, const std::string& id,
                      const std::map<std::string, std::string>& overrides = {});

}  // namespace quarrix::test
