#pragma once
// The in-game command line: a table of named commands with argument limits,
// a usage text and a handler each; a prompt in which the player types a line;
// the parser that runs a line against the table and answers with a one-line
// reply; and the dialogue's own key bindings, reduced to the key that opens
// the prompt.
//
// A line is a command name followed by arguments separated by white space. An
// argument in double quotes may hold white space; inside it a backslash takes
// the next byte literally:
//
//     debug hitbox
//     say "two words" "a \"quoted\" word"
//
// Every mistake in a line is a reply, never an exception. Game thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_mapper.h"
#include "ui/text_entry_dialog.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

// The action of the key bindings that open the prompt.
inline constexpr std::string_view kCommandDialogueAction = "command_dialogue";
// Lines of this many bytes or more are refused unparsed.
inline constexpr std::size_t kMaxCommandLine = 512;

class CommandDialogue {
public:
    using Arguments = std::vector<std::string>;
    using Handler = std::function<std::string(const Arguments&)>;

    struct Command {
        std::string name;
        std::uint32_t min_arguments = 0;
        std::uint32_t max_arguments = 0;
        std::string usage;
        Handler handler;
    };

    // The built-in commands "debug", "hello" and "help", and the prompt's look.
    CommandDialogue();
    // Handlers refer to the dialogue, so it stays where it was made.
    CommandDialogue(const CommandDialogue&) = delete;
    CommandDialogue& operator=(const CommandDialogue&) = delete;

    // Appends a command. Throws std::invalid_argument (protected text 221 +
    // name) for an empty name or one holding a space, tab, CR, LF or double
    // quote, a minimum above the maximum, an empty handler, or a name already
    // registered; nothing is added then.
    void AddCommand(std::string name, std::uint32_t minArguments, std::uint32_t maxArguments, std::string usage,
                    Handler handler);
    // Exact, case-sensitive.
    bool HasCommand(std::string_view name) const;
    // Runs a line and returns its reply. An exception from a handler passes
    // through.
    std::string Execute(std::string_view line);

    // Feeds the prompt. A submitted line closes the prompt and runs (its reply
    // kept in Reply()); a cancel closes it and empties the reply. The prompt's
    // result is returned unchanged.
    TextEntryResult HandleInput(const UiInput& event);
    // Opens the empty prompt (and empties the reply) unless it is open.
    void OpenPrompt();
    // Closes the prompt, wiping what was typed.
    void ClosePrompt() { prompt_.Close(); }

    // One key event for the dialogue's own bindings. Auto-repeats are ignored.
    // When mayOpen is set, the prompt is closed and the key fired the
    // prompt's binding, opens the prompt and returns true; otherwise false.
    // Throws the input mapper's "Input timestamps must be monotonic".
    bool HandleKey(std::string_view keyName, bool down, bool repeat, std::uint64_t timeMs, bool mayOpen);
    // Releases every held key of the bindings, dropping what they queued.
    void ReleaseKeys(std::uint64_t timeMs);

    const TextEntryDialog& Prompt() const { return prompt_; }
    const std::string& Reply() const { return reply_; }
    bool ShowHitboxes() const { return show_hitboxes_; }
    bool ShowPhysics() const { return show_physics_; }
    const std::vector<Command>& Commands() const { return commands_; }
    InputMapper& Bindings() { return bindings_; }
    const InputMapper& Bindings() const { return bindings_; }

private:
    const Command* Find(std::string_view name) const;
    std::string Debug(const Arguments& arguments);
    std::string Help(const Arguments& arguments) const;

    std::vector<Command> commands_;
    TextEntryDialog prompt_;
    InputMapper bindings_;
    std::string reply_;
    bool show_hitboxes_ = false;
    bool show_physics_ = false;
};

// Loads the keymaps of the folder for the vehicle kind into the dialogue's
// bindings and keeps only the action of the prompt's key; the other bindings
// keep their keys but do nothing. Throws as InputMapper::LoadKeymaps does.
void ReloadKeyBindings(CommandDialogue& dialogue, const std::filesystem::path& dataFolder, int vehicleKind);

}  // namespace quarrix::client::ui
