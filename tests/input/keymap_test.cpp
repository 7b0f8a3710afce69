/*
 * Covers the keymap reader and the rules built on it. ReadKeymap appends InputBinding entries
 * parsed from text lines and ParseBindingKey splits modifier prefixes from a key. Weapon names
 * resolve to weapon indices, and ApplyKeymapRules edits the bindings for a vehicle kind.
 * InputMapper::LoadKeymaps reads the general file, then the kind's file, and then applies those
 * rules. The helper builders set only the fields a line kind fills, so each equality check also
 * proves that every other field keeps its default.
 */
#include "input/keymap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "input/input_mapper.h"
#include "input/keymap_fixture.h"
#include "base/protected_text.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using test::AxisLine;
using test::BindLine;
using test::KeymapLine;
using test::KeymapText;
using test::TouchLine;
using test::WeaponLine;

// Parses text into a fresh vector; any exception from ReadKeymap reaches the caller.
std::vector<InputBinding> Read(const std::string& text) {
    std::istringstream in(text);
    std::vector<InputBinding> bindings;
    ReadKeymap(in, bindings);
    return bindings;
}

// Builds the binding a bind, action_key or touchkey line should produce: key, target and touch
// flag only.
InputBinding Action(std::string key, std::string target, bool touch = false) {
    InputBinding binding;
    binding.key = std::move(key);
    binding.target = std::move(target);
    binding.touch = touch;
    return binding;
}

// Builds the binding an axis line should produce; relative is true for the "relative" mode.
InputBinding AxisBinding(std::string key, std::string axis, float value, bool relative) {
    InputBinding binding;
    binding.key = std::move(key);
    binding.axis = std::move(axis);
    binding.value = value;
    binding.relative = relative;
    return binding;
}

// Builds the binding a weapon_key line should produce, with the weapon already resolved to its
// index.
InputBinding Weapon(std::string key, std::uint32_t index) {
    InputBinding binding;
    binding.key = std::move(key);
    binding.weaponIndex = index;
    return binding;
}

