// The receive path: extension controls, editor chunks, malformed datagrams,
// round trips, the session mod's incoming hook and injected packets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "connection_harness.h"
#include "net/connection.h"
#include "net/protocol/server_messages.h"
#include "stream_test_writers.h"
#include "support/server_message_writer.h"

namespace quarrix::client::net {
namespace {

namespace protocol = server::protocol;
using test::Bytes;
using test::ConnectionHarness;
using test::Framed;
using test::Note;
using test::WriteServerMessage;

// Six header bytes, 0xFE and four letters followed by the kind, then the ticket characters with no
// length field, so the control's total size follows from the ticket.
Bytes ReconnectControl(std::uint8_t kind, const std::string& ticket = "") {
    Bytes control{0xFE, 'Q', 'X', 'R', 'C', kind};
    control.insert(control.end(), ticket.begin(), ticket.end());
    return control;
}

// Same 0xFE lead with other letters; last is 0 while more chunks follow and 1 on the final one,
// while 2 fails the connection in EditorChunkFailures.
Bytes EditorChunk(std::uint8_t last, const std::string& bytes) {
    Bytes chunk{0xFE, 'Q', 'X', 'E', '1', last};
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    return chunk;
}

// A reliable record of the ordered stream for the message (opcode first).
Bytes OrderedRecord(std::uint16_t sequence, const Bytes& message) {
    // The length is the whole record: 5 header bytes plus size - 1 body bytes make size + 4; for a
    // 7-byte message that is 11.
    const auto length = static_cast<std::uint16_t>(message.size() + 4);
    Bytes record{message[0], static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence),
                 static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    record.insert(record.end(), message.begin() + 1, message.end());
    return record;
}

// 24 characters after a QT prefix, made of letters, digits, '-' and '_'; the failure cases change
// one of these traits.
const std::string kTicket = "QTabcdefghijklmnopqr-_09";

// Each test starts from a connection already at Ready, with an empty packet list and diagnostics
// collected in events_.
class ConnectionReceive : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // Builds a new harness each time, so a test may call it again to start over with other
    // settings.
    void Start(const std::function<void(ConnectionSettings&)>& change = {}) {
        harness_ = std::make_unique<ConnectionHarness>();
        harness_->Connect(harness_->Settings(change));
        ASSERT_TRUE(harness_->RunToReady());
        harness_->Step();
        // Clearing the list leaves only packets that arrive after login for the test to see.
        harness_->packets.clear();
        // Set after login, so events_ holds no login diagnostics.
        harness_->connection.SetDiagnosticHandler([this](const DiagnosticEvent& event) { events_.push_back(event); });
    }

    ConnectionHarness& H() { return *harness_; }
    // A poll without a server pump: only what the test queued arrives.
    std::vector<Packet> PollOnly() { return harness_->connection.Poll(harness_->now); }
    Connection& C() { return harness_->connection; }

