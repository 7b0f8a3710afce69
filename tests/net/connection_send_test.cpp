// The send path: control states in full or as the changed fields, the control
// header, id batches, editor uploads, ordered messages, the TCP buffer and
// single datagrams, with their statistics and diagnostic events.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "connection_harness.h"
#include "net/connection.h"
#include "net/protocol/bit_reader.h"
#include "net/protocol/client_encoders.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/server_messages.h"
#include "support/server_message_writer.h"

namespace quarrix::client::net {
namespace {

namespace protocol = server::protocol;
using test::Bytes;
using test::ClientControls;
using test::ConnectionHarness;

// The listed fields of a control message.
std::vector<std::uint32_t> Fields(const ClientControls& controls) {
    // Only the field numbers are kept, in the order the decoded message lists them, so a test can
    // compare which fields went out without comparing their float values.
    std::vector<std::uint32_t> fields;
    for (const auto& [field, value] : controls.fields) fields.push_back(field);
    return fields;
}

// Field numbers 1 to 21 are what a state lists when every field goes out; index 0 of the 22-value
// state is never among them.
std::vector<std::uint32_t> AllFields() {
    std::vector<std::uint32_t> fields(21);
    std::iota(fields.begin(), fields.end(), 1u);
    return fields;
}

// The ids of an opcode-16 datagram, all batches in order.
std::vector<std::uint32_t> IdsOf(const Bytes& datagram, std::uint32_t tag) {
    protocol::BitReader reader(datagram, 1);
    std::vector<std::uint32_t> ids;
    // The layout read here is an 8-bit batch count, then for each batch a 32-bit tag, a 3-bit size
    // and that many 32-bit ids, with all batches joined into one list.
    const std::uint32_t batches = reader.Read(8);
    for (std::uint32_t b = 0; b < batches; ++b) {
        // Every batch must carry the tag that was passed to the send call.
        EXPECT_EQ(reader.Read(32), tag);
        const std::uint32_t size = reader.Read(3);
        for (std::uint32_t i = 0; i < size; ++i) ids.push_back(reader.Read(32));
    }
    return ids;
}

// The frames of a TCP byte stream.
std::vector<Bytes> Frames(const Bytes& stream) {
    std::vector<Bytes> frames;
    // The two-byte big-endian length counts itself, so a 10240-byte message is framed as 10242
    // bytes and its payload is stream[at + 2, at + length). A single trailing byte is left unread.
    for (std::size_t at = 0; at + 2 <= stream.size();) {
        const std::size_t length = std::size_t{stream[at]} << 8 | stream[at + 1];
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at + 2),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

// Returns what() of an Error thrown by the call, or "no error" if nothing is thrown; exceptions of
// other types pass through to the test.
template <typename Error>
std::string ErrorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

class ConnectionSend : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // Each call builds a fresh harness. beforeConnect can install hooks before Connect, and change
    // edits the settings. The diagnostic handler is installed last, so events_ holds no login
    // events.
    void Start(const std::function<void(ConnectionSettings&)>& change = {},
               const std::function<void(Connection&)>& beforeConnect = {}) {
        harness_ = std::make_unique<ConnectionHarness>();
        events_.clear();
        if (beforeConnect) beforeConnect(harness_->connection);
        harness_->Connect(harness_->Settings(change));
        ASSERT_TRUE(harness_->RunToReady()) << harness_->connection.LastError();
        harness_->Step();
        harness_->connection.SetDiagnosticHandler([this](const DiagnosticEvent& event) { events_.push_back(event); });
    }

    ConnectionHarness& H() { return *harness_; }
    Connection& C() { return harness_->connection; }
    // The connection's clock moves to t; the server takes what was sent.
    void At(std::uint64_t t) {
        H().now = t;
        C().Poll(t);
        H().server.Pump(t);
    }
    // Lets the server read what was sent without polling the connection or moving its clock.
    void Pump() { H().server.Pump(H().now); }

    std::unique_ptr<ConnectionHarness> harness_;
    std::vector<DiagnosticEvent> events_;
};

TEST_F(ConnectionSend, ControlStatesGoInFullOrAsTheChangedFields) {
    const std::uint64_t t = H().now;
    ControlState values{};
    values[1] = 0.5f;
    At(t);
    // SendControls returns the last sequence number sent, so an unchanged return value means no
    // datagram went out.
    EXPECT_EQ(C().SendControls(values, false), 1);  // the first of a world is full
    At(t + 30);
    EXPECT_EQ(C().SendControls(values, false), 1) << "nothing changed within 60 ms";
    values[9] = 1.0f;
    values[2] = -0.25f;
    values[0] = 1.0f;  // never compared, never sent
    At(t + 40);
    // Field 0 changed as well but is ignored, so only fields 2 and 9 are listed.
    EXPECT_EQ(C().SendControls(values, false), 2);
    At(t + 100);
    // At t + 100, 60 ms have passed since the datagram at t + 40: every field is listed, but the
    // state is not full.
    EXPECT_EQ(C().SendControls(values, false), 3) << "60 ms without a datagram: all fields";
    At(t + 159);
    EXPECT_EQ(C().SendControls(values, false), 3) << "59 ms since the keep-alive";
    At(t + 250);
    // At t + 159 nothing went out, and t + 250 is 250 ms after the full state at t, so this one is
    // full again.
    EXPECT_EQ(C().SendControls(values, false), 4) << "250 ms since the last full state";
    At(t + 260);
    values[21] = std::nanf("");
    EXPECT_EQ(C().SendControls(values, true), 5) << "forced";
    At(t + 270);
    // At t + 270 the values are the same as the forced send except that field 21 is NaN, and NaN
    // compares unequal to itself, so field 21 alone goes out.
    EXPECT_EQ(C().SendControls(values, false), 6) << "a NaN never equals what was sent";
    Pump();

    const std::vector<ClientControls> sent = H().server.Controls();
    ASSERT_EQ(sent.size(), 6u);
    // Pairs of (full flag, listed fields) in send order; the third entry is the keep-alive, which
    // lists all 21 fields without the full flag.
    const std::vector<std::pair<bool, std::vector<std::uint32_t>>> expected{{true, AllFields()},  {false, {2, 9}},
                                                                            {false, AllFields()}, {true, AllFields()},
                                                                            {true, AllFields()},  {false, {21}}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].full, expected[i].first) << i;
        EXPECT_EQ(Fields(sent[i]), expected[i].second) << i;
        EXPECT_EQ(sent[i].sequence, i + 1) << i;
        EXPECT_FALSE(sent[i].wrapped) << i;
    }
    // Fields are listed by number, so fields[0] is field 2 and fields[1] is field 9.
    EXPECT_EQ(sent[1].fields[1].second, 1.0f);
    // The steering value goes out with some precision loss, so -0.25 is checked to within 0.01.
    EXPECT_NEAR(sent[1].fields[0].second, -0.25f, 0.01f);
    EXPECT_EQ(C().LastSentControls()[0], 1.0f) << "all 22 values are kept";
    EXPECT_EQ(C().LastSentControls()[2], -0.25f);
    EXPECT_TRUE(std::isnan(C().LastSentControls()[21]));
}

