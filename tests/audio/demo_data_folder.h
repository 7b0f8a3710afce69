#pragma once
// The demo data folder the build wrote, beside the audio test programs.

#include <filesystem>

#include "support/process.h"

namespace quarrix::client::test {

inline std::filesystem::path DemoDataFolder() {
    return (quarrix::test::HelperProgram("audio_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

}  // namespace quarrix::client::test