// Returns the runtime_error message, or "no error" when parsing succeeds, so tests can compare
// messages as strings.
std::string ErrorOf(const std::string& text) {
    try {
        Read(text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(BindingKey, ModifierPrefixesInAnyOrder) {
    struct Case {
        const char* key;
        const char* base;
        std::uint32_t modifiers;
    };
    // Modifier bits are shift 1, ctrl 2 and alt 4 in any order, and a repeated prefix sets its bit
    // once. A prefix needs its dash: "-" alone is a base key, "shiftx" has no prefix, and "ctrl-"
    // leaves an empty base.
    const Case cases[] = {
        {"f1", "f1", 0},   {"ctrl-shift-f1", "f1", 3},  {"shift-ctrl-f1", "f1", 3},
        {"alt-x", "x", 4}, {"ctrl-ctrl-end", "end", 2}, {"ctrl-", "", 2},
        {"-", "-", 0},     {"shiftx", "shiftx", 0},     {"alt-shift-ctrl- ", " ", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const BindingKey parsed = ParseBindingKey(c.key);
        EXPECT_EQ(parsed.baseKey, c.base);
        EXPECT_EQ(parsed.modifiers, c.modifiers);
    }
    // Only ASCII letters are lowered; bytes outside ASCII pass through unchanged.
    EXPECT_EQ(LowerCaseAscii("Shift-F1 \xC3\x84Z"), "shift-f1 \xC3\x84z");
}

TEST(Keymap, WeaponNamesAreExactAndCaseSensitive) {
    // Lookup needs an exact, case-sensitive match, so changed case or a trailing blank finds
    // nothing.
    EXPECT_EQ(WeaponNames().size(), 11u);
    ASSERT_TRUE(FindWeaponName("machine gun"));
    EXPECT_EQ(FindWeaponName("machine gun")->weaponIndex, 8u);
    EXPECT_EQ(FindWeaponName("maser")->weaponIndex, 19u);
    EXPECT_FALSE(FindWeaponName("Machine Gun"));
    EXPECT_FALSE(FindWeaponName("machine gun "));
    // Weapon 9 is named by a protected text.
    EXPECT_EQ(WeaponNames()[2].textId, 99u);
    const std::optional<WeaponName> nine = FindWeaponName(ProtectedTextString(99));
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->weaponIndex, 9u);
}

TEST(Keymap, LinesBecomeBindings) {
    const std::string text = KeymapText({
        AxisLine("W", "moving_forward", "absolute", 1.0f),
        AxisLine("page_up", "zoom_level", "relative", -0.5f),
        WeaponLine("mouse1", "machine gun"),
        BindLine("SPACE", "jumpjet"),
        BindLine(" ", "jumpjet"),
        TouchLine("tab", "looking_at_player_list"),
        {"action_key", "f1", "help words", "", std::nullopt},
    });
    // Keys are lowered ("W" becomes "w"), "relative" sets the relative flag, weapon names become
    // indices, touchkey sets touch, and action_key is read like bind.
    EXPECT_THAT(Read(text),
                testing::ElementsAre(AxisBinding("w", "moving_forward", 1.0f, false),
                                     AxisBinding("page_up", "zoom_level", -0.5f, true), Weapon("mouse1", 8),
                                     // Capital SPACE names no key of the window.
                                     Action("space", "jumpjet"), Action(" ", "jumpjet"),
                                     Action("tab", "looking_at_player_list", true), Action("f1", "help words")));
}

TEST(Keymap, SkippedLines) {
    const std::string text =
        "\n"
        "bind keyboard w\n"                    // three fields
        "comment keyboard w forward\n"         // unknown kind
        "axis keyboard w flying absolute 1\n"  // unknown axis, whatever follows
        "axis keyboard w flying\n"
        "weapon_key keyboard q \"Machine Gun\"\n"  // weapon names are case-sensitive
        "weapon_key keyboard q \"plasma lance\"\n";
    // Each line is skipped without error: it is empty, has fewer than four fields, has an unknown
    // kind, names an unknown axis before any mode or value is checked, or names a weapon that does
    // not match.
    EXPECT_TRUE(Read(text).empty());
}

TEST(Keymap, RepeatedActionLinesCountOnceAxisLinesTwice) {
    const std::string line = KeymapText({BindLine("f", "fire_flare")});
    const std::string axis = KeymapText({AxisLine("a", "turning", "absolute", -1.0f)});
    const std::string touch = KeymapText({TouchLine("f", "fire_flare")});
    // Identical action lines are kept once and identical axis lines twice; a touchkey with the
    // same key and target counts as a different binding, giving 1 + 2 + 1 = 4.
    std::vector<InputBinding> bindings = Read(line + line + axis + axis + touch);
    EXPECT_EQ(bindings.size(), 4u);  // one action, two axes, the touch key differs

    // Across files: the second read sees the first's bindings.
    std::istringstream second(line);
    // A second read appends to the same vector and drops an action line already present from the
    // first read.
    ReadKeymap(second, bindings);
    EXPECT_EQ(bindings.size(), 4u);
}

TEST(Keymap, CarriageReturnsAndQuotedFields) {
    const std::string text =
        "bind \"my device\" \"ctrl-\\\"x\\\"\" \"say \\\\hi\"\r\n"
        "axis keyboard d turning absolute 1\r\n";
    // The trailing carriage return is dropped, quoted fields undo their backslash escapes, and the
    // device field is not stored; the key keeps its modifier text whole.
    EXPECT_THAT(Read(text),
                testing::ElementsAre(Action("ctrl-\"x\"", "say \\hi"), AxisBinding("d", "turning", 1.0f, false)));
}

TEST(Keymap, BadAxisLinesThrowAndKeepEarlierBindings) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"axis keyboard w moving_forward absolute nan",
         "Invalid original axis binding: axis keyboard w "
         "moving_forward absolute nan"},
        {"axis keyboard w moving_forward absolute",
         "Invalid original axis binding: axis keyboard w "
         "moving_forward absolute"},
        {"axis_key keyboard w moving_forward", "Invalid original axis binding: axis_key keyboard w moving_forward"},
        {"axis keyboard w moving_forward absolute 1e999",
         "Invalid original axis binding: axis keyboard w "
         "moving_forward absolute 1e999"},
        {"axis keyboard w moving_forward sideways 1", "Unknown axis binding mode"},
    };
    // Each bad axis line throws after the first bind line was added and before the last is read,
    // so only f remains. The message quotes the line without its carriage return, and an unknown
    // mode gets a message of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = "bind keyboard f fire\n" + std::string(c.line) + "\r\nbind keyboard g go\n";
        EXPECT_EQ(ErrorOf(text), c.message);
        std::istringstream in(text);
        std::vector<InputBinding> bindings;
        EXPECT_THROW(ReadKeymap(in, bindings), std::runtime_error);
        EXPECT_THAT(bindings, testing::ElementsAre(Action("f", "fire")));
    }
}