    std::unique_ptr<ConnectionHarness> harness_;
    std::vector<DiagnosticEvent> events_;
};

TEST_F(ConnectionReceive, AReconnectTicketIsStoredAndNotHandedOn) {
    // The expiry is counted from the step that reads the ticket.
    const std::uint64_t arrival = H().now;
    H().server.SendReconnectTicket(kTicket);
    H().Step();
    EXPECT_EQ(C().ReconnectTicket(), kTicket);
    EXPECT_EQ(C().ReconnectTicketExpiry(), arrival + 100000);
    // The ticket control is kept by the connection and never appears as a packet; the state stays
    // Ready.
    EXPECT_EQ(H().CountPackets(0xFE), 0u);
    EXPECT_EQ(C().GetState(), ConnectionState::Ready);

    // A second ticket replaces the first.
    const std::string second = "QT0123456789012345678901";
    H().server.SendReconnectTicket(second);
    H().Step();
    EXPECT_EQ(C().ReconnectTicket(), second);
}

// Each malformed or unexpected reconnect control fails the connection with its text, leaves no
// ticket and forbids a reconnect.
TEST_F(ConnectionReceive, BadReconnectControlsFailTheConnection) {
    struct Case {
        const char* name;
        Bytes control;
        bool tickets;
        std::string text;
    };
    // Dropping the first character gives 23 characters, and that case fails as a bad control
    // rather than a bad ticket, so the length is judged before the prefix; a wrong character or
    // prefix at full length gives the ticket text.
    const Case cases[] = {
        {"ticket with a plus", ReconnectControl(1, "QTabcdefghijklmnopqr+_09"), true, "Invalid reconnect ticket"},
        {"ticket without the prefix", ReconnectControl(1, "XXabcdefghijklmnopqr-_09"), true,
         "Invalid reconnect ticket"},
        {"ticket too short", ReconnectControl(1, kTicket.substr(1)), true, "Invalid reconnect control"},
        {"seven bytes", Bytes{0xFE, 'Q', 'X', 'R', 'C', 2, 0}, true, "Invalid reconnect control"},
        {"unknown kind", ReconnectControl(3), true, "Invalid reconnect control"},
        {"five bytes", Bytes{0xFE, 'Q', 'X', 'R', 'C'}, true, "Invalid reconnect control"},
        {"tickets switched off", ReconnectControl(1, kTicket), false, "Unexpected reconnect control"},
    };
    for (const Case& c : cases) {
        // A fresh harness per case, with tickets on or off.
        Start([&](ConnectionSettings& s) { s.reconnect_tickets = c.tickets; });
        H().server.SendTcp(c.control);
        EXPECT_EQ(H().RunToFailure(), c.text) << c.name;
        EXPECT_FALSE(C().CanReconnect()) << c.name;
        EXPECT_TRUE(C().ReconnectTicket().empty()) << c.name;
    }
}

TEST_F(ConnectionReceive, AReconnectControlInADatagramOnlyDropsTheDatagram) {
    H().server.SendDatagram(ReconnectControl(1, kTicket));
    H().Step();
    EXPECT_EQ(C().GetState(), ConnectionState::Ready);
    // A ticket control that arrives in a datagram is counted as one malformed datagram and
    // ignored, so no ticket is stored and the state stays Ready.
    EXPECT_EQ(C().Statistics().malformed_datagrams, 1u);
    EXPECT_TRUE(C().ReconnectTicket().empty());
}

TEST_F(ConnectionReceive, ARestartNoticeFailsWithAReconnectAndKeepsTheTicket) {
    H().server.SendReconnectTicket(kTicket);
    H().server.SendRestartNotice();
    // A restart notice after a ticket fails the connection but allows a reconnect and keeps the
    // ticket.
    EXPECT_EQ(H().RunToFailure(), "Server is restarting");
    EXPECT_TRUE(C().CanReconnect());
    EXPECT_EQ(C().ReconnectTicket(), kTicket);
}

TEST_F(ConnectionReceive, EditorPayloadsAreReassembledFromChunks) {
    // 12 bytes per chunk: the 30-character text splits into 12, 12 and 6, the three chunks its
    // text speaks of.
    H().server.SendEditorPayload("first payload, in three chunks", 12);
    H().server.SendEditorPayload("second");
    H().Step();
    // TakeEditorMessages hands over the completed payloads in order and empties the queue, as the
    // next line shows.
    EXPECT_EQ(C().TakeEditorMessages(), (std::vector<std::string>{"first payload, in three chunks", "second"}));
    EXPECT_TRUE(C().TakeEditorMessages().empty());
    EXPECT_TRUE(H().packets.empty()) << "chunks are not packets";

    // A chunk with last set to 0 is held until a chunk with 1 arrives; an empty final chunk still
    // completes "half".
    H().server.SendTcp(EditorChunk(0, "half"));
    H().Step();
    EXPECT_TRUE(C().TakeEditorMessages().empty()) << "not complete yet";
    H().server.SendTcp(EditorChunk(1, ""));
    H().Step();
    EXPECT_EQ(C().TakeEditorMessages(), std::vector<std::string>{"half"});
}

TEST_F(ConnectionReceive, EditorChunkFailures) {
    // Four complete payloads left untaken keep the connection Ready; a fifth fails it with
    // protected text 14.
    for (int i = 0; i < 4; ++i) H().server.SendEditorPayload("waiting " + std::to_string(i));
    H().Step();
    EXPECT_EQ(C().GetState(), ConnectionState::Ready) << "four may wait";
    H().server.SendEditorPayload("fifth");
    EXPECT_EQ(H().RunToFailure(), ProtectedTextString(14));

    Start();
    // A last flag of 2 fails the connection with protected text 13.
    H().server.SendTcp(EditorChunk(2, "flag two"));
    EXPECT_EQ(H().RunToFailure(), ProtectedTextString(13));
}

TEST_F(ConnectionReceive, ADatagramThatFailsHalfwayKeepsWhatCameBefore) {
    // Drains anything already waiting so the counters and packets below come from these datagrams
    // alone.
    PollOnly();
    const NetworkStatistics before = C().Statistics();
    // Opcode 31 is ordered in the script's stream table; its record claims more
    // bytes than the datagram holds.
    const Bytes datagram = test::Joined(
        {WriteServerMessage(protocol::StreamControl{0, 5, 0, 0}), Bytes{77}, Bytes{31, 0, 1, 0, 40, 1, 2}});
    // The datagram holds a stream control (opcode 2), the one-byte message 77, then a record for
    // opcode 31 that claims 40 bytes while only 7 are there.
    H().server.SendDatagram(datagram);
    H().server.SendDatagram(Bytes{});
    std::vector<std::uint8_t> opcodes;
    for (const Packet& packet : PollOnly()) opcodes.push_back(packet.opcode);
    EXPECT_EQ(C().GetState(), ConnectionState::Ready);
    // The two messages before the broken record are still delivered and the connection stays
    // Ready.
    EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{2, 77}));
    const NetworkStatistics after = C().Statistics();
    EXPECT_EQ(after.malformed_datagrams, before.malformed_datagrams + 1);
    // Only the non-empty datagram is counted, and its full size goes into the received bytes.
    EXPECT_EQ(after.received_datagrams, before.received_datagrams + 1) << "the empty datagram is not counted";
    EXPECT_EQ(after.received_bytes, before.received_bytes + datagram.size());
}