TEST_F(ConnectionSend, TheFullStateBoundaryIsTwoHundredFiftyMilliseconds) {
    // Sent at 249 ms the state is only the keep-alive list; at 250 ms it is full.
    const std::uint64_t t = H().now;
    const ControlState values{};
    // The state never changes. At 249 ms the keep-alive goes out because 60 ms have passed; at 250
    // ms the full-state interval measured from 0 has run out.
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{249}, std::uint64_t{250}}) {
        At(t + offset);
        C().SendControls(values, false);
    }
    Pump();
    const std::vector<ClientControls> sent = H().server.Controls();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].full);
    EXPECT_FALSE(sent[1].full) << "249 ms after the last full state";
    EXPECT_EQ(Fields(sent[1]), AllFields());
    EXPECT_TRUE(sent[2].full) << "250 ms after the last full state";
}

TEST_F(ConnectionSend, TheControlHeaderWrapsTheDatagramAndAChangeSendsInFull) {
    ControlState values{};
    std::uint64_t t = H().now;
    // Each send moves the clock 10 ms and changes field 1, so every call sends something, either
    // full or as the changed fields.
    auto send = [&](float steer) {
        values[1] = steer;
        At(t += 10);
        C().SendControls(values, false);
    };
    send(0.1f);  // full: the first
    send(0.2f);  // changed
    C().SetControlHeader(0, 5, true);
    send(0.3f);  // full: new target
    C().SetControlHeader(0, 5, true);
    send(0.4f);  // changed: same header
    // A negative target gives a target word of 0, the same word that (0, 0, false) gives next, so
    // the send after that is only the changed fields.
    C().SetControlHeader(0, -3, true);
    send(0.5f);  // full: the target word is now 0
    C().SetControlHeader(0, 0, false);
    send(0.6f);  // changed: still 0
    events_.clear();
    const NetworkStatistics before = C().Statistics();
    // Own id 42 makes this the only wrapped datagram; target 9 with the flag set gives the word
    // 0x80000009, 9 with the top bit set.
    C().SetControlHeader(42, 9, true);
    send(0.7f);  // full, wrapped
    Pump();

    const std::vector<ClientControls> sent = H().server.Controls();
    ASSERT_EQ(sent.size(), 7u);
    const bool full[] = {true, false, true, false, true, false, true};
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].full, full[i]) << i;
    const ClientControls& wrapped = sent.back();
    EXPECT_TRUE(wrapped.wrapped);
    EXPECT_EQ(wrapped.own_vehicle_id, 42u);
    EXPECT_EQ(wrapped.target_word, 0x80000009u);
    EXPECT_EQ(wrapped.wrapper_sequence, wrapped.sequence);

    const auto datagrams = H().server.ReceivedWith(0xFE);
    ASSERT_EQ(datagrams.size(), 1u);
    const Bytes& datagram = datagrams[0].bytes;
    // The wrapper starts with 0xFE followed by a four-byte tag.
    EXPECT_EQ(Bytes(datagram.begin(), datagram.begin() + 5), (Bytes{0xFE, 'Q', 'X', 'A', '1'}));
    // The wrapped datagram is 17 bytes longer than the last control datagram the server recorded.
    EXPECT_EQ(datagram.size(), 17 + H().server.ReceivedWith(9).back().bytes.size());
    // The wrapper counts as one datagram, and its full wrapped size goes into sent_bytes.
    EXPECT_EQ(C().Statistics().sent_datagrams, before.sent_datagrams + 1);
    EXPECT_EQ(C().Statistics().sent_bytes, before.sent_bytes + datagram.size());
    std::vector<std::int32_t> kinds;
    for (const DiagnosticEvent& event : events_) {
        if (event.kind == kDiagnosticBytesSent || event.kind == kDiagnosticControlsSent) kinds.push_back(event.kind);
    }
    // The bytes-sent event comes before the controls-sent event.
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{kDiagnosticBytesSent, kDiagnosticControlsSent}));
}

