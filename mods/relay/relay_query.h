#pragma once
// The built-in relay provider as the mod host sees it: a query function with
// the contract of a mod DLL's QuarrixModQuery, inside the client.

#include <cstdint>

#include "mods/mod_api.h"

namespace quarrix::client {

// Answers 1 for an api other than 3, a null record or one that does not
// declare 152 bytes; otherwise fills the record (the built-in provider's id,
// version "0.1.0", the SDK build id, flags 1 and its callbacks) and answers 0.
std::int32_t BuiltInRelayQuery(std::uint32_t api, ModInfo* info);

}  // namespace quarrix::client
