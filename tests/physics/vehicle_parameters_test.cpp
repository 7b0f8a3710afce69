/*
 * Tests for the vehicle parameter code: curve lookup by normalised position, the two-input
 * feedback table built from four curves, box mass properties, the built-in Tank and Scout
 * parameter sets, the memory layout of the tuning block, and the starting values of a physics
 * session record. The curve tests pin how ends, gaps, single points and NaN are handled. The
 * feedback tests check bounds and symmetry on the built-in table, then trace a hand-made table
 * through both its undamped and damped formulas. The built-in tests compare every listed value
 * exactly. The Scout set is checked as the Tank set with named fields replaced.
 */
#include "physics/vehicle_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "physics/physics_session_record.h"

namespace quarrix::physics {
namespace {

// The points are spread evenly over [0, 1] and the result is linear between neighbours, so three
// points sit at x = 0, 0.5 and 1.
TEST(EvaluateCurve, EndsAndInterpolation) {
    // An empty curve has no value to return and yields 0 for any x.
    EXPECT_EQ(EvaluateCurve({}, 0.5f), 0.0f);
    // A single point is a constant, wherever x falls.
    EXPECT_EQ(EvaluateCurve({7.0f}, 0.9f), 7.0f);
    const Curve three{1.0f, 5.0f, 2.0f};
    struct Case {
        float x, expected;
    };
    // Worked cases: 0.25 is halfway from 1 to 5, giving 3; 0.75 is halfway from 5 to 2, giving
    // 3.5; -3 and 4 clamp to the end values 1 and 2.
    const Case cases[] = {{0.0f, 1.0f}, {-3.0f, 1.0f}, {1.0f, 2.0f}, {4.0f, 2.0f},
                          {0.5f, 5.0f}, {0.25f, 3.0f}, {0.75f, 3.5f}};
    for (const Case& c : cases) EXPECT_EQ(EvaluateCurve(three, c.x), c.expected) << c.x;
    EXPECT_EQ(EvaluateCurve({2.0f, 4.0f}, 0.5f), 3.0f);
    // A NaN position falls to the first point rather than spreading NaN into later arithmetic.
    EXPECT_EQ(EvaluateCurve(three, std::nanf("")), 1.0f);
}

// Property checks on the built-in fast table rather than exact values.
TEST(FeedbackTable, StaysWithinItsOutputScale) {
    const FeedbackTable fast = BuiltInTankMovementCurves().fast;
    // Zero error and zero rate give exactly zero output.
    EXPECT_EQ(fast.Evaluate(0.0f, 0.0f), 0.0f);
    for (float error : {-1e6f, -50.0f, -3.0f, 0.5f, 2.0f, 4.0f, 1e6f}) {
        for (float rate : {-1e6f, -20.0f, 0.0f, 7.0f, 1e6f}) {
            // The bound holds even at ±1e6, far past the table's ranges, so the inputs are limited
            // before the curves are read.
            EXPECT_LE(std::fabs(fast.Evaluate(error, rate)), fast.abs_out) << error << " " << rate;
        }
        // The cor curve starts at 0: the response is odd in the error.
        EXPECT_EQ(fast.Evaluate(-error, 0.0f), -fast.Evaluate(error, 0.0f)) << error;
    }
    // A positive error pushes positive, a positive rate pushes back.
    EXPECT_GT(fast.Evaluate(2.0f, 0.0f), 0.0f);
    // A rate alone, with no error, still gives a nonzero restoring push.
    EXPECT_LT(fast.Evaluate(0.0f, 20.0f), 0.0f);
}

// A two-point linear table whose outputs can be worked by hand, first with the damper off and then
// on.
TEST(FeedbackTable, ComputesTheShapedAndDampedTerms) {
    FeedbackTable table;
    // These scales normalise the inputs: error 1 over 2 gives 0.5, and rate 2 over 4 gives 0.5.
    table.abs_max_error = 2.0f;
    table.abs_max_prime = 4.0f;
    table.abs_out = 3.0f;
    table.raw = {0.0f, 1.0f};
    table.cor = {0.0f, 1.0f};
    table.err = {1.0f, 0.0f};  // damps the error term by the normalised rate
    table.prm = {1.0f, 0.5f};  // damps the rate term by the normalised error
    // e = 0.5, p = 0.5: raw 0.5, cor -0.5; without damper 0.5 - 0.5 = 0.
    EXPECT_EQ(table.Evaluate(1.0f, 2.0f), 0.0f);
    table.use_damper = true;
    // De = err(0.5) = 0.5, Dp = prm(0.5) = 0.75: 0.75·(-0.5) + 0.5·0.5 = -0.125.
    EXPECT_EQ(table.Evaluate(1.0f, 2.0f), -0.125f * 3.0f);
    // A default table with only raw set; with zero rate the empty cor curve reads 0, so the output
    // is raw at the error.
    FeedbackTable no_damper;
    no_damper.raw = {0.0f, 1.0f};  // empty err and prm are not read
    EXPECT_EQ(no_damper.Evaluate(0.5f, 0.0f), 0.5f);
}

// The box spans 2 × 1 × 1 with density 10: volume 2 gives mass 20. Each inertia is mass times the
// product of the other two squared extents over 12: x gives 20·1·1/12, while y and z give
// 20·4·1/12.
TEST(BoxMassProperties, UsesTheProductOfSquaredExtents) {
    CollisionShape box;
    box.min = {-1.0f, 0.0f, 0.0f};
    box.max = {1.0f, 1.0f, 1.0f};
    const MassProperties m = BoxMassProperties(box, 10.0f, 0.3f, 0.25f, 1.5f);
    EXPECT_EQ(m.mass, 20.0f);
    EXPECT_EQ(m.inertia_x, 20.0f / 12.0f);
    EXPECT_EQ(m.inertia_y, 80.0f / 12.0f);
    EXPECT_EQ(m.inertia_z, 80.0f / 12.0f);
    EXPECT_EQ(m.friction, 0.3f);
    EXPECT_EQ(m.linear_drag, 0.25f);
    EXPECT_EQ(m.angular_drag, 1.5f);
    // A default shape has zero extents, so mass and inertia both come out 0. The friction and drag
    // arguments are not checked here.
    const MassProperties empty = BoxMassProperties(CollisionShape{}, 10.0f, 0.3f, 0.25f, 1.5f);
    EXPECT_EQ(empty.mass, 0.0f);
    EXPECT_EQ(empty.inertia_z, 0.0f);
}

// A default-constructed set is blank: both vehicles are equal and every curve is empty. Only the
// version and id strings are filled in.
TEST(VehicleDefaults, DefaultAndBuiltInSets) {
    const VehicleDefaults plain;
    EXPECT_EQ(plain.tank, plain.scout);
    EXPECT_TRUE(plain.tank.curves.jet_speed.empty());
    EXPECT_TRUE(plain.tank.curves.fast.raw.empty());
    EXPECT_EQ(plain.physics_version, "0.7.0-dev");
    EXPECT_EQ(plain.parameter_set_id, "quarrix-recovered-vehicle-defaults-v1");

    const VehicleDefaults built_in = BuiltInVehicleDefaults();
    EXPECT_EQ(built_in.physics_version, "0.7.0-dev");
    EXPECT_NE(built_in.tank, built_in.scout);
    // The built-in Tank keeps the default tuning, so a change to VehicleTuning's initialisers
    // changes the Tank's values.
    EXPECT_EQ(built_in.tank.tuning, VehicleTuning{});
    EXPECT_EQ(built_in.scout.tuning.strafe_adjust, 72.0);
    EXPECT_EQ(built_in.scout.tuning.maximum_fuel, 13000.0);
    EXPECT_EQ(built_in.scout.tuning.friction, 0.5f);
    EXPECT_EQ(built_in.scout.tuning.acceleration_limit, 1.25f);
    EXPECT_EQ(built_in.scout.tuning.turn_adjust, 4.5);
    EXPECT_EQ(built_in.tank.damping_scale, 1.0f);
    EXPECT_EQ(built_in.scout.zoom_gain, 0.0f);

    const MovementCurves& tank = built_in.tank.curves;
    const std::size_t tank_sizes[] = {tank.fast.raw.size(),
                                      tank.fast.cor.size(),
                                      tank.fast.err.size(),
                                      tank.fast.prm.size(),
                                      tank.slow.raw.size(),
                                      tank.slow.cor.size(),
                                      tank.slow.err.size(),
                                      tank.slow.prm.size(),
                                      tank.jet_speed.size(),
                                      tank.jet_height.size(),
                                      tank.jet_height_consider.size(),
                                      tank.jet_abate.size(),
                                      tank.speed_roll.size()};
    // Point counts in the same order as tank_sizes. A curve with a different count moves every one
    // of its sample positions.
    const std::size_t expected_tank[] = {27, 13, 13, 22, 9, 6, 12, 7, 16, 13, 15, 38, 15};
    for (std::size_t k = 0; k < std::size(expected_tank); ++k) EXPECT_EQ(tank_sizes[k], expected_tank[k]) << k;
    // The jet_abate plateau of 1.0 ends at index 22, and index 23 is the first point below it.
    EXPECT_EQ(tank.jet_abate[22], 1.0f);
    EXPECT_EQ(tank.jet_abate[23], 0.999972582f);
    EXPECT_EQ(tank.slow.abs_out, 0.4f);
    EXPECT_EQ(tank.max_xy_speed, 55.0f);

    const MovementCurves& scout = built_in.scout.curves;
    EXPECT_EQ(scout.jet_height_consider.size(), 16u);
    EXPECT_EQ(scout.jet_abate.size(), 21u);
    EXPECT_EQ(scout.speed_roll.size(), 31u);
    EXPECT_EQ(scout.fast, tank.fast);
    EXPECT_EQ(scout.jet_speed, tank.jet_speed);
    EXPECT_EQ(scout.max_xy_speed, 95.0f);
    EXPECT_EQ(scout.jet_abate_max, 1.5f);
    EXPECT_EQ(scout.slope_react, 0.0005f);
}

// The built-in tables exactly as listed (floats given to nine significant
// digits, which name one float each).
TEST(VehicleDefaults, BuiltInTablesAreTheListedValues) {
    const MovementCurves tank = BuiltInTankMovementCurves();
    // Aggregate order matters here. The fifth value is abs_out (0.4 for the slow table, matching
    // the check above) and the sixth is the damper switch. The four lists are raw, cor, err and
    // prm, whose lengths match the sizes checked earlier.
    const FeedbackTable fast{
        4.0f,
        1.0f,
        40.0f,
        1.0f,
        1.25f,
        true,
        {0.0f,         0.0120120123f, 0.0480480492f, 0.132692203f, 0.224828154f, 0.335754126f, 0.449658692f,
         0.528938055f, 0.584159076f,  0.624913633f,  0.660356045f, 0.693460286f, 0.723911226f, 0.751819968f,
         0.777383447f, 0.800989091f,  0.823114157f,  0.844525218f, 0.865683913f, 0.886359751f, 0.90623337f,
         0.924931884f, 0.942305028f,  0.958539665f,  0.97359097f,  0.987421155f, 1.0f},
        {0.0f, 0.144173577f, 0.302859932f, 0.470509797f, 0.636041164f, 0.782839119f, 0.888756037f, 0.909285545f,
         0.923692524f, 0.9384045f, 0.95660603f, 0.978238463f, 1.0f},
        {0.99333334f, 0.995506167f, 0.997738242f, 0.899318516f, 0.717474103f, 0.524785757f, 0.386603415f, 0.276495755f,
         0.187211052f, 0.118616499f, 0.0686473623f, 0.0333070122f, 0.00666666683f},
        {0.99333334f,  0.993957639f, 0.99456358f,   0.995148122f, 0.995708048f, 0.99624002f,
         0.996736348f, 0.997197747f, 0.99762845f,   0.993291199f, 0.978239536f, 0.948166132f,
         0.916540027f, 0.866699398f, 0.802280664f,  0.72506237f,  0.619817853f, 0.453863204f,
         0.29249236f,  0.1657179f,   0.0874946192f, 0.0533333346f}};
    const FeedbackTable slow{
        17.5f,
        1.0f,
        200.0f,
        1.0f,
        0.4f,
        true,
        {0.0f, 0.055936534f, 0.202003673f, 0.393509328f, 0.600000024f, 0.73725003f, 0.844750047f, 0.941000044f, 1.0f},
        {0.0f, 0.277452767f, 0.503050506f, 0.686936796f, 0.839255214f, 0.970149279f},
        {0.99333334f, 0.9939394f, 0.993872106f, 0.992554128f, 0.969523787f, 0.864415526f, 0.43653658f, 0.236305863f,
         0.127157226f, 0.0679460764f, 0.0339393653f, 0.00666666683f},
        {1.0f, 1.0f, 0.861333311f, 0.544999957f, 0.221333295f, 0.0583333112f, 0.00999999978f}};
    EXPECT_EQ(tank.fast, fast);
    EXPECT_EQ(tank.slow, slow);
    EXPECT_EQ(tank.jet_speed, (Curve{0.99000001f, 0.991664052f, 0.993847907f, 0.996082962f, 0.998006642f, 0.999362409f,
                                     0.999872506f, 1.0f, 1.0f, 0.988358498f, 0.941792607f, 0.817794979f, 0.330000013f,
                                     0.150000006f, 0.0900000036f, 0.0799999982f}));
    EXPECT_EQ(tank.jet_height,
              (Curve{1.0f, 0.99851501f, 0.993987978f, 0.984253168f, 0.971088886f, 0.958333313f, 0.949999988f,
                     0.933333337f, 0.883333325f, 0.770000041f, 0.573333204f, 0.301666617f, 0.00999999978f}));
    EXPECT_EQ(tank.jet_height_consider,
              (Curve{0.0f, 0.0f, 0.0181818251f, 0.0496753417f, 0.0905627906f, 0.138658032f, 0.183722973f, 0.25f,
                     0.428484976f, 0.762056291f, 0.898008704f, 0.950909138f, 0.97855705f, 0.99357146f, 0.99000001f}));
    EXPECT_EQ(tank.jet_abate,
              (Curve{1.0f,          1.0f,          1.0f,         1.0f,         1.0f,         1.0f,         1.0f,
                     1.0f,          1.0f,          1.0f,         1.0f,         1.0f,         1.0f,         1.0f,
                     1.0f,          1.0f,          1.0f,         1.0f,         1.0f,         1.0f,         1.0f,
                     1.0f,          1.0f,          0.999972582f, 0.998588085f, 0.991674304f, 0.971727848f, 0.927067637f,
                     0.859086752f,  0.763676584f,  0.648117244f, 0.521756113f, 0.394532621f, 0.275049806f, 0.165072873f,
                     0.0725526437f, 0.0115924478f, 0.0f}));
    EXPECT_EQ(tank.speed_roll, (Curve{0.409999996f, 0.440000027f, 0.481544048f, 0.535250485f, 0.601269424f,
                                      0.680394113f, 0.774609089f, 0.895179749f, 0.986387014f, 0.999809325f,
                                      0.997712195f, 0.995317042f, 0.993313611f, 0.991676807f, 0.99000001f}));
    // Expected scalars in the order the values lambda reads them.
    const float tank_values[] = {55.0f, 1.5f, 1.0f, 1.0f, 0.84f, 0.9f, 0.2f, 0.1f, 0.0055f, 0.003f};
    const float scout_values[] = {95.0f, 1.5f, 1.0f, 1.0f, 0.9f, 1.0f, 1.0f, 0.7f, 0.005f, 0.0005f};
    // Gathers the ten scalar fields so that one comparison covers them all.
    const auto values = [](const MovementCurves& c) {
        return std::vector<float>{c.max_xy_speed, c.jet_abate_max, c.tilt_err_mag,    c.roll_err_mag, c.tilt_max,
                                  c.roll_max,     c.roll_turn_fac, c.roll_strafe_fac, c.base_react,   c.slope_react};
    };
    EXPECT_EQ(values(tank), std::vector<float>(std::begin(tank_values), std::end(tank_values)));
    EXPECT_TRUE(tank.degen_on_slope);

    // The Scout's: the Tank's with three curves and seven jet values replaced.
    MovementCurves scout = tank;
    // Starts from a copy of the Tank's curves, so the fast and slow tables and the jet speed and
    // height curves stay shared.
    scout.jet_height_consider = {0.0f,          0.00801700819f, 0.0241109319f, 0.0489243045f,
                                 0.0827383548f, 0.123209007f,   0.176370397f,  0.254213363f,
                                 0.383637458f,  0.56953615f,    0.762622893f,  0.883598447f,
                                 0.941074133f,  0.970485687f,   0.985054731f,  0.99000001f};
    scout.jet_abate = {1.0f,         0.999952316f, 0.999877036f, 0.999763072f, 0.999577641f, 0.99930203f,
                       0.998955429f, 0.998565078f, 0.998168588f, 0.997802913f, 0.99333334f,  1.0f,
                       1.0f,         1.0f,         1.0f,         0.973333359f, 0.846514344f, 0.635725677f,
                       0.378599226f, 0.180581897f, 0.140000001f};
    scout.speed_roll = {
        0.393333346f, 0.446666688f, 0.538270831f, 0.650219262f, 0.76764518f,  0.878741741f, 0.970898092f, 0.997574866f,
        0.999090552f, 0.997376025f, 0.995974302f, 0.996251404f, 0.99633199f,  0.996446669f, 0.996680796f, 0.996974647f,
        0.997295022f, 0.997606456f, 0.997909069f, 0.998202503f, 0.998485744f, 0.998753905f, 0.999003947f, 0.999230385f,
        0.999427676f, 0.99958992f,  0.999716759f, 0.999820054f, 0.999900877f, 0.999960423f, 1.0f};
    scout.max_xy_speed = 95.0f;
    scout.tilt_max = 0.9f;
    scout.roll_max = 1.0f;
    scout.roll_turn_fac = 1.0f;
    scout.roll_strafe_fac = 0.7f;
    scout.base_react = 0.005f;
    scout.slope_react = 0.0005f;
    EXPECT_EQ(values(scout), std::vector<float>(std::begin(scout_values), std::end(scout_values)));
    // The separately built Scout curves must equal this copy-and-replace construction field by
    // field.
    EXPECT_EQ(BuiltInScoutMovementCurves(), scout);

    // The tuning columns: 17 doubles (exact decimal constants), then 6 floats.
    const VehicleTuning tank_tuning{4.5,     85.0,  85.0, 69.7,   80.0,  2000.0,  3.25, 0.0,  1.0,  160.0, 0.05, 1.3,
                                    33000.0, 200.0, 20.0, 6000.0, 350.0, 6700.0f, 0.4f, 0.2f, 2.0f, 0.1f,  1.0f};
    // The single-field checks earlier locate some columns. turn_adjust is first, strafe_adjust
    // fourth and maximum_fuel thirteenth. friction is the second float and acceleration_limit the
    // last. The Scout zeroes the four doubles after maximum_fuel.
    const VehicleTuning scout_tuning{4.5,     85.0, 38.0, 72.0, 85.0, 2000.0,  4.9,  3.5,  1.0,  160.0, 0.15, 1.1,
                                     13000.0, 0.0,  0.0,  0.0,  0.0,  6700.0f, 0.5f, 0.2f, 2.0f, 0.0f,  1.25f};
    // The complete defaults pair each vehicle's tuning with its curves, and all four parts are
    // compared.
    const VehicleDefaults defaults = BuiltInVehicleDefaults();
    EXPECT_EQ(defaults.tank.tuning, tank_tuning);
    EXPECT_EQ(defaults.scout.tuning, scout_tuning);
    EXPECT_EQ(defaults.tank.curves, tank);
    EXPECT_EQ(defaults.scout.curves, scout);
}

// Offsets show 17 doubles followed directly by the floats, with no padding between fields.
TEST(VehicleDefaults, TuningIsOneFlatBlock) {
    EXPECT_EQ(offsetof(VehicleTuning, fuel_regeneration), 16 * sizeof(double));
    EXPECT_EQ(offsetof(VehicleTuning, density), 17 * sizeof(double));
    // acceleration_limit is the sixth float. With 8-byte doubles and 4-byte floats that is 17·8 +
    // 5·4 = 156 bytes in.
    EXPECT_EQ(offsetof(VehicleTuning, acceleration_limit), 17 * sizeof(double) + 5 * sizeof(float));
}

// A fresh session record starts from the blank VehicleDefaults, not the built-in set.
TEST(PhysicsSessionRecord, StartingValues) {
    const client::net::PhysicsSessionRecord record;
    EXPECT_EQ(record.tick_ms, 40u);
    EXPECT_EQ(record.defaults, VehicleDefaults{});
    // Index 15 is readable, so the record holds at least 16 support jets. The last one points
    // straight down from the origin.
    EXPECT_EQ(record.support_jets[15].direction, (Vec3{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(record.support_jets[15].position, Vec3{});
    EXPECT_FALSE(record.support_jets[0].flag);
    EXPECT_EQ(record.initial_jet[1], 0.8f);
    EXPECT_EQ(record.maximum_visibility, 0.0f);
}

}  // namespace
}  // namespace quarrix::physics