TEST_F(ConnectionSend, ANewWorldResetsTheControlMemory) {
    ControlState values{};
    values[3] = 0.75f;
    At(H().now);
    C().SendControls(values, false);
    // Worlds are no longer marked loaded by the harness, so the connection stays in LoadingWorld
    // until the test marks it.
    H().load_worlds = false;
    H().server.SendTcp(test::WriteServerMessage(protocol::NewWorld{"desert", 6, 6, 1.0f}));
    At(H().now + 10);
    ASSERT_EQ(C().GetState(), ConnectionState::LoadingWorld);
    EXPECT_EQ(C().LastSentControls(), ControlState{});
    // The sequence stays at 1: nothing is sent while loading, and the new world does not reset the
    // sequence.
    EXPECT_EQ(C().SendControls(values, false), 1) << "nothing goes out while loading";
    // Marking with the current generation ends loading; the first send afterwards is full because
    // the control memory was cleared.
    C().MarkWorldLoaded(C().WorldGeneration());
    ASSERT_TRUE(H().RunToReady());
    At(H().now);
    EXPECT_EQ(C().SendControls(values, false), 2);
    Pump();
    const std::vector<ClientControls> sent = H().server.Controls();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].full);
}

TEST_F(ConnectionSend, IdBatchesAreSplitToFitTheDatagram) {
    std::vector<std::uint32_t> ids(600);
    std::iota(ids.begin(), ids.end(), 1u);
    for (const std::uint64_t budget : {3072u, 256u}) {
        // Start builds a new harness, so each budget begins with a fresh connection and an empty
        // server log.
        Start([&](ConnectionSettings& s) { s.datagram_budget = budget; });
        // An empty list produces no opcode-16 datagram; at budget 3072 the counts would otherwise
        // begin with 0.
        C().SendIdBatches(77, {});
        C().SendIdBatches(77, ids);
        Pump();
        std::vector<std::size_t> counts;
        std::vector<std::uint32_t> all;
        for (const auto& message : H().server.ReceivedWith(16)) {
            EXPECT_LE(message.bytes.size(), budget);
            const std::vector<std::uint32_t> batch = IdsOf(message.bytes, 77);
            counts.push_back(batch.size());
            all.insert(all.end(), batch.begin(), batch.end());
        }
        EXPECT_EQ(all, ids) << budget;
        if (budget == 3072) {
            // 600 ids at budget 3072 go out as 255 + 255 + 90.
            EXPECT_EQ(counts, (std::vector<std::size_t>{255, 255, 90}));
        } else {
            // As many as fit: one more id would not.
            ASSERT_GE(counts.size(), 2u);
            // The first datagram is packed to the limit: adding the next id makes its encoding
            // larger than 256 bytes.
            const std::vector<std::uint32_t> oneMore(ids.begin(), ids.begin() + counts[0] + 1);
            EXPECT_GT(protocol::EncodeIdBatches(77, oneMore).size(), budget);
        }
    }
}

