#pragma once
// A frame profiler's surroundings for runs that record frames without a
// Direct3D 11 device: the machine's counter with a profile file that goes
// nowhere, and GPU queries that are always ready.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/frame_profiler.h"

namespace quarrix::test {

class DiscardedProfileFile final : public client::ProfileFile {
public:
    bool Write(std::string_view) override { return true; }
};

// The machine's counter; the profile goes nowhere.
class DiscardingProfilePlatform final : public client::ProfilePlatform {
public:
    std::uint64_t CounterFrequency() override { return client::SystemProfilePlatform().CounterFrequency(); }
    std::uint64_t Counter() override { return client::SystemProfilePlatform().Counter(); }
    std::string ProcessorName() override { return {}; }
    std::optional<bool> AcPower() override { return std::nullopt; }
    std::unique_ptr<client::ProfileFile> CreateNewFile(const std::filesystem::path&) override {
        return std::make_unique<DiscardedProfileFile>();
    }
};

// Queries that are always ready: every timestamp a frame later reads as the
// count of timestamps written so far plus its query index, at 1 GHz.
class ReadyProfileGpu final : public client::ProfileGpu {
public:
    const void* Identity() const override { return this; }
    bool CreateQuery(std::size_t, std::size_t) override { return true; }
    void BeginDisjoint(std::size_t) override {}
    void EndDisjoint(std::size_t) override {}
    void WriteTimestamp(std::size_t, std::size_t) override { ++stamp_; }
    ReadResult ReadDisjoint(std::size_t, std::uint64_t& frequency, bool& disjoint) override {
        frequency = 1000000000;
        disjoint = false;
        return ReadResult::kReady;
    }
    ReadResult ReadTimestamp(std::size_t, std::size_t query, std::uint64_t& ticks) override {
        ticks = stamp_ + query;
        return ReadResult::kReady;
    }
    std::optional<Adapter> DeviceAdapter() override { return Adapter{"test", 1, 2, 0, 3, 0, 0, false}; }
    std::vector<std::optional<Adapter>> Adapters() override { return {DeviceAdapter()}; }
    bool HasMemoryQuery() override { return false; }
    std::optional<Memory> QueryMemory(bool) override { return std::nullopt; }

private:
    std::uint64_t stamp_ = 1;
};

}  // namespace quarrix::test
