/*
 * Checks the sound catalogue's id-to-name lookup at fixed ids and just past both ends, that the
 * ids below kSoundCatalogueSize all give different names, and which names IsVehicleSound accepts
 * or refuses.
 */
#include "audio/sound_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "audio/audio.h"

namespace quarrix::client {
namespace {

TEST(SoundCatalogue, NamesByIdAndNothingOutside) {
    EXPECT_EQ(Audio::SoundName(0), "ERROR");
    EXPECT_EQ(Audio::SoundName(18), "TANK");
    EXPECT_EQ(Audio::SoundName(73), "ZOOM_AMBIENT");
    EXPECT_EQ(Audio::SoundName(74), "ZOOMIN_HEAD");
    EXPECT_EQ(Audio::SoundName(79), "ZOOMOUT_TAIL");
    EXPECT_EQ(Audio::SoundName(101), "SCOUT");
    EXPECT_EQ(Audio::SoundName(110), "LAST_SOUND");
    // One past LAST_SOUND and a negative id both give an empty name rather than failing.
    EXPECT_EQ(Audio::SoundName(111), "");
    EXPECT_EQ(Audio::SoundName(-1), "");
    std::set<std::string> distinct;
    for (SoundId id = 0; id < kSoundCatalogueSize; ++id) distinct.emplace(Audio::SoundName(id));
    // Ids 0 to 110 are all named, so 111 distinct names means no name repeats.
    EXPECT_EQ(distinct.size(), 111u);
}

TEST(SoundCatalogue, VehicleSounds) {
    for (const char* name : {"TANK", "SCOUT", "PULSE_SHELL_SHOT", "PIERCER_SHOT", "THUMPER_SHOT", "SCOUT_TAKEOFF",
                             "SCOUT_POWERDOWN", "TANK_RAM", "TANK_SCRAPE_14", "TANK_"}) {
        EXPECT_TRUE(IsVehicleSound(name)) << name;
    }
    // The refused list shows that matching is case-sensitive, that TANKS does not count, and that
    // names such as TANK_EXPLOSION are excluded despite their prefix.
    for (const char* name :
         {"TANK_EXPLOSION", "TANK_INTERNAL", "SCOUT_INTERNAL", "SCOUT_GUN_FIRE", "tank_ram", "TANKS", "GUN_FIRE", ""}) {
        EXPECT_FALSE(IsVehicleSound(name)) << name;
    }
}

}  // namespace
}  // namespace quarrix::client