TEST_F(ConnectionReceive, APingAnswerGivesTheRoundTripUnlessItIsStale) {
    PollOnly();
    events_.clear();
    // The harness connects at now = 100000, so this is the time since the connect in milliseconds.
    const std::uint32_t sinceStart = static_cast<std::uint32_t>(H().now - 100000);
    // A ping answer (opcode 12) carrying the time 37 ms ago gives a 37 ms round trip; the second
    // one, 15000 ms old, gives neither a new rtt nor a round-trip event.
    H().server.SendDatagram(WriteServerMessage(protocol::PingMessage{sinceStart - 37, 0}, 12));
    H().server.SendDatagram(WriteServerMessage(protocol::PingMessage{sinceStart - 15000, 0}, 12));
    PollOnly();
    EXPECT_EQ(C().Statistics().rtt_ms, 37u);
    std::vector<float> roundTrips;
    for (const DiagnosticEvent& event : events_) {
        if (event.kind == kDiagnosticRoundTrip) roundTrips.push_back(event.value);
    }
    EXPECT_EQ(roundTrips, std::vector<float>{37.0f}) << "a round trip of the whole time-out is stale";

    // The server's own ping is answered with its value.
    H().server.SendDatagram(WriteServerMessage(protocol::PingMessage{4242, 0}, 11));
    // Two steps: the first poll reads the server's ping and answers it, the second pump lets the
    // server read the answer.
    H().Step();
    H().Step();
    const auto answers = H().server.ReceivedWith(12);
    ASSERT_FALSE(answers.empty());
    // The server's opcode-11 ping is answered with opcode 12 and the same value: 0x00001092 is
    // 4242.
    EXPECT_EQ(answers.back().bytes, (Bytes{12, 0, 0, 0x10, 0x92, 0, 0, 0, 0}));
}

TEST_F(ConnectionReceive, PacketsComeTcpFirstThenDatagramsInArrivalOrder) {
    // Opcode 35 is unreliable in the script's stream table.
    auto label = [](const std::string& text) { return WriteServerMessage(protocol::ServerLabel{text}); };
    // The TCP and datagram sends alternate, yet a single poll hands over both TCP labels before
    // both datagram labels, each group in its own arrival order.
    H().server.SendDatagram(label("udp 1"));
    H().server.SendTcp(label("tcp 1"));
    H().server.SendDatagram(label("udp 2"));
    H().server.SendTcp(label("tcp 2"));
    std::vector<std::string> texts;
    for (const Packet& packet : PollOnly()) {
        if (const auto* text = std::get_if<protocol::ServerLabel>(&packet.message)) texts.push_back(text->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"tcp 1", "tcp 2", "udp 1", "udp 2"}));
}

