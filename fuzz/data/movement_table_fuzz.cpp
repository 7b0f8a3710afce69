// The movement tables are read from the player's data folder; whatever a
// table holds, it parses or the read fails with a runtime error. Built once
// per reader: QUARRIX_MOVEMENT_TABLE_READER 0 feedback table, 1 authored
// curve, 2 jet values.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "data/movement_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
#if QUARRIX_MOVEMENT_TABLE_READER == 0
        quarrix::physics::FeedbackTable table;
        quarrix::client::ReadFeedbackTable(text, table);
#elif QUARRIX_MOVEMENT_TABLE_READER == 1
        quarrix::physics::Curve curve;
        quarrix::client::ReadMovementCurveText(text, "curve.pcw", curve);
#else
        quarrix::physics::MovementCurves curves;
        quarrix::client::ReadJetMisc(text, curves);
#endif
    } catch (const std::runtime_error&) {
    }
    return 0;
}
