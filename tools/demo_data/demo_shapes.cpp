// The demo models. Vehicles face +x with their centre at the origin; buildings
// stand on z = 0. "_1" is the blue team's model and "_2" the red team's; each
// uses its own team's texture names, whose other-team and neutral variants the
// shape library registers beside them.
#include "tools/demo_data/demo_shapes.h"

#include <string>

#include "tools/demo_data/model_builder.h"
#include "tools/demo_data/shape_partition.h"

namespace quarrix::demo_data {

namespace {

using Textures = BlockTextures;

// Picks the red or blue variant of texture and model names for one team, so each model function is
// written once for both teams.
struct Team {
    bool red;
    // The red or the blue name of a team texture.
    std::string_view operator()(std::string_view redName, std::string_view blueName) const {
        return red ? redName : blueName;
    }
    // For example, "tank" becomes "tank_1" for blue and "tank_2" for red.
    std::string Suffixed(std::string_view base) const { return std::string(base) + (red ? "_2" : "_1"); }
};

client::assets::Shape Tank(Team team) {
    ModelBuilder m(team.Suffixed("tank"));
    // Each pair names the red texture first and the blue one second.
    const auto side = team("s1sideR", "s1side"), deck = team("s2topR", "s2top");
    const auto vent = team("ventpannelR", "ventpannel"), holes = team("back holesR", "back holes");
    const auto turret = team("p2rooffrntR", "p2rooffrnt"), glacis = team("p2sqrfrontR", "p2sqrfront");
    const auto belly = team("s1bottomsR", "s1bottoms"), crest = team("red_crest", "blue_crest");

    // Hull: a wedge widening upwards with a sloped glacis, and the deck on top.
    m.Block({belly, deck, side, glacis, side, holes},
            {{{-4.4f, -2.8f, -1.0f}, {4.0f, -2.8f, -1.0f}, {4.0f, 2.8f, -1.0f}, {-4.4f, 2.8f, -1.0f}}},
            {{{-5.0f, -3.3f, 0.4f}, {5.4f, -3.3f, 0.4f}, {5.4f, 3.3f, 0.4f}, {-5.0f, 3.3f, 0.4f}}});
    // The upper hull starts at the lower hull's top height of 0.4 and narrows toward 1.1. Its deck
    // and glacis continue the lower hull's faces.
    m.Block({deck, deck, side, glacis, side, holes},
            {{{-4.6f, -2.7f, 0.4f}, {3.2f, -2.7f, 0.4f}, {3.2f, 2.7f, 0.4f}, {-4.6f, 2.7f, 0.4f}}},
            {{{-4.3f, -2.3f, 1.1f}, {2.2f, -2.3f, 1.1f}, {2.2f, 2.3f, 1.1f}, {-4.3f, 2.3f, 1.1f}}});
    // Hover skirts along both sides.
    m.Box(Textures::All(vent), {-4.2f, -3.7f, -1.6f}, {4.6f, -2.9f, -0.3f}, 0.96f, 1.0f);
    // This skirt mirrors the previous one across y = 0.
    m.Box(Textures::All(vent), {-4.2f, 2.9f, -1.6f}, {4.6f, 3.7f, -0.3f}, 0.96f, 1.0f);
    // Engine block; its rear plate carries the exhaust nozzle.
    m.Box({belly, "metal", "metal", "metal", "metal", "qvrt_backpart"}, {-5.7f, -1.8f, -0.6f}, {-4.6f, 1.8f, 0.9f});
    // The crest lies at z 0.91, just above the engine block's top at 0.9, so it covers that face.
    m.Quad(crest, {-5.6f, -0.6f, 0.91f}, {-4.7f, -0.6f, 0.91f}, {-4.7f, 0.6f, 0.91f}, {-5.6f, 0.6f, 0.91f});
    // Turret, mantlet, barrel with muzzle brake, antenna.
    m.Prism(turret, deck, -0.6f, 0, 1.1f, 2.2f, 2.2f, 1.8f, 8, 1);
    m.Quad(crest, {-1.7f, -0.7f, 2.21f}, {-0.3f, -0.7f, 2.21f}, {-0.3f, 0.7f, 2.21f}, {-1.7f, 0.7f, 2.21f});
    m.Box(Textures::All("metal"), {1.2f, -0.7f, 1.25f}, {2.0f, 0.7f, 2.05f});
    // The bare barrel runs from x 1.9 to 6.6. The wider muzzle brake that follows overlaps its
    // last 0.4 and ends at 7.1.
    m.CylinderX("metal", "", "", 1.9f, 6.6f, 0, 1.65f, 0.26f, 8);
    m.CylinderX("metal", "metal", "metal", 6.2f, 7.1f, 0, 1.65f, 0.36f, 8);
    m.Box(Textures::All("metal"), {-2.3f, 1.1f, 2.2f}, {-2.2f, 1.2f, 4.2f});
    m.Point("eye", {0.6f, 0, 2.7f});
    // The gun point uses the same x 7.1 and height 1.65 as the muzzle brake's far end and axis.
    m.Point("gun", {7.1f, 0, 1.65f});
    return m.Finish();
}

client::assets::Shape Scout(Team team) {
    ModelBuilder m(team.Suffixed("scout"));
    const auto wing = team("s1wingsR", "s1wings"), belly = team("s1bottomsR", "s1bottoms");
    const auto side = team("s1sideR", "s1side"), fin = team("s1legsR", "s1legs");
    const auto crest = team("red_crest", "blue_crest");

    // Fuselage and pointed nose.
    m.Block({belly, wing, side, "metal", side, "metal"},
            {{{-3.4f, -0.9f, -0.6f}, {2.6f, -0.9f, -0.6f}, {2.6f, 0.9f, -0.6f}, {-3.4f, 0.9f, -0.6f}}},
            {{{-3.2f, -0.7f, 0.5f}, {1.8f, -0.7f, 0.5f}, {1.8f, 0.7f, 0.5f}, {-3.2f, 0.7f, 0.5f}}});
    // The nose tapers from the fuselage's 0.9 half-width down to 0.2 at x 5.0. Its top quad drops
    // to z 0, so the upper face slopes down to the tip.
    m.Block({belly, side, side, "metal", side, "metal"},
            {{{2.6f, -0.9f, -0.6f}, {5.0f, -0.2f, -0.3f}, {5.0f, 0.2f, -0.3f}, {2.6f, 0.9f, -0.6f}}},
            {{{1.8f, -0.7f, 0.5f}, {5.0f, -0.15f, 0.0f}, {5.0f, 0.15f, 0.0f}, {1.8f, 0.7f, 0.5f}}});
    // Canopy.
    m.Block({"glass", "glass", "glass", "glass", "glass", "metal"},
            {{{-0.6f, -0.55f, 0.5f}, {1.7f, -0.55f, 0.5f}, {1.7f, 0.55f, 0.5f}, {-0.6f, 0.55f, 0.5f}}},
            {{{-0.4f, -0.35f, 1.1f}, {0.9f, -0.35f, 1.1f}, {0.9f, 0.35f, 1.1f}, {-0.4f, 0.35f, 1.1f}}});
    // Swept wings; their trailing edges carry exhaust vents.
    m.Block({belly, wing, "metal", "metal", "metal", "SC2wingbtmback"},
            {{{-2.6f, -4.4f, -0.15f}, {-1.4f, -4.4f, -0.15f}, {1.2f, -0.8f, -0.15f}, {-2.6f, -0.8f, -0.15f}}},
            {{{-2.6f, -4.4f, 0.15f}, {-1.4f, -4.4f, 0.15f}, {1.2f, -0.8f, 0.15f}, {-2.6f, -0.8f, 0.15f}}});
    // This right wing mirrors the left one across y = 0. Its corners are reordered so that, seen
    // from above, both quads run counter-clockwise.
    m.Block({belly, wing, "metal", "metal", "metal", "SC2wingbtmback"},
            {{{-2.6f, 0.8f, -0.15f}, {1.2f, 0.8f, -0.15f}, {-1.4f, 4.4f, -0.15f}, {-2.6f, 4.4f, -0.15f}}},
            {{{-2.6f, 0.8f, 0.15f}, {1.2f, 0.8f, 0.15f}, {-1.4f, 4.4f, 0.15f}, {-2.6f, 4.4f, 0.15f}}});
    // The wing crests lie at z 0.16, just above the wings' top face at 0.15.
    m.Quad(crest, {-2.3f, -3.6f, 0.16f}, {-1.3f, -3.6f, 0.16f}, {-1.3f, -2.6f, 0.16f}, {-2.3f, -2.6f, 0.16f});
    m.Quad(crest, {-2.3f, 2.6f, 0.16f}, {-1.3f, 2.6f, 0.16f}, {-1.3f, 3.6f, 0.16f}, {-2.3f, 3.6f, 0.16f});
    // Jet pods with their nozzles at the rear.
    m.CylinderX("metal", "SC1jets", "metal", -3.9f, -0.8f, -1.25f, -0.1f, 0.5f, 10);
    m.CylinderX("metal", "SC1jets", "metal", -3.9f, -0.8f, 1.25f, -0.1f, 0.5f, 10);
    // Tail fins.
    for (const float y : {-0.55f, 0.55f}) {
        // Each fin is 0.12 thick. Its top quad sits 0.3 further back than its base, which sweeps
        // the fin rearward.
        m.Block(
            Textures::All(fin),
            {{{-3.3f, y - 0.06f, 0.5f}, {-2.2f, y - 0.06f, 0.5f}, {-2.2f, y + 0.06f, 0.5f}, {-3.3f, y + 0.06f, 0.5f}}},
            {{{-3.6f, y - 0.06f, 1.6f}, {-3.0f, y - 0.06f, 1.6f}, {-3.0f, y + 0.06f, 1.6f}, {-3.6f, y + 0.06f, 1.6f}}});
    }
    m.Point("eye", {0.5f, 0, 1.0f});
    // The gun point sits at the nose tip, x 5.0.
    m.Point("gun", {5.0f, 0, -0.1f});
    return m.Finish();
}

client::assets::Shape Refuel(Team team) {
    ModelBuilder m(team.Suffixed("refuel"));
    const auto pad = team("ramp1R", "ramp1"), tank = team("padtankR", "padtankB");
    // The pad's top face, the second texture, carries the team pad texture, and every other face
    // is metal.
    m.Box({"metal", pad, "metal", "metal", "metal", "metal"}, {-6, -6, 0}, {6, 6, 1}, 0.95f, 0.95f);
    for (const float x : {-3.2f, 3.2f}) {
        // Each fuel tank rises from the pad's top at z 1 to 6. A metal cap continues it from z 6
        // to 6.8 and narrows from 1.6 to 0.7.
        m.Prism(tank, "", x, 3.4f, 1, 6, 1.6f, 1.6f, 10);
        m.Prism("metal", "metal", x, 3.4f, 6, 6.8f, 1.6f, 0.7f, 10);
    }
    // A pipe spans x -3.2 to 3.2, the centres of both tanks, at the tanks' y of 3.4.
    m.Box(Textures::All("metal"), {-3.2f, 3.1f, 2.0f}, {3.2f, 3.7f, 2.6f});
    m.Box(Textures::All("metal"), {-0.3f, -3.3f, 1}, {0.3f, -2.7f, 4.5f});
    return m.Finish();
}

client::assets::Shape Repair(Team team) {
    ModelBuilder m(team.Suffixed("repair"));
    const auto roof = team("p2rooffrntR", "p2rooffrnt"), wall = team("p2sidetwangerR", "p2sidetwanger");
    const auto door = team("p2sqrfrontR", "p2sqrfront"), ramp = team("p2ramp1R", "p2ramp1");
    // The fourth face, facing +x, gets the door texture. The drive-in ramp below leads to it.
    m.Box({"metal", roof, wall, door, wall, wall}, {-5, -4, 0}, {5, 4, 5});
    // Pitched roof.
    m.Block({"metal", roof, roof, "metal", roof, "metal"},
            {{{-5.4f, -4.4f, 5}, {5.4f, -4.4f, 5}, {5.4f, 4.4f, 5}, {-5.4f, 4.4f, 5}}},
            {{{-5.4f, -0.2f, 7}, {5.4f, -0.2f, 7}, {5.4f, 0.2f, 7}, {-5.4f, 0.2f, 7}}});
    // Two pillars stand on either side of the doorway at x 5 to 5.8.
    m.Box(Textures::All(team("p2frontrtR", "p2frontrt")), {5, -4.4f, 0}, {5.8f, -3.6f, 5.4f});
    m.Box(Textures::All(team("p2frontlftR", "p2frontlft")), {5, 3.6f, 0}, {5.8f, 4.4f, 5.4f});
    // Drive-in ramp sloping down to the front.
    m.Block({"metal", ramp, "metal", ramp, "metal", "metal"}, {{{5, -3, 0}, {8.5f, -3, 0}, {8.5f, 3, 0}, {5, 3, 0}}},
            {{{5, -3, 0.8f}, {5.4f, -3, 0.8f}, {5.4f, 3, 0.8f}, {5, 3, 0.8f}}});
    return m.Finish();
}

client::assets::Shape Energy(Team team) {
    ModelBuilder m(team.Suffixed("energy"));
    const auto stack = team("p2stacksR", "p2stacks"), glow = team("pulsered", "pulseblue");
    m.Box({"metal", "metal", team("p2sidetwangerR", "p2sidetwanger"), "metal", team("p2sidetwangerR", "p2sidetwanger"),
           "metal"},
          {-4, -3, 0}, {4, 3, 2}, 0.95f, 0.95f);
    for (const float x : {-2.4f, 0.0f, 2.4f}) {
        // The middle stack stands one unit taller than the outer two.
        const float top = x == 0 ? 9.0f : 8.0f;
        m.Prism(stack, "metal", x, 0, 2, top, 1.0f, 0.75f, 10);
        // The glow band sits from 2.0 to 1.4 below each stack's top.
        m.Prism(glow, "", x, 0, top - 2.0f, top - 1.4f, 0.86f, 0.84f, 10);
    }
    return m.Finish();
}

client::assets::Shape GunTurret(Team team) {
    ModelBuilder m(team.Suffixed("gun_turret"));
    const auto base = team("Ms1R", "Ms1"), top = team("Msentry3R", "Msentry3");
    const auto body = team("Msentry1R", "Msentry1"), barrel = team("ms2R", "ms2");
    m.Prism(base, top, 0, 0, 0, 1.4f, 2.6f, 2.2f, 8, 1);
    m.Block({"metal", top, body, body, body, barrel},
            {{{-1.6f, -1.3f, 1.4f}, {1.4f, -1.3f, 1.4f}, {1.4f, 1.3f, 1.4f}, {-1.6f, 1.3f, 1.4f}}},
            {{{-1.4f, -1.0f, 2.8f}, {0.8f, -1.0f, 2.8f}, {0.8f, 1.0f, 2.8f}, {-1.4f, 1.0f, 2.8f}}});
    // Twin barrels sit at y ±0.45 and end at x 4.4, where the gun point is placed.
    for (const float y : {-0.45f, 0.45f}) m.CylinderX(barrel, "", "metal", 1.0f, 4.4f, y, 2.1f, 0.18f, 6);
    m.Point("gun", {4.4f, 0, 2.1f});
    return m.Finish();
}

client::assets::Shape Uplink(Team team) {
    // This name does not use Suffixed, unlike the other team models.
    ModelBuilder m(team.red ? "uplinkred" : "uplinkblue");
    const auto crest = team("red_crest", "blue_crest"), glow = team("pulsered", "pulseblue");
    m.Box({"metal", "metal", crest, crest, crest, crest}, {-3, -3, 0}, {3, 3, 2.2f}, 0.85f, 0.85f);
    // The glowing mast starts at the base's top height of 2.2 and reaches the dish at 12.
    m.Prism(glow, "", 0, 0, 2.2f, 12, 0.9f, 0.5f, 6);
    // The dish, open upwards, and the emitter tip above it.
    m.Prism("metal", crest, 0, 0, 12, 13.6f, 0.6f, 3.2f, 12);
    // The tip starts at the dish's top height of 13.6.
    m.Prism(glow, glow, 0, 0, 13.6f, 15, 0.2f, 0.05f, 6);
    return m.Finish();
}

// The cargo model has no team variant, so it is built once.
client::assets::Shape Cargo() {
    ModelBuilder m("cargo");
    m.Box({"cargotops", "cargotops", "cargosd", "cargosd", "cargosd", "cargosd"}, {-1.5f, -1.5f, 0}, {1.5f, 1.5f, 3});
    // Four corner posts stand at x and y of -1.6 and 1.3. Each is 0.3 wide, so it straddles the
    // crate's ±1.5 edges and rises 0.05 above its top.
    for (const float x : {-1.6f, 1.3f}) {
        for (const float y : {-1.6f, 1.3f}) m.Box(Textures::All("metal"), {x, y, 0}, {x + 0.3f, y + 0.3f, 3.05f});
    }
    return m.Finish();
}

}  // namespace

// Stores each model in the zip under its own name, encoded by EncodePartitionedShape. Blue models
// are added first, then the red ones, then the neutral cargo. The finished archive becomes the
// "shapes.zip" entry of the file set.
void AddShapes(FileSet& files) {
    StoredZipWriter zip;
    const auto add = [&](const client::assets::Shape& shape) {
        zip.Add(shape.name, EncodePartitionedShape(shape));
    };
    for (const bool red : {false, true}) {
        const Team team{red};
        add(Tank(team));
        add(Scout(team));
        add(Refuel(team));
        add(Repair(team));
        add(Energy(team));
        add(GunTurret(team));
        add(Uplink(team));
    }
    add(Cargo());
    files["shapes.zip"] = zip.Finish();
}

}  // namespace quarrix::demo_data