TEST(KeymapRules, Bomber) {
    std::vector<InputBinding> bindings = {Weapon("1", 8),
                                          Weapon("2", 12),
                                          Weapon("3", 13),
                                          Weapon("4", 16),
                                          Weapon("5", 19),
                                          Action(" ", "jumpjet"),
                                          Weapon("mouse3", 14),
                                          Action("mouse3", "fire_flare"),
                                          AxisBinding("mouse3", "zoom_level", 1.0f, true)};
    // Bomber rules keep weapons 8, 13 and 16 and set 12, 19 and the mouse3 weapon to index 0. They
    // empty the jumpjet target, clear the axis name of the mouse3 axis binding while keeping its
    // value and mode, and empty the other mouse3 action. Entries are cleared in place, so order
    // and count stay, and mouse3 bomber_bomb and ctrl-end command_dialogue are then appended.
    ApplyKeymapRules(bindings, kVehicleBomber);
    InputBinding clearedAxis;
    clearedAxis.key = "mouse3";
    clearedAxis.value = 1.0f;
    clearedAxis.relative = true;
    EXPECT_THAT(bindings,
                testing::ElementsAre(Weapon("1", 8), Weapon("2", 0), Weapon("3", 13), Weapon("4", 16), Weapon("5", 0),
                                     Action(" ", ""), Weapon("mouse3", 0), Action("mouse3", ""), clearedAxis,
                                     Action("mouse3", "bomber_bomb"), Action("ctrl-end", "command_dialogue")));
}

