#pragma once
// The session script's commands (see app/session_script.h for the file):
//
//   team T                   ask for team T (0..2)
//   spawn auto|POINT UNIT    spawn when possible, or at a spawn point, as UNIT (0, 1, 3)
//   controls T M S J TI R JU set the seven core controls (turn, move, strafe, jet, tilt, roll, jump)
//   fire INDEX VALUE         set a weapon or action control (8..21)
//   chat TEXT                send a chat line ("/bug" opens the bug report)
//   target enemy|player NAME|ID
//   reconnect | disconnect | map | quit | soundcheck | crash
//   pointer X Y              move the pointer to an interface position (640 x 480)
//   mouse DX DY WHEEL        raw pointer motion
//   text TEXT                type into the open text field
//   key NAME DOWN            a key press (DOWN not 0) or release
//   shadows LEVEL | skybox on|off
//   snapshot PATH            a PNG of the next drawn frame
//   view follow|EX EY EZ TX TY TZ
//   report PATH              the state dump, now
//
// Every executed row leaves one line in the trace: {"time":..,"command":..}
// (typed text is never written). A malformed row throws, which ends the run.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrix::client {

struct GameScreen;

void ExecuteScriptCommand(GameScreen& screen, std::string_view command, std::uint64_t nowMs);

// The standard string-to-integer reading of a word (leading blanks and a sign
// allowed, trailing characters ignored), with its own failure texts:
// std::invalid_argument "invalid stoi argument", std::out_of_range "stoi
// argument out of range".
std::int32_t ParseScriptInteger(const std::string& word);
// The same for a float: "invalid stof argument", "stof argument out of range".
float ParseScriptFloat(const std::string& word);

}  // namespace quarrix::client
