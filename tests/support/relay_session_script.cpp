/*
 * Builds the GameServerScript a test game server follows for a relay session. It sets fixed
 * switches: no physics, short pings, the relay readiness code and an empty stream table. It then
 * fills the session settings from the built-in vehicle defaults. The tank and scout tunings are
 * copied as floats into the movement rows, the jet blocks and the support jet lists, so changing a
 * default changes what the script sends.
 */
#include "relay_session_script.h"

#include "mods/relay/relay_build_settings.h"
#include "physics/support_jets.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::test {
namespace {

namespace protocol = server::protocol;

protocol::SupportJetList JetList(const physics::SupportJetSet& set) {
    protocol::SupportJetList list;
    for (const physics::SupportJet& jet : set) {
        // Each jet becomes a position triple, a direction triple and its flag as 1 or 0, in the
        // set's order.
        list.jets.push_back({{jet.position.x, jet.position.y, jet.position.z},
                             {jet.direction.x, jet.direction.y, jet.direction.z},
                             jet.flag ? 1u : 0u});
    }
    return list;
}

// The vehicle's jet block of the settings record (its impact sound row).
void FillJetBlock(protocol::ImpactSoundRow& row, const physics::VehicleTuning& tuning) {
    // These five values are the same for both vehicles; only the last three fields come from the
    // tuning.
    row.hard_threshold = 20.0f;
    row.minimum_change = 4.0f;
    row.hard_cooldown_ms = 700;
    row.light_cooldown_ms = 550;
    row.jet_factor = 0.8f;
    row.minimum_jet = static_cast<float>(tuning.minimum_jet);
    row.jet_response = static_cast<float>(tuning.jet_response);
    row.maximum_fuel = static_cast<std::int32_t>(tuning.maximum_fuel);
}

}  // namespace

GameServerScript RelaySessionScript(const std::string& sessionKey) {
    GameServerScript script;
    script.session_key = sessionKey;
    script.send_physics = false;
    script.short_pings = true;
    script.enter_ready_value = client::relay::kRelayReadinessCode;
    script.stream_table = {};
    const physics::VehicleDefaults defaults = physics::BuiltInVehicleDefaults();
    const physics::VehicleTuning& tank = defaults.tank.tuning;
    const physics::VehicleTuning& scout = defaults.scout.tuning;
    protocol::SessionSettings& settings = script.settings;
    settings.gravity = static_cast<float>(tank.gravity);
    // The tank row holds seven values and the scout row nine. The scout adds backward_adjust after
    // move_adjust and speed_height_pickup before gravity_percent, so positions differ between the
    // two rows.
    settings.tank_movement = {static_cast<float>(tank.turn_adjust),    static_cast<float>(tank.move_adjust),
                              static_cast<float>(tank.strafe_adjust),  static_cast<float>(tank.maximum_velocity),
                              static_cast<float>(tank.low_fuel_level), static_cast<float>(tank.maximum_altitude),
                              static_cast<float>(tank.gravity_percent)};
    settings.scout_movement = {
        static_cast<float>(scout.turn_adjust),      static_cast<float>(scout.move_adjust),
        static_cast<float>(scout.backward_adjust),  static_cast<float>(scout.strafe_adjust),
        static_cast<float>(scout.maximum_velocity), static_cast<float>(scout.low_fuel_level),
        static_cast<float>(scout.maximum_altitude), static_cast<float>(scout.speed_height_pickup),
        static_cast<float>(scout.gravity_percent)};
    // Slot 0 holds the tank and slot 1 the scout, the same order as the movement rows.
    FillJetBlock(settings.impact_sounds[0], tank);
    FillJetBlock(settings.impact_sounds[1], scout);
    // Lists go by position: for each vehicle, variant 2 comes before variant 1, with the tank
    // first.
    settings.support_jet_lists = {JetList(physics::SupportJetsTank2()), JetList(physics::SupportJetsTank1()),
                                  JetList(physics::SupportJetsScout2()), JetList(physics::SupportJetsScout1())};
    return script;
}

}  // namespace quarrix::test