TEST(KeymapRules, CtrlEndOpensTheCommandPrompt) {
    struct Case {
        const char* name;
        std::vector<InputBinding> before;
        std::vector<InputBinding> after;
    };
    const Case cases[] = {
        {"none bound: added",
         {Action("end", "suicide")},
         {Action("end", "suicide"), Action("ctrl-end", "command_dialogue")}},
        {"bound to suicide: replaced", {Action("ctrl-end", "suicide")}, {Action("ctrl-end", "command_dialogue")}},
        {"bound to something else: kept", {Action("ctrl-end", "eject")}, {Action("ctrl-end", "eject")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy so each case starts from its own bindings.
        std::vector<InputBinding> bindings = c.before;
        ApplyKeymapRules(bindings, kVehicleTank);
        EXPECT_EQ(bindings, c.after);
    }
}

class KeymapFolder : public testing::Test {
protected:
    void Write(const std::vector<KeymapLine>& general, const std::vector<KeymapLine>& tank,
               const std::vector<KeymapLine>& scout) {
        test::WriteKeymapFolder(folder.Path(), general, tank, scout);
    }
    test::TempDir folder;
    InputMapper mapper;
};

TEST_F(KeymapFolder, GeneralFileThenVehicleFile) {
    // The tank file repeats "x shared" from the general file, and that duplicate is dropped on
    // reading.
    Write({BindLine("c", "cycle_camera_type"), BindLine("x", "shared")},
          {BindLine("x", "shared"), BindLine("x", "tank_only")}, {BindLine("s", "scout_only")});
    struct Case {
        int kind;
        std::vector<InputBinding> bindings;
    };
    const std::vector<InputBinding> tank = {Action("c", "cycle_camera_type"), Action("x", "shared"),
                                            Action("x", "tank_only"), Action("ctrl-end", "command_dialogue")};
    const Case cases[] = {
        {kVehicleTank, tank},
        {kVehicleScout,
         {Action("c", "cycle_camera_type"), Action("x", "shared"), Action("s", "scout_only"),
          Action("ctrl-end", "command_dialogue")}},
        {2, tank},
        {kVehicleBomber,
         {Action("c", "cycle_camera_type"), Action("x", "shared"), Action("x", "tank_only"),
          Action("mouse3", "bomber_bomb"), Action("ctrl-end", "command_dialogue")}},
    };
    // Reloading one mapper replaces its bindings each time. Kind 2 loads exactly what the tank
    // kind loads, and the bomber also reads the tank file before its own rule adds mouse3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        mapper.LoadKeymaps(folder.Path(), c.kind);
        EXPECT_EQ(mapper.Bindings(), c.bindings);
    }
}

TEST_F(KeymapFolder, FilesWithoutFullLinesGiveOnlyTheCommandPromptKey) {
    // Lines with fewer than four fields and blank lines are skipped, but the rules still add the
    // ctrl-end binding.
    test::WriteFile(folder / "keymap", "bind w\n\n   \nbind keyboard\n");
    test::WriteFile(folder / "keymap_tank", "x\n");
    mapper.LoadKeymaps(folder.Path(), kVehicleTank);
    EXPECT_THAT(mapper.Bindings(), testing::ElementsAre(Action("ctrl-end", "command_dialogue")));
}

// A missing vehicle file throws with its path, after the general file's bindings were read and
// before any rule runs.
TEST_F(KeymapFolder, MissingFileNamesThePathAndKeepsWhatWasRead) {
    test::WriteFile(folder / "keymap", KeymapText({BindLine("q", "quit")}));
    const std::filesystem::path missing = folder.Path() / "keymap_scout";
    try {
        mapper.LoadKeymaps(folder.Path(), kVehicleScout);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Missing original key bindings: " + missing.string());
    }
    // No rules ran: no ctrl-end binding.
    EXPECT_THAT(mapper.Bindings(), testing::ElementsAre(Action("q", "quit")));

    // A missing folder throws and leaves no bindings, so earlier bindings are dropped before
    // reading starts.
    EXPECT_THROW(mapper.LoadKeymaps(folder / "nowhere", kVehicleTank), std::runtime_error);
    EXPECT_TRUE(mapper.Bindings().empty());
}

TEST_F(KeymapFolder, KeepLists) {
    Write({BindLine("t", "target_cycle enemy"), BindLine("c", "clear_target"), BindLine("r", "retrieve_target 2"),
           TouchLine("tab", "looking_at_player_list"), BindLine("l", "looking_at_player_list"),
           BindLine("ctrl-end", "command_dialogue")},
          {}, {});
    mapper.LoadKeymaps(folder.Path(), kVehicleTank);
    // The first word of each target decides: listed commands keep their text, and every other
    // binding, touch keys included, has its target emptied.
    mapper.KeepOnlyCommands({"target_cycle", "retrieve_target"});
    EXPECT_THAT(mapper.Bindings(), testing::ElementsAre(Action("t", "target_cycle enemy"), Action("c", ""),
                                                        Action("r", "retrieve_target 2"), Action("tab", ""),
                                                        Action("l", ""), Action("ctrl-end", "")));

    mapper.LoadKeymaps(folder.Path(), kVehicleTank);
    // Only touch bindings with listed targets survive; the plain bind on l with the same target is
    // emptied.
    mapper.KeepOnlyTouchKeys({"looking_at_player_list", "looking_at_carrying_list"});
    EXPECT_THAT(mapper.Bindings(), testing::ElementsAre(Action("t", ""), Action("c", ""), Action("r", ""),
                                                        Action("tab", "looking_at_player_list", true), Action("l", ""),
                                                        Action("ctrl-end", "")));

    // The general file already binds ctrl-end to command_dialogue, so the rules add no second
    // entry and the last binding keeps its target.
    mapper.LoadKeymaps(folder.Path(), kVehicleTank);
    mapper.KeepOnlyBindings({"command_dialogue"}, false);
    EXPECT_EQ(mapper.Bindings().back(), Action("ctrl-end", "command_dialogue"));
    EXPECT_EQ(mapper.Bindings().front(), Action("t", ""));
}

}  // namespace
}  // namespace quarrix::client
