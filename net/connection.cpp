/*
 * Lifecycle part of Connection. It builds the inner state and transport, lets Connect swap in a
 * fresh Impl while carrying the hooks over, and has Poll run the pump step and turn any exception
 * into the Failed state. It also holds Reset, the failure rule that decides whether a reconnect is
 * possible, the state names, the accessors, and the helpers that wipe byte buffers which may hold
 * a password or ticket.
 */
#include "net/connection.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/secure_wipe.h"
#include "net/connection_impl.h"
#include "net/net_text.h"

namespace quarrix::client::net {
namespace {

// A failure after this login status is never reconnectable, and in EnterHandle its text gets the
// invalid-credentials prefix.
constexpr std::uint32_t kLoginStatusWrongPassword = 6;

// Indexed by the ConnectionState value, so the order must follow the enum from 0 to 9.
constexpr std::array<std::string_view, 10> kStateNames{
    "Disconnected",    "Connecting", "Linking UDP",   "Enter handle", "Enter password",
    "Choose password", "Logging in", "Loading world", "Ready",        "Connection failed",
};

}  // namespace

// Only the first size() bytes are wiped. clear() keeps the capacity, so the same allocation is
// reused.
void WipeBytes(std::vector<std::uint8_t>& bytes) {
    SecureWipe(bytes.data(), bytes.size());
    bytes.clear();
}

void AppendWiping(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> bytes) {
    // Growing by hand lets the old allocation be wiped before it is freed, which a reallocating
    // insert would not do. For example, with capacity 8, size 6 and 5 new bytes, max(16, 11)
    // reserves 16. After the swap, the wiped old storage is freed with grown.
    if (buffer.capacity() - buffer.size() < bytes.size()) {
        std::vector<std::uint8_t> grown;
        grown.reserve(std::max(buffer.capacity() * 2, buffer.size() + bytes.size()));
        grown.assign(buffer.begin(), buffer.end());
        WipeBytes(buffer);
        buffer.swap(grown);
    }
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

Connection::Impl::Impl(TransportFactory transportFactory) : factory(std::move(transportFactory)) {}

Connection::Impl::~Impl() {
    CloseTransport();
    WipeReconnectTicket();
    WipePassword();
    WipeBytes(tcp_send_buffer);
    // Frames taken from the front leave their bytes in the buffer's spare
    // room; one of them may have been a reconnect ticket.
    SecureWipe(tcp_receive_buffer.data(), tcp_receive_buffer.capacity());
}

void Connection::Impl::CloseTransport() {
    if (transport) transport->Close();
}

void Connection::Impl::WipePassword() {
    settings.password.Wipe();
}

void Connection::Impl::WipeReconnectTicket() {
    SecureWipe(reconnect_ticket);
    reconnect_ticket_expiry_ms = 0;
}

// can_reconnect needs a transport failure, no refusal and no wrong-password status. last_error is
// chosen from the state before it becomes Failed.
void Connection::Impl::Fail(const std::string& text, bool transportMark) {
    can_reconnect = transportMark && !refused && login_status != kLoginStatusWrongPassword;
    if (state == ConnectionState::EnterHandle && login_status == kLoginStatusWrongPassword) {
        last_error = "Invalid username or password. " + text;
    } else {
        last_error = text;
    }
    state = ConnectionState::Failed;
    CloseTransport();
    // A failed connection never logs in again; its secrets are of no more use.
    // The reconnect ticket stays: it is what resumes the session.
    WipePassword();
    WipeBytes(tcp_send_buffer);
    // Resets the flush offset along with the emptied buffer, so a later flush does not start past
    // its end.
    tcp_sent_bytes = 0;
}

Connection::Connection(TransportFactory factory) : impl_(std::make_unique<Impl>(std::move(factory))) {
    // Exceptions from the factory leave the constructor.
    impl_->transport = impl_->factory();
}

Connection::~Connection() = default;

void Connection::Connect(const ConnectionSettings& settings, std::uint64_t nowMs) {
    // Reset wipes and closes the old inner state first. A transport-creation failure is only
    // recorded at this point: the carried-over hooks and the new settings are installed first, and
    // invalid settings still throw before the failure is applied.
    Reset();
    auto fresh = std::make_unique<Impl>(impl_->factory);
    std::optional<std::pair<std::string, bool>> startFailure;  // text, transport mark
    try {
        fresh->transport = fresh->factory();
    } catch (const TransportError& error) {
        // Only a TransportError marks the failure as reconnectable.
        startFailure.emplace(error.what(), true);
    } catch (const std::exception& error) {
        startFailure.emplace(error.what(), false);
    }
    fresh->session_mod = impl_->session_mod;
    fresh->incoming_hook = std::move(impl_->incoming_hook);
    fresh->outgoing_hook = std::move(impl_->outgoing_hook);
    fresh->diagnostic_handler = std::move(impl_->diagnostic_handler);
    // The old Impl is destroyed here, and its destructor closes its transport and wipes its
    // buffers.
    impl_ = std::move(fresh);

    Impl& s = *impl_;
    s.settings = settings;
    s.now_ms = nowMs;
    s.start_ms = nowMs;
    s.last_receive_ms = nowMs;
    s.Report(kDiagnosticConnectStarted);
    // The fresh Impl is still Disconnected, so invalid settings throw without entering Failed.
    if (!AreAcceptable(s.settings)) {
        s.WipePassword();
        throw std::invalid_argument(NetMessage(NetText::SettingsInvalid));
    }
    if (startFailure) {
        s.Fail(startFailure->first, startFailure->second);
        return;
    }
    try {
        s.transport->Open(s.settings);
        // Opening only starts the TCP connect; Pump notices its completion through PollConnect.
        s.state = ConnectionState::Connecting;
    } catch (const TransportError& error) {
        s.Fail(error.what(), true);
    } catch (const std::exception& error) {
        s.Fail(error.what(), false);
    }
}

std::vector<Packet> Connection::Poll(std::uint64_t nowMs) {
    Impl& s = *impl_;
    s.now_ms = nowMs;
    try {
        s.Pump();
    } catch (const TransportError& error) {
        // When the connection is already Disconnected or Failed, for example failed by a mod from
        // its hook, the earlier text and reconnect mark stay.
        if (s.Alive()) s.Fail(error.what(), true);
    } catch (const std::exception& error) {
        // A mod that failed the connection and then threw keeps its own text.
        if (s.Alive()) s.Fail(error.what(), false);
    }
    // Hands the queued packets over and leaves an empty queue behind.
    return std::exchange(s.packets, {});
}

// Unlike Connect, Reset keeps the same Impl, so flags and the session key stay until the next
// Connect.
void Connection::Reset() {
    Impl& s = *impl_;
    s.WipeReconnectTicket();
    s.CloseTransport();
    s.state = ConnectionState::Disconnected;
    s.packets.clear();
    s.WipePassword();
    WipeBytes(s.tcp_send_buffer);
    s.tcp_sent_bytes = 0;
}

void Connection::Fail(const std::string& text) {
    // A failure requested by the caller is never reconnectable, and it also drops the queued
    // packets, which Impl::Fail leaves in place.
    impl_->Fail(text, false);
    impl_->packets.clear();
}

ConnectionState Connection::GetState() const {
    return impl_->state;
}

std::string_view Connection::StateName(ConnectionState state) {
    const auto index = static_cast<std::size_t>(state);
    return index < kStateNames.size() ? kStateNames[index] : std::string_view("Unknown");
}

const std::string& Connection::LastError() const {
    return impl_->last_error;
}

const ConnectionSettings& Connection::Settings() const {
    return impl_->settings;
}

bool Connection::IsRefused() const {
    return impl_->refused;
}

bool Connection::CanReconnect() const {
    return impl_->can_reconnect;
}

const std::string& Connection::ReconnectTicket() const {
    return impl_->reconnect_ticket;
}

std::uint64_t Connection::ReconnectTicketExpiry() const {
    return impl_->reconnect_ticket_expiry_ms;
}

const std::string& Connection::SessionKey() const {
    return impl_->session_key;
}

std::string Connection::PeerAddress() const {
    return impl_->transport ? impl_->transport->PeerAddress() : std::string();
}

const server::protocol::Decoder& Connection::GetDecoder() const {
    return impl_->decoder;
}

}  // namespace quarrix::client::net