TEST_F(ConnectionReceive, AHeldEmptyRecordIsPassedWhenTheGapBeforeItFills) {
    // Opcode 17 is ordered in the script's stream table and nothing was sent on
    // it yet: record 3 and the empty record 2 wait for record 1.
    H().server.SendDatagram(OrderedRecord(3, Note("three")));
    // The marker stands in for record 2 with no message; while record 1 is missing neither it nor
    // record 3 is released.
    H().server.SendDatagram(test::Marker(1, 17, 2));
    for (const Packet& packet : PollOnly()) EXPECT_NE(packet.opcode, 17) << "nothing is released out of order";
    H().server.SendDatagram(OrderedRecord(1, Note("one")));
    H().server.SendDatagram(OrderedRecord(4, Note("four")));
    // Record 1 fills the gap, so records 1 to 4 come out in order and the empty record 2 adds no
    // text.
    std::vector<Packet> packets = PollOnly();
    std::vector<std::string> texts;
    for (const Packet& packet : packets) {
        if (const auto* text = packet.Find<protocol::ServerText>()) texts.push_back(text->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "three", "four"}));
}

TEST_F(ConnectionReceive, AFloodIsHandedOverInBoundedPollsWithNothingLostOrReordered) {
    // One-byte messages cost a whole packet each: 8 reads of three-byte frames
    // (opcode 200, which has no decoder, and a counter), then 4 datagrams of
    // 3072 one-byte messages 77.
    PollOnly();
    // Each frame is 5 bytes, a length of 5 that counts its own two bytes, opcode 200 and a
    // big-endian counter; 3276 frames fill a 16384-byte read (16380 bytes), so eight reads send
    // 26208.
    std::uint16_t framesSent = 0;
    for (int read = 0; read < 8; ++read) {
        Bytes bytes;
        while (bytes.size() + 5 <= 16384) {
            bytes.insert(bytes.end(), {0, 5, 200, static_cast<std::uint8_t>(framesSent >> 8),
                                       static_cast<std::uint8_t>(framesSent & 0xFF)});
            ++framesSent;
        }
        H().transport->PushTcp(bytes);
    }
    // Each datagram byte is one message 77, so four datagrams carry 12288 messages.
    for (int datagram = 0; datagram < 4; ++datagram) H().transport->PushDatagram(Bytes(3072, 77));

    std::uint16_t framesSeen = 0;
    std::size_t oneByteMessages = 0;
    // At most 100 polls, ending early once every frame and every one-byte message has been seen.
    for (int poll = 0; poll < 100 && (framesSeen < framesSent || oneByteMessages < 4 * 3072); ++poll) {
        const std::vector<Packet> packets = PollOnly();
        ASSERT_EQ(C().GetState(), ConnectionState::Ready) << C().LastError();
        // At most the cap, or past it by what one datagram carries.
        EXPECT_LE(packets.size(), Connection::kMaxPacketsPerPoll + 3072) << "poll " << poll;
        // Polls with only frames must keep to the cap; a poll that reached the datagrams may
        // exceed it by one datagram's 3072 messages.
        const bool framesOnly =
            std::none_of(packets.begin(), packets.end(), [](const Packet& p) { return p.opcode == 77; });
        if (framesOnly) {
            EXPECT_LE(packets.size(), Connection::kMaxPacketsPerPoll) << "poll " << poll;
        }
        for (const Packet& packet : packets) {
            if (packet.opcode == 200) {
                EXPECT_EQ(oneByteMessages, 0u) << "the frames came first";
                const Bytes& raw = packet.Get<protocol::RawMessage>().bytes;
                ASSERT_EQ(raw.size(), 2u);
                // The counter is rebuilt from the two payload bytes and must rise by one each
                // time: no frame is lost or moved.
                ASSERT_EQ(raw[0] << 8 | raw[1], framesSeen) << "in stream order";
                ++framesSeen;
            } else if (packet.opcode == 77) {
                ++oneByteMessages;
            }
        }
    }
    EXPECT_EQ(framesSeen, framesSent);
    EXPECT_EQ(oneByteMessages, 4u * 3072u);
    EXPECT_EQ(C().Statistics().malformed_datagrams, 0u);
}

TEST(PacketSize, ASmallMessageCostsLittle) {
    // The large records (settings, quantiser table, physics record, team
    // texts) live out of line; a queued packet stays around a cache line or two.
    EXPECT_LE(sizeof(Packet), 160u);
    // Copies and comparisons see through the holder.
    Packet settings{36, protocol::SessionSettings{}};
    // Designated initialisation leaves every other field at its default.
    settings.message = protocol::SessionSettings{.gravity = 9.5f};
    const Packet copy = settings;
    // Packets compare by the held record, not by the holder.
    EXPECT_EQ(copy, settings);
    EXPECT_EQ(copy.Get<protocol::SessionSettings>().gravity, 9.5f);
    EXPECT_TRUE(copy.Holds<protocol::SessionSettings>());
    EXPECT_EQ(copy.Find<protocol::QuantizerTable>(), nullptr);
    Packet other = copy;
    // Changing the record through the copy's holder must not affect the original, so the two then
    // differ.
    std::get<protocol::OutOfLine<protocol::SessionSettings>>(other.message)->gravity = 1.0f;
    EXPECT_NE(other, copy) << "a copy owns its own record";
}