TEST_F(ConnectionSend, EditorUploadsLeaveInChunksTwoPerPollAtMost) {
    EXPECT_FALSE(C().QueueEditorUpload(""));
    // An empty payload is rejected, and so is one byte over 16777216.
    EXPECT_FALSE(C().QueueEditorUpload(std::string(16777217, 'x')));
    std::string payload(20000, '\0');
    // The bytes vary with their position, so chunks reassembled out of order would not match.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(C().QueueEditorUpload(payload));
    EXPECT_FALSE(C().QueueEditorUpload("another")) << "one upload at a time";

    std::vector<std::vector<std::pair<std::size_t, std::uint8_t>>> perPoll;  // (bytes, last flag) per poll
    for (int poll = 0; poll < 3; ++poll) {
        // Each poll moves the clock 10 ms, and the server pump then drains tcp_sent, so each
        // poll's frames are counted apart from the others.
        C().Poll(H().now += 10);
        std::vector<std::pair<std::size_t, std::uint8_t>> chunks;
        for (const Bytes& frame : Frames(H().transport->tcp_sent)) {
            // An upload chunk is a frame starting 0xFE with 'E' as its fourth byte; it has a
            // 6-byte header, and byte 5 is the last-chunk flag.
            if (frame.size() >= 6 && frame[0] == 0xFE && frame[3] == 'E')
                chunks.emplace_back(frame.size() - 6, frame[5]);
        }
        H().server.Pump(H().now);
        perPoll.push_back(chunks);
    }
    using Chunks = std::vector<std::pair<std::size_t, std::uint8_t>>;
    // 20000 bytes go out as 8000 + 8000 in the first poll and a final 4000 flagged 1 in the
    // second; the third poll sends nothing.
    EXPECT_EQ(perPoll, (std::vector<Chunks>{{{8000, 0}, {8000, 0}}, {{4000, 1}}, {}}));
    EXPECT_EQ(H().server.TakeEditorPayloads(), std::vector<std::string>{payload});
    EXPECT_TRUE(C().QueueEditorUpload("next")) << "the upload is done";

    auto script = std::make_shared<test::TransportScript>();
    // A connection that was never connected refuses uploads.
    Connection idle(test::MakeScriptedTransportFactory(script));
    EXPECT_FALSE(idle.QueueEditorUpload("not in game"));
}

