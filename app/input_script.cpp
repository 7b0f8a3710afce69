/*
 * Parses an input script file into control inputs. Each line that is neither blank nor a comment
 * is read by a RowCursor as one unsigned time followed by seven floats, then checked, numbered and
 * appended. RowCursor consumes its view from the front, so Time must come first, then the seven
 * Control calls, then OnlyBlanksLeft. Any malformed or out-of-range row throws std::runtime_error,
 * so a caller gets either every row or none.
 */
#include "app/input_script.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/number_text.h"

namespace quarrix::client {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

[[noreturn]] void Fail(const char* message) {
    throw std::runtime_error(message);
}

// Reads values one after another as a text stream would: leading blanks are
// skipped and each value ends where its number ends, so "12.5" is the time 12
// followed by the control 0.5.
class RowCursor {
public:
    explicit RowCursor(std::string_view line) : rest_(line) {}

    std::uint64_t Time() {
        SkipBlanks();
        std::size_t used = 0;
        // A leading '+' is accepted but '-' is not, so "-5" finds no digits and throws.
        if (used < rest_.size() && rest_[used] == '+') ++used;
        const std::size_t digitsStart = used;
        std::uint64_t value = 0;
        while (used < rest_.size() && rest_[used] >= '0' && rest_[used] <= '9') {
            const auto digit = static_cast<std::uint64_t>(rest_[used] - '0');
            // The check keeps value * 10 + digit within 64 bits. Reading "18446744073709551616",
            // the last digit 6 meets value 1844674407370955161, which exceeds (UINT64_MAX - 6) /
            // 10 = 1844674407370955160, so it throws.
            if (value > (UINT64_MAX - digit) / 10) Fail("Invalid input script row");
            value = value * 10 + digit;
            ++used;
        }
        if (used == digitsStart) Fail("Invalid input script row");
        rest_.remove_prefix(used);
        return value;
    }

    float Control() {
        const DoubleParse parse = ParseDoubleC(rest_);
        // Any status other than Ok throws; otherwise the cursor advances by exactly the consumed
        // length.
        if (parse.status != DoubleParse::Status::Ok) Fail("Invalid input script row");
        rest_.remove_prefix(parse.consumed);
        return static_cast<float>(parse.value);
    }

    bool OnlyBlanksLeft() {
        SkipBlanks();
        return rest_.empty();
    }

private:
    void SkipBlanks() {
        while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

bool IsNormalized(float value) {
    return std::isfinite(value) && value >= -1.0f && value <= 1.0f;
}

}  // namespace

std::vector<physics::ControlInput> ReadInputScript(const std::filesystem::path& path) {
    std::vector<physics::ControlInput> rows;
    // An empty path means no script, and nothing is opened.
    if (path.empty()) return rows;
    std::ifstream file(path, std::ios::binary);
    if (!file) Fail("Cannot read input script");

    std::uint64_t previousTime = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::string_view text = line;
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        if (text.empty() || text.front() == '#') continue;

        RowCursor cursor(text);
        physics::ControlInput input;
        input.time = cursor.Time();
        float* const controls[] = {&input.turn, &input.move, &input.strafe, &input.jet,
                                   &input.tilt, &input.roll, &input.jump};
        for (float* control : controls) *control = cursor.Control();
        // A leftover token, a time above 3600000 ms or a time below the previous row's all throw.
        // Equal times pass, so two rows at 1500 are allowed.
        if (!cursor.OnlyBlanksLeft() || input.time > kMaxInputScriptTimeMs || input.time < previousTime) {
            Fail("Input script timestamps must increase within one hour");
        }
        for (const float* control : controls) {
            if (!IsNormalized(*control)) Fail("Input script controls must be finite normalized values");
        }
        if (input.jet < 0.0f || input.jump < 0.0f) Fail("Jet and jump must be nonnegative");
        previousTime = input.time;
        // Sequences start at 1: the first row gets 1, the second 2.
        input.sequence = rows.size() + 1;
        rows.push_back(input);
        // Checked after the push, so 100000 rows pass and the 100001st throws.
        if (rows.size() > kMaxInputScriptRows) Fail("Input script too large");
    }
    // bad() separates a read error from the end of file that ends the loop normally.
    if (file.bad()) Fail("Cannot read input script");
    return rows;
}

}  // namespace quarrix::client