// A hook that returns true keeps each offered message from reaching the connection, yet receipt
// times still move and reconnect controls are handled first.
TEST(ConnectionReceiveHook, AHookThatTakesEverythingLeavesNoPacketsButTheTimeAdvances) {
    auto script = std::make_shared<test::TransportScript>();
    Connection connection(test::MakeScriptedTransportFactory(script));
    std::vector<std::pair<std::uint32_t, Bytes>> offered;
    connection.SetModHooks(true,
                           [&](std::uint32_t route, const std::vector<std::uint8_t>& bytes) {
                               offered.emplace_back(route, bytes);
                               return true;
                           },
                           {});
    // No harness and no server: the test pushes framed bytes into the scripted transport by hand.
    connection.Connect(ConnectionSettings{}, 0);
    script->PushTcp(Framed(WriteServerMessage(protocol::ServerHello{1, 0, 2628, {}, ""})));
    connection.Poll(5000);
    EXPECT_EQ(connection.MillisecondsSinceReceive(5000), 0u);
    // The hello was taken by the hook, so the connection never leaves Connecting.
    EXPECT_EQ(connection.GetState(), ConnectionState::Connecting) << "the hello was taken by the mod";

    script->PushTcp(Framed(Note("frame")));
    script->PushTcp(Framed(ReconnectControl(1, kTicket)));
    EXPECT_TRUE(connection.Poll(9000).empty());
    // Worked: the last receipt was at 9000, so 500 ms have passed at 9500.
    EXPECT_EQ(connection.MillisecondsSinceReceive(9500), 500u);
    // Only two messages were offered, the hello and the note; the ticket control was stored
    // without reaching the hook.
    EXPECT_EQ(connection.ReconnectTicket(), kTicket) << "reconnect controls never go to the hook";
    ASSERT_EQ(offered.size(), 2u);
    // The hook gets the route and the message without its TCP length field.
    EXPECT_EQ(offered[1], (std::pair<std::uint32_t, Bytes>{kRouteTcpPacket, Note("frame")}));

    // A hook that rejects the bytes fails the connection with its text.
    auto strict = std::make_shared<test::TransportScript>();
    Connection rejecting(test::MakeScriptedTransportFactory(strict));
    // A hook that throws fails the connection, and the exception's text becomes LastError.
    rejecting.SetModHooks(true,
                          [](std::uint32_t, const std::vector<std::uint8_t>&) -> bool {
                              throw std::runtime_error("Session mod rejected incoming packet");
                          },
                          {});
    rejecting.Connect(ConnectionSettings{}, 0);
    strict->PushTcp(Framed(Note("frame")));
    rejecting.Poll(10);
    EXPECT_EQ(rejecting.GetState(), ConnectionState::Failed);
    EXPECT_EQ(rejecting.LastError(), "Session mod rejected incoming packet");
}

TEST(ConnectionReceiveHook, AModThatEndsTheConnectionFromItsHookKeepsItsText) {
    // Runs once with a hook that only calls Fail and once with one that also throws afterwards;
    // both keep the Fail text.
    for (const bool throwsAfter : {false, true}) {
        auto script = std::make_shared<test::TransportScript>();
        Connection connection(test::MakeScriptedTransportFactory(script));
        int offered = 0;
        connection.SetModHooks(true,
                               [&](std::uint32_t, const std::vector<std::uint8_t>&) {
                                   ++offered;
                                   connection.Fail("Relay failed");
                                   if (throwsAfter) throw std::runtime_error("Session mod rejected incoming packet");
                                   return true;
                               },
                               {});
        connection.Connect(ConnectionSettings{}, 0);
        // Two frames in one read and a third in a second read: the hook is offered only the first.
        script->PushTcp(test::Joined({Framed(Note("one")), Framed(Note("two"))}));
        script->PushTcp(Framed(Note("three")));
        EXPECT_TRUE(connection.Poll(10).empty());
        EXPECT_EQ(connection.GetState(), ConnectionState::Failed);
        EXPECT_EQ(connection.LastError(), "Relay failed") << throwsAfter;
        EXPECT_FALSE(connection.CanReconnect());
        EXPECT_EQ(offered, 1) << "nothing more is read once the connection has ended";
        // The second read is still queued: nothing more is taken from the transport once the
        // connection has failed.
        EXPECT_EQ(script->tcp_incoming.size(), 1u);
    }
}