TEST_F(ConnectionSend, OrderedMessagesAreCheckedAndOfferedToTheHook) {
    std::vector<Bytes> offered;
    // The hooks are installed before Connect, and the budget is 256 bytes.
    Start([](ConnectionSettings& s) { s.datagram_budget = 256; },
          [&](Connection& c) {
              c.SetModHooks(false, {}, [&](const std::vector<std::uint8_t>& message) {
                  offered.push_back(message);
                  return message[0] == 37;  // the mod takes team requests over
              });
          });
    // Each rejection is checked against the protected text at index 27.
    EXPECT_EQ(ErrorText<std::invalid_argument>([&] { C().SendReliable(Bytes{33, 1}, true); }), ProtectedTextString(27));
    EXPECT_EQ(ErrorText<std::invalid_argument>([&] { C().SendReliable(Bytes{}, true); }), ProtectedTextString(27));
    Bytes large(253, 0);
    large[0] = 32;
    // At a 256-byte budget, a 253-byte message is too large and the 252-byte one below is
    // accepted.
    EXPECT_EQ(ErrorText<protocol::PacketSizeError>([&] { C().SendReliable(large, false); }), ProtectedTextString(28));
    large.pop_back();
    C().SendReliable(large, false);

    const Bytes chat = protocol::EncodeChat("hello", 0, 0);
    const Bytes team = protocol::EncodeTeamRequest(1);
    C().SendReliable(chat, true);
    C().SendReliable(team, true);   // taken by the hook
    // With the flag false, the team request goes straight out without being offered to the hook.
    C().SendReliable(team, false);  // the mod host's own route: never offered
    EXPECT_EQ(offered, (std::vector<Bytes>{chat, team}));
    EXPECT_EQ(C().Statistics().pending_reliable, 0u) << "counted at the next poll";
    // After five steps the ordered messages have been delivered, so none is counted as pending.
    for (int i = 0; i < 5; ++i) H().Step();
    EXPECT_EQ(C().Statistics().pending_reliable, 0u);

    std::vector<Bytes> delivered;
    for (const auto& message : H().server.Received()) {
        if (message.route == test::ClientRoute::Ordered) delivered.push_back(message.bytes);
    }
    // The ready message of the login came first.
    EXPECT_EQ(delivered, (std::vector<Bytes>{Bytes{51, 0, 0, 0, 1}, large, chat, team}));

    auto script = std::make_shared<test::TransportScript>();
    Connection loading(test::MakeScriptedTransportFactory(script));
    // A connection that was never connected throws std::runtime_error.
    EXPECT_EQ(ErrorText<std::runtime_error>([&] { loading.SendReliable(chat, true); }), ProtectedTextString(26));
}

