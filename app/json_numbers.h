#pragma once
// Numbers in the game run's JSON outputs (the trace, the state dump): written
// with the stream's current floating-point format, except that a value that
// is not finite is written as null, so that the line stays valid JSON.

#include <cmath>
#include <ostream>

namespace quarrix::client {

inline void WriteJsonNumber(std::ostream& out, double value) {
    if (std::isfinite(value)) {
        out << value;
    } else {
        out << "null";
    }
}

// "[x,y,z]" of three values.
template <typename Vector>
void WriteJsonTriple(std::ostream& out, const Vector& v) {
    out << '[';
    WriteJsonNumber(out, v.x);
    out << ',';
    WriteJsonNumber(out, v.y);
    out << ',';
    WriteJsonNumber(out, v.z);
    out << ']';
}

}  // namespace quarrix::client
