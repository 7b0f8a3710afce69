// No copy of the reconnect ticket is left in freed memory by a reconnect, and
// the ticket reaches neither the log nor a diagnostic event.
//
// This program replaces the global operator new and delete: while armed,
// every block the program frees is searched for the ticket's bytes before it
// goes back to the allocator. It is armed only around the session's own
// calls, so the test game server's copies (it reads the login) do not count.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "session_harness.h"

#if defined(__GLIBC__)
#include <malloc.h>
#define QUARRIX_CAN_WATCH_FREES 1
#endif

namespace {

std::atomic<bool> g_armed{false};
char g_secret[64] = {};
std::size_t g_secret_size = 0;
std::atomic<int> g_found{0};

void CheckFreed(void* block) {
#ifdef QUARRIX_CAN_WATCH_FREES
    if (block == nullptr || !g_armed.load(std::memory_order_relaxed) || g_secret_size == 0) return;
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, g_secret, g_secret_size) != nullptr) g_found.fetch_add(1);
#else
    (void)block;
#endif
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    CheckFreed(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    CheckFreed(block);
    std::free(block);
}

namespace quarrix::client {
namespace {

using test::SessionHarness;

// One step with only the session's own work watched.
void WatchedStep(SessionHarness& h) {
    h.server.Pump(h.now);
    h.transport->tcp_sent.reserve(1 << 20);  // the test transport's record must not move while watched
    g_armed = true;
    h.session.Pump(h.now);
    g_armed = false;
    h.now += 10;
}

TEST(ReconnectTicket, NoCopyIsLeftInFreedMemoryAndNoneIsLoggedOrReported) {
#ifndef QUARRIX_CAN_WATCH_FREES
    GTEST_SKIP() << "watching freed blocks needs the C library's block sizes (glibc)";
#else
    SessionHarness h;
    std::vector<std::string> logged;
    h.session.SetNoticeListener([&](const std::string& text) { logged.push_back(text); });
    std::vector<std::string> reported;
    h.session.ConnectionOf().SetDiagnosticHandler([&](const net::DiagnosticEvent& event) {
        reported.push_back(std::to_string(event.kind) + " " + std::to_string(event.size));
    });
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    const std::string ticket = h.server.Script().reconnect_ticket;
    std::memcpy(g_secret, ticket.data(), ticket.size());
    g_secret_size = ticket.size();
    h.server.SendReconnectTicket(ticket);
    h.Step();
    ASSERT_EQ(h.session.ConnectionOf().ReconnectTicket(), ticket);

    h.server.DropClient();
    while (h.session.ConnectionOf().GetState() != net::ConnectionState::Failed) WatchedStep(h);
    h.transport->close_after_incoming = false;  // the old stream's end was seen
    for (int i = 0; i < 400 && h.session.ConnectionOf().GetState() != net::ConnectionState::Ready; ++i) {
        WatchedStep(h);
    }
    ASSERT_EQ(h.session.ConnectionOf().GetState(), net::ConnectionState::Ready) << h.session.ConnectionOf().LastError();
    EXPECT_EQ(h.server.ClientCount(), 2u);
    EXPECT_EQ(h.server.LoginRequests().at(0).password, ticket) << "the attempt logged in with the ticket";
    EXPECT_EQ(g_found.load(), 0) << "blocks freed with the ticket still in them";
    for (const std::string& line : logged) EXPECT_EQ(line.find(ticket), std::string::npos) << line;
    for (const MessageLogEntry& entry : h.session.MessageLog()) EXPECT_EQ(entry.text.find(ticket), std::string::npos);
    EXPECT_FALSE(reported.empty());
    g_secret_size = 0;
#endif
}

}  // namespace
}  // namespace quarrix::client
