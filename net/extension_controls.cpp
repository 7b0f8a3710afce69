/*
 * Validates a reconnect ticket by its length, prefix and alphabet only; the ticket's content is
 * not read any further.
 */
#include "net/extension_controls.h"

namespace quarrix::client::net {
namespace {

bool IsTicketCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool IsWellFormedReconnectTicket(std::string_view ticket) {
    // Length and prefix are checked first, and the character loop then covers the prefix
    // characters as well.
    if (ticket.size() != kReconnectTicketLength || !ticket.starts_with(kReconnectTicketPrefix)) return false;
    for (const char c : ticket) {
        if (!IsTicketCharacter(c)) return false;
    }
    return true;
}

}  // namespace quarrix::client::net
