// The movement tables the client carries for when neither the older game's
// table files nor the server's values are at hand.

#include "physics/vehicle_parameters.h"

namespace quarrix::physics {
namespace {

// Only BuiltInTankMovementCurves reads this table. The scout curves get the same table because
// they start as a copy of the tank curves.
FeedbackTable TankFastTable() {
    FeedbackTable table;
    table.abs_max_error = 4.0f;
    table.mul_error = 1.0f;
    table.abs_max_prime = 40.0f;
    table.mul_prime = 1.0f;
    table.abs_out = 1.25f;
    table.use_damper = true;
    // Twenty-seven entries rising from 0 to exactly 1. The table's other lists have 13, 13 and 22
    // entries, so the four lists need not share a length.
    table.raw = {0.0f,         0.0120120123f, 0.0480480492f, 0.132692203f, 0.224828154f, 0.335754126f, 0.449658692f,
                 0.528938055f, 0.584159076f,  0.624913633f,  0.660356045f, 0.693460286f, 0.723911226f, 0.751819968f,
                 0.777383447f, 0.800989091f,  0.823114157f,  0.844525218f, 0.865683913f, 0.886359751f, 0.90623337f,
                 0.924931884f, 0.942305028f,  0.958539665f,  0.97359097f,  0.987421155f, 1.0f};
    table.cor = {0.0f,         0.144173577f, 0.302859932f, 0.470509797f, 0.636041164f, 0.782839119f, 0.888756037f,
                 0.909285545f, 0.923692524f, 0.9384045f,   0.95660603f,  0.978238463f, 1.0f};
    // Falls from about 0.993 to about 0.0067 over the same 13 entries in which cor rises to 1.
    table.err = {0.99333334f,  0.995506167f, 0.997738242f, 0.899318516f,  0.717474103f,  0.524785757f,  0.386603415f,
                 0.276495755f, 0.187211052f, 0.118616499f, 0.0686473623f, 0.0333070122f, 0.00666666683f};
    // Stays just under 1 for its first nine entries, then drops to about 0.053 at the last.
    table.prm = {0.99333334f,  0.993957639f, 0.99456358f,   0.995148122f, 0.995708048f, 0.99624002f,
                 0.996736348f, 0.997197747f, 0.99762845f,   0.993291199f, 0.978239536f, 0.948166132f,
                 0.916540027f, 0.866699398f, 0.802280664f,  0.72506237f,  0.619817853f, 0.453863204f,
                 0.29249236f,  0.1657179f,   0.0874946192f, 0.0533333346f};
    return table;
}

// Same fields as the fast table, with shorter lists (9, 6, 12 and 7 entries), larger error and
// prime limits and a smaller abs_out.
FeedbackTable TankSlowTable() {
    FeedbackTable table;
    table.abs_max_error = 17.5f;
    table.mul_error = 1.0f;
    table.abs_max_prime = 200.0f;
    table.mul_prime = 1.0f;
    table.abs_out = 0.4f;
    table.use_damper = true;
    table.raw = {0.0f,        0.055936534f, 0.202003673f, 0.393509328f, 0.600000024f,
                 0.73725003f, 0.844750047f, 0.941000044f, 1.0f};
    // Ends below 1, unlike cor of the fast table.
    table.cor = {0.0f, 0.277452767f, 0.503050506f, 0.686936796f, 0.839255214f, 0.970149279f};
    table.err = {0.99333334f, 0.9939394f,   0.993872106f, 0.992554128f,  0.969523787f,  0.864415526f,
                 0.43653658f, 0.236305863f, 0.127157226f, 0.0679460764f, 0.0339393653f, 0.00666666683f};
    table.prm = {1.0f, 1.0f, 0.861333311f, 0.544999957f, 0.221333295f, 0.0583333112f, 0.00999999978f};
    return table;
}

// Only the scout is given a VehicleTuning here. The tank's tuning in BuiltInVehicleDefaults stays
// as the type constructs it.
VehicleTuning ScoutTuning() {
    VehicleTuning tuning;
    tuning.backward_adjust = 38.0;
    tuning.strafe_adjust = 72.0;
    tuning.maximum_velocity = 85.0;
    tuning.maximum_altitude = 4.9;
    tuning.speed_height_pickup = 3.5;
    tuning.minimum_jet = 0.15;
    tuning.jet_response = 1.1;
    tuning.maximum_fuel = 13000.0;
    // The three jump values and fuel_regeneration are all set to 0.
    tuning.jump_velocity = 0.0;
    tuning.jump_acceleration = 0.0;
    tuning.jump_fuel_cost = 0.0;
    tuning.fuel_regeneration = 0.0;
    tuning.friction = 0.5f;
    tuning.active_jet_friction = 0.0f;
    tuning.acceleration_limit = 1.25f;
    return tuning;
}

}  // namespace

// Sets both feedback tables and five curve lists but not max_xy_speed, tilt_max, roll_max,
// roll_turn_fac, roll_strafe_fac, base_react or slope_react. Those keep whatever MovementCurves
// sets by default, while the scout curves set all seven.
MovementCurves BuiltInTankMovementCurves() {
    MovementCurves curves;
    curves.fast = TankFastTable();
    curves.slow = TankSlowTable();
    curves.jet_speed = {0.99000001f,  0.991664052f, 0.993847907f,  0.996082962f, 0.998006642f, 0.999362409f,
                        0.999872506f, 1.0f,         1.0f,          0.988358498f, 0.941792607f, 0.817794979f,
                        0.330000013f, 0.150000006f, 0.0900000036f, 0.0799999982f};
    curves.jet_height = {1.0f,         0.99851501f,  0.993987978f,  0.984253168f, 0.971088886f,
                         0.958333313f, 0.949999988f, 0.933333337f,  0.883333325f, 0.770000041f,
                         0.573333204f, 0.301666617f, 0.00999999978f};
    curves.jet_height_consider = {0.0f,         0.0f,         0.0181818251f, 0.0496753417f, 0.0905627906f,
                                  0.138658032f, 0.183722973f, 0.25f,         0.428484976f,  0.762056291f,
                                  0.898008704f, 0.950909138f, 0.97855705f,   0.99357146f,   0.99000001f};
    // assign drops whatever the list held before and writes 23 entries of exactly 1. The 15
    // inserted values then fall to 0, giving 38 entries in all.
    curves.jet_abate.assign(23, 1.0f);
    curves.jet_abate.insert(
        curves.jet_abate.end(),
        {0.999972582f, 0.998588085f, 0.991674304f, 0.971727848f, 0.927067637f, 0.859086752f, 0.763676584f, 0.648117244f,
         0.521756113f, 0.394532621f, 0.275049806f, 0.165072873f, 0.0725526437f, 0.0115924478f, 0.0f});
    curves.speed_roll = {0.409999996f, 0.440000027f, 0.481544048f, 0.535250485f, 0.601269424f,
                         0.680394113f, 0.774609089f, 0.895179749f, 0.986387014f, 0.999809325f,
                         0.997712195f, 0.995317042f, 0.993313611f, 0.991676807f, 0.99000001f};
    // The jet values are the defaults of MovementCurves.
    return curves;
}

// Starts as a full copy of the tank curves, so the fast and slow tables, jet_speed and jet_height
// are the tank's. Only the lists and scalars set below differ.
MovementCurves BuiltInScoutMovementCurves() {
    MovementCurves curves = BuiltInTankMovementCurves();
    curves.jet_height_consider = {0.0f,          0.00801700819f, 0.0241109319f, 0.0489243045f,
                                  0.0827383548f, 0.123209007f,   0.176370397f,  0.254213363f,
                                  0.383637458f,  0.56953615f,    0.762622893f,  0.883598447f,
                                  0.941074133f,  0.970485687f,   0.985054731f,  0.99000001f};
    // Twenty-one entries that dip below 1, return to exactly 1 for four entries, then fall to
    // 0.14. Unlike the tank list, it does not end at 0.
    curves.jet_abate = {1.0f,         0.999952316f, 0.999877036f, 0.999763072f, 0.999577641f, 0.99930203f,
                        0.998955429f, 0.998565078f, 0.998168588f, 0.997802913f, 0.99333334f,  1.0f,
                        1.0f,         1.0f,         1.0f,         0.973333359f, 0.846514344f, 0.635725677f,
                        0.378599226f, 0.180581897f, 0.140000001f};
    // Thirty-one entries against the tank's fifteen. The list nears 1 by the eighth entry and ends
    // at exactly 1.
    curves.speed_roll = {
        0.393333346f, 0.446666688f, 0.538270831f, 0.650219262f, 0.76764518f,  0.878741741f, 0.970898092f, 0.997574866f,
        0.999090552f, 0.997376025f, 0.995974302f, 0.996251404f, 0.99633199f,  0.996446669f, 0.996680796f, 0.996974647f,
        0.997295022f, 0.997606456f, 0.997909069f, 0.998202503f, 0.998485744f, 0.998753905f, 0.999003947f, 0.999230385f,
        0.999427676f, 0.99958992f,  0.999716759f, 0.999820054f, 0.999900877f, 0.999960423f, 1.0f};
    curves.max_xy_speed = 95.0f;
    curves.tilt_max = 0.9f;
    curves.roll_max = 1.0f;
    curves.roll_turn_fac = 1.0f;
    curves.roll_strafe_fac = 0.7f;
    curves.base_react = 0.005f;
    curves.slope_react = 0.0005f;
    return curves;
}

// Each call builds fresh values, and BuiltInTankMovementCurves runs twice: once for the tank and
// once inside the scout curves.
VehicleDefaults BuiltInVehicleDefaults() {
    VehicleDefaults defaults;
    defaults.tank.curves = BuiltInTankMovementCurves();
    defaults.scout.tuning = ScoutTuning();
    defaults.scout.curves = BuiltInScoutMovementCurves();
    return defaults;
}

}  // namespace quarrix::physics