TEST_F(ConnectionReceive, DeliverRawFeedsTheReceivePath) {
    // Route 3 is not a route DeliverRaw accepts, and it throws invalid_argument with protected
    // text 19.
    EXPECT_THROW(
        {
            try {
                C().DeliverRaw(3, Note("x"));
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(error.what(), ProtectedTextString(19));
                throw;
            }
        },
        std::invalid_argument);
    // An empty message is also refused, with protected text 18.
    EXPECT_THROW(
        {
            try {
                C().DeliverRaw(kRouteTcpPacket, Bytes{});
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(error.what(), ProtectedTextString(18));
                throw;
            }
        },
        std::invalid_argument);

    // Route 1: an editor chunk is an ordinary packet there.
    C().DeliverRaw(kRouteTcpPacket, EditorChunk(1, "editor"));
    // Route 2: a datagram through the stream layer: the first ordered record of opcode 17.
    C().DeliverRaw(kRouteDatagram, OrderedRecord(1, Note("ordered")));
    // Route 4: one packet taken out of a datagram.
    C().DeliverRaw(kRouteUnwrappedPacket, Note("unwrapped"));
    // On the TCP packet route the editor chunk is not reassembled; it arrives as a packet with
    // opcode 0xFE.
    EXPECT_TRUE(C().TakeEditorMessages().empty());
    H().Step();
    std::vector<std::uint8_t> opcodes;
    for (const Packet& packet : H().packets) opcodes.push_back(packet.opcode);
    ASSERT_GE(opcodes.size(), 3u);
    // The three injected messages come out first, in the order they were delivered.
    EXPECT_EQ(std::vector<std::uint8_t>(opcodes.begin(), opcodes.begin() + 3),
              (std::vector<std::uint8_t>{0xFE, 17, 17}));
    bool acknowledged = false;
    // The ordered record delivered as a datagram is acknowledged to the server like a received
    // one, with an opcode-2 message naming opcode 17 and sequence 1.
    for (const auto& message : H().server.ReceivedWith(2)) acknowledged |= message.bytes == Bytes{2, 1, 17, 0, 1};
    EXPECT_TRUE(acknowledged);
}

TEST(ConnectionReceiveInjected, MessageSeventySevenConfirmsTheLinkOnlyOutsideTcp) {
    // Message 77 injected on the TCP route leaves the connection linking UDP; on the
    // unwrapped-packet route it confirms the link and login begins.
    for (const std::uint32_t route : {kRouteTcpPacket, kRouteUnwrappedPacket}) {
        auto script = std::make_shared<test::TransportScript>();
        Connection connection(test::MakeScriptedTransportFactory(script));
        connection.Connect(ConnectionSettings{}, 0);
        script->PushTcp(Framed(WriteServerMessage(protocol::ServerHello{1, 0, 2628, {}, ""})));
        connection.Poll(10);
        ASSERT_EQ(connection.GetState(), ConnectionState::LinkingUdp);
        connection.DeliverRaw(route, Bytes{77});
        connection.Poll(20);
        EXPECT_EQ(connection.GetState(),
                  route == kRouteTcpPacket ? ConnectionState::LinkingUdp : ConnectionState::LoggingIn)
            << route;
    }
}

// DecodeOffline decodes a message before Connect without any connection-level reaction; once
// connecting it throws runtime_error with protected text 30.
TEST(ConnectionReceiveOffline, DecodeOfflineOnlyWhileDisconnected) {
    auto script = std::make_shared<test::TransportScript>();
    Connection connection(test::MakeScriptedTransportFactory(script));
    const Packet packet = connection.DecodeOffline(Note("recorded"));
    EXPECT_EQ(packet.Get<protocol::ServerText>().text, "recorded");
    // The decoded-packet count stays 0, so the offline decode leaves the statistics untouched.
    EXPECT_EQ(connection.Statistics().decoded_packets, 0u) << "no connection-level reaction";
    connection.Connect(ConnectionSettings{}, 0);
    try {
        connection.DecodeOffline(Note("live"));
        ADD_FAILURE() << "decoded while connecting";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), ProtectedTextString(30));
    }
}

}  // namespace
}  // namespace quarrix::client::net
