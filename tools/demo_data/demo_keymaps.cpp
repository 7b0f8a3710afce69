#include "tools/demo_data/demo_keymaps.h"

#include <string_view>

namespace quarrix::demo_data {
namespace {

// Camera, zoom and the commands every vehicle shares.
constexpr std::string_view kGeneral =
    "axis_key keyboard page_up camera_distance relative -40\n"
    "axis_key keyboard page_down camera_distance relative 40\n"
    "axis_key keyboard num_plus zoom_level relative 0.5\n"
    "axis_key keyboard num_minus zoom_level relative -0.5\n"
    "action_key keyboard z \"set_axis zoom_level 0\"\n"
    "bind keyboard enter chat\n"
    "bind keyboard ctrl-end suicide\n"
    "touchkey keyboard tab looking_at_player_list\n"
    "bind keyboard t \"target_cycle enemy\"\n"
    "bind keyboard c clear_target\n";

// Driving: w/s and a/d (w/s on the arrows too), turning with the mouse,
// q/e or the arrows, jets on with the space bar and off with x (a lever
// keeps its value), jump on j.
constexpr std::string_view kVehicle =
    "axis_key keyboard w moving_forward absolute 1\n"
    "axis_key keyboard up moving_forward absolute 1\n"
    "axis_key keyboard s moving_forward absolute -1\n"
    "axis_key keyboard down moving_forward absolute -1\n"
    "axis_key keyboard a moving_sideways absolute -1\n"
    "axis_key keyboard d moving_sideways absolute 1\n"
    "axis_key keyboard q turning absolute -1\n"
    "axis_key keyboard left turning absolute -1\n"
    "axis_key keyboard e turning absolute 1\n"
    "axis_key keyboard right turning absolute 1\n"
    "axis mouse mousex turning absolute 0.01\n"
    "axis mouse mousey tilting absolute 0.01\n"
    "axis_key keyboard r tilting absolute -1\n"
    "axis_key keyboard f tilting absolute 1\n"
    "axis_key keyboard \" \" upward_thrust absolute 1\n"
    "axis_key keyboard x upward_thrust absolute 0\n"
    "bind keyboard j jumpjet\n"
    "weapon_key keyboard mouse1 \"machine gun\"\n"
    "weapon_key keyboard 2 piercer\n"
    "weapon_key keyboard 3 thumper\n";

}  // namespace

void AddKeymaps(FileSet& files) {
    files["keymap"] = ToBytes(kGeneral);
    files["keymap_tank"] = ToBytes(kVehicle);
    files["keymap_scout"] = ToBytes(kVehicle);
}

}  // namespace quarrix::demo_data
