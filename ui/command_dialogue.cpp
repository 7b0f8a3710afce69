/*
 * Runs command lines typed by the player against a table of named commands and keeps the one-line
 * reply. The constructor styles the prompt and registers the built-ins. AddCommand is the only way
 * into the table, and it checks names so that the parser can find them again. Execute splits a
 * line into a name and arguments, checks the argument count against the table and calls the
 * handler. HandleInput joins the prompt to Execute. HandleKey runs each key through the dialogue's
 * own bindings and opens the prompt when the prompt's action fires.
 */
#include "ui/command_dialogue.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/protected_text.h"

namespace quarrix::client::ui {

namespace {

// Protected texts of the dialogue.
constexpr std::uint32_t kDebugUsageText = 215;
constexpr std::uint32_t kHitboxesText = 216;       // + "ON" / "OFF"
constexpr std::uint32_t kUnknownDebugText = 217;
constexpr std::uint32_t kPhysicsViewText = 218;    // + "ON" / "OFF"
constexpr std::uint32_t kHelpUsageText = 219;
constexpr std::uint32_t kUnknownCommandText = 220;  // + name + '"'
constexpr std::uint32_t kRefusedCommandText = 221;  // + name
constexpr std::uint32_t kLineTooLongText = 222;
constexpr std::uint32_t kUnclosedQuoteText = 223;  // + argument number + "."
constexpr std::uint32_t kTooFewText = 224;         // + usage
constexpr std::uint32_t kTooManyText = 225;        // + usage
constexpr std::uint32_t kPromptTitleText = 226;

// The same six bytes that std::isspace accepts in the C locale, but with no locale and no sign
// conversion of the char.
bool IsSpace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

void SkipSpace(std::string_view line, std::size_t& at) {
    while (at < line.size() && IsSpace(line[at])) ++at;
}

// Execute and Help both use this, so an unknown name reads the same in both replies.
std::string UnknownCommand(std::string_view name) {
    return ProtectedTextString(kUnknownCommandText) + std::string(name) + '"';
}

const char* OnOffText(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

// The prompt's look is set here once, so OpenPrompt only has to give the title, position and size.
CommandDialogue::CommandDialogue() {
    prompt_.box_tile = "dark-grey/02";
    prompt_.field_tile = "brown/12";
    prompt_.title_font = kSmallFont;
    prompt_.text_font = kSmallFont;
    prompt_.frame_ramp = 1;
    prompt_.title_color = 1;
    prompt_.text_color = 1;
    prompt_.margin = 3;

    // "debug" takes exactly one argument, "hello" takes none and "help" takes none or one.
    AddCommand("debug", 1, 1, ProtectedTextString(kDebugUsageText),
               [this](const Arguments& arguments) { return Debug(arguments); });
    AddCommand("hello", 0, 0, "hello", [](const Arguments&) { return std::string("Hello."); });
    AddCommand("help", 0, 1, ProtectedTextString(kHelpUsageText),
               [this](const Arguments& arguments) { return Help(arguments); });
}

void CommandDialogue::AddCommand(std::string name, std::uint32_t minArguments, std::uint32_t maxArguments,
                                 std::string usage, Handler handler) {
    // Execute cuts the name at white space and treats a leading quote as an argument, so a name
    // holding these bytes could never be matched.
    const bool validName = !name.empty() && name.find_first_of(" \t\r\n\"") == std::string::npos;
    // Every check runs before push_back, so a refused command leaves the table as it was.
    if (!validName || minArguments > maxArguments || !handler || HasCommand(name)) {
        throw std::invalid_argument(ProtectedTextString(kRefusedCommandText) + name);
    }
    commands_.push_back({std::move(name), minArguments, maxArguments, std::move(usage), std::move(handler)});
}

// A linear search that stops at the first match. Names are unique because AddCommand refuses
// duplicates.
const CommandDialogue::Command* CommandDialogue::Find(std::string_view name) const {
    const auto found =
        std::find_if(commands_.begin(), commands_.end(), [&](const Command& command) { return command.name == name; });
    return found == commands_.end() ? nullptr : &*found;
}

bool CommandDialogue::HasCommand(std::string_view name) const { return Find(name) != nullptr; }

std::string CommandDialogue::Execute(std::string_view line) {
    if (line.size() >= kMaxCommandLine) return ProtectedTextString(kLineTooLongText);

    std::size_t at = 0;
    SkipSpace(line, at);
    // An empty or all-space line gives an empty name. No command can have that name, so the reply
    // is the unknown-command text.
    const std::size_t nameStart = at;
    while (at < line.size() && !IsSpace(line[at])) ++at;
    const std::string_view name = line.substr(nameStart, at - nameStart);
    const Command* command = Find(name);
    if (command == nullptr) return UnknownCommand(name);

    Arguments arguments;
    SkipSpace(line, at);
    while (at < line.size()) {
        std::string argument;
        // A quote only opens an argument at its first byte. In a"b the quote is kept as a literal
        // byte.
        if (line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                const char byte = line[at++];
                if (byte == '"') {
                    closed = true;
                    break;
                }
                // Example: "a \"b\"" gives the argument a "b". A backslash as the last byte ends
                // the loop with closed still false.
                if (byte == '\\') {
                    if (at == line.size()) break;
                    argument.push_back(line[at++]);
                } else {
                    argument.push_back(byte);
                }
            }
            // The count is one-based. An unclosed third argument reports 3.
            if (!closed) {
                return ProtectedTextString(kUnclosedQuoteText) + std::to_string(arguments.size() + 1) + ".";
            }
        } else {
            while (at < line.size() && !IsSpace(line[at])) argument.push_back(line[at++]);
        }
        // "" adds an empty argument. After "ab"cd the next pass reads cd as a separate argument,
        // because nothing has to separate it from the closing quote.
        arguments.push_back(std::move(argument));
        SkipSpace(line, at);
    }

    // Counts are checked only after the whole line has been parsed, so an unclosed quote is
    // reported ahead of a wrong count.
    if (arguments.size() < command->min_arguments) return ProtectedTextString(kTooFewText) + command->usage;
    if (arguments.size() > command->max_arguments) return ProtectedTextString(kTooManyText) + command->usage;
    return command->handler(arguments);
}

std::string CommandDialogue::Debug(const Arguments& arguments) {
    // The minimum of one in the table means this argument is always there.
    const std::string& view = arguments.at(0);
    // Each call flips the flag, and the reply shows the new state.
    if (view == "hitbox") {
        show_hitboxes_ = !show_hitboxes_;
        return ProtectedTextString(kHitboxesText) + OnOffText(show_hitboxes_);
    }
    if (view == "physics") {
        show_physics_ = !show_physics_;
        return ProtectedTextString(kPhysicsViewText) + OnOffText(show_physics_);
    }
    return ProtectedTextString(kUnknownDebugText);
}

std::string CommandDialogue::Help(const Arguments& arguments) const {
    if (arguments.empty()) {
        std::string reply = "Commands:";
        // Names come in registration order, e.g. "Commands: debug hello help".
        for (const Command& command : commands_) reply += " " + command.name;
        return reply;
    }
    const Command* command = Find(arguments[0]);
    return command != nullptr ? "Usage: " + command->usage : UnknownCommand(arguments[0]);
}

TextEntryResult CommandDialogue::HandleInput(const UiInput& event) {
    const TextEntryResult result = prompt_.HandleInput(event);
    if (result == kTextEntrySubmitted) {
        // The text is copied before Close, since closing wipes what was typed. An exception from
        // Execute leaves the prompt already closed.
        const std::string line = prompt_.Text();
        prompt_.Close();
        reply_ = Execute(line);
    } else if (result == kTextEntryCancelled) {
        prompt_.Close();
        reply_.clear();
    }
    return result;
}

void CommandDialogue::OpenPrompt() {
    // Returning early keeps both the typed text and the current reply.
    if (prompt_.IsOpen()) return;
    reply_.clear();
    TextEntrySettings settings;
    settings.title = ProtectedTextString(kPromptTitleText);
    settings.x = 100;
    settings.y = 100;
    settings.width = 140;
    settings.height = 100;
    settings.max_length = 80;
    prompt_.Open(settings, "");
}

bool CommandDialogue::HandleKey(std::string_view keyName, bool down, bool repeat, std::uint64_t timeMs,
                                bool mayOpen) {
    if (repeat) return false;
    // Samples and commands are drained on every event, even when the prompt may not open, so
    // nothing piles up for a later call.
    bindings_.HandleKey(keyName, down, timeMs);
    bindings_.TakeSamples();
    const bool fired = !bindings_.TakeCommands().empty();
    if (!mayOpen || prompt_.IsOpen() || !fired) return false;
    OpenPrompt();
    return true;
}

void CommandDialogue::ReleaseKeys(std::uint64_t timeMs) {
    bindings_.ReleaseAllKeys(timeMs);
    bindings_.TakeSamples();
    // The queue is dropped so that a release cannot open the prompt later.
    bindings_.TakeCommands();
}

void ReloadKeyBindings(CommandDialogue& dialogue, const std::filesystem::path& dataFolder, int vehicleKind) {
    dialogue.Bindings().LoadKeymaps(dataFolder, vehicleKind);
    // The filter is applied to the keymaps just loaded, so it has to follow LoadKeymaps.
    dialogue.Bindings().KeepOnlyBindings({std::string(kCommandDialogueAction)}, false);
}

}  // namespace quarrix::client::ui
