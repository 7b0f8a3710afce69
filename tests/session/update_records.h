#pragma once
// Entity updates as the session tests build them.

#include <cstdint>
#include <utility>
#include <vector>

#include "net/protocol/state_messages.h"

namespace quarrix::test {

inline server::protocol::Update UpdateOf(std::uint32_t sequence, std::vector<server::protocol::EntityRecord> records) {
    server::protocol::Update update;
    update.sequence = sequence;
    update.entities = std::move(records);
    return update;
}

}  // namespace quarrix::test