TEST_F(ConnectionSend, TheTcpBufferHoldsOneMebibyteAtMost) {
    H().transport->tcp_send_limit = 0;  // the stream takes nothing for now
    Bytes big(10240, 0xAB);
    big[0] = 31;
    // 102 frames of 10242 bytes make 1044684 bytes. Another 10242 would pass 1048576 and throws.
    for (int i = 0; i < 102; ++i) C().SendTcp(big);  // 102 frames of 10242 bytes
    EXPECT_EQ(ErrorText<std::runtime_error>([&] { C().SendTcp(big); }), ProtectedTextString(0));
    // 1048576 - 1044684 = 3892 framed bytes, which is 3890 bytes of message.
    Bytes last(1048576 - 102 * 10242 - 2, 0xCD);  // fills the buffer exactly
    last[0] = 31;
    Bytes tooMuch = last;
    tooMuch.push_back(0);
    EXPECT_THROW(C().SendTcp(tooMuch), std::runtime_error);
    C().SendTcp(last);
    C().Poll(H().now += 10);
    // With a send limit of 0 the stream takes nothing, so the whole mebibyte is still buffered.
    EXPECT_TRUE(H().transport->tcp_sent.empty());

    H().transport->tcp_send_limit = 4096;
    const NetworkStatistics before = C().Statistics();
    events_.clear();
    C().Poll(H().now += 10);
    // Once the limit rises to 4096 bytes, the whole mebibyte is written in a single poll and
    // counted in sent_bytes.
    EXPECT_EQ(C().Statistics().sent_bytes, before.sent_bytes + 1048576);
    std::size_t sentEvents = 0;
    for (const DiagnosticEvent& event : events_) {
        if (event.kind != kDiagnosticBytesSent) continue;
        ++sentEvents;
        EXPECT_EQ(event.size, 4096u);
    }
    // Each write of 4096 bytes raises its own event: 1048576 / 4096 = 256.
    EXPECT_EQ(sentEvents, 1048576u / 4096);
    H().server.Pump(H().now);
    const auto frames = H().server.ReceivedWith(31);
    ASSERT_EQ(frames.size(), 103u);
    EXPECT_EQ(frames.back().bytes, last);
}

TEST_F(ConnectionSend, SingleDatagramsAreCheckedAndCounted) {
    Start([](ConnectionSettings& s) { s.datagram_budget = 256; });
    // At a 256-byte budget a 257-byte datagram is too large; empty and 3073-byte datagrams are
    // refused as well.
    EXPECT_EQ(ErrorText<protocol::PacketSizeError>([&] { C().SendUdp(Bytes(257, 1)); }), ProtectedTextString(2));
    EXPECT_THROW(C().SendUdp(Bytes{}), protocol::PacketSizeError);
    EXPECT_THROW(C().SendUdp(Bytes(3073, 1)), protocol::PacketSizeError);

    const NetworkStatistics before = C().Statistics();
    H().transport->udp_would_block = true;
    C().SendUdp(Bytes(256, 1));
    // A datagram that would block leaves the statistics unchanged and raises no event.
    EXPECT_EQ(C().Statistics(), before) << "a datagram that would block is dropped uncounted";
    H().transport->udp_would_block = false;
    C().SendUdp(Bytes(256, 1));
    EXPECT_EQ(C().Statistics().sent_datagrams, before.sent_datagrams + 1);
    EXPECT_EQ(C().Statistics().sent_bytes, before.sent_bytes + 256);
    // The only event is the one for the datagram that went out.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], (DiagnosticEvent{kDiagnosticBytesSent, H().now - 10, 256, 0, 0.0f}));

    auto script = std::make_shared<test::TransportScript>();
    Connection connecting(test::MakeScriptedTransportFactory(script));
    // The connection is still Connecting because nothing drives it to Ready, so both sends throw
    // the protected text at index 1.
    connecting.Connect(ConnectionSettings{}, 0);
    EXPECT_EQ(ErrorText<std::runtime_error>([&] { connecting.SendUdp(Bytes{1}); }), ProtectedTextString(1));
    const std::uint32_t id = 5;
    EXPECT_EQ(ErrorText<std::runtime_error>([&] { connecting.SendIdBatches(1, {&id, 1}); }), ProtectedTextString(1));
}

}  // namespace
}  // namespace quarrix::client::net
