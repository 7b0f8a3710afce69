#pragma once
// The records of the ordinary server messages, one per message kind, with
// their fields in wire order. Fields the client reads and drops are not kept.
// "16.16" marks a fixed-point field, widths are in bits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarrix::server::protocol {

// Opcode 2: link control of the UDP stream layer.
//   kind 0: value (32)             6 bytes with the opcode
//   kind 1: opcode (8), sequence (16)    5 bytes
//   kind 2: value, opcode, sequence      9 bytes
struct StreamControl {
    std::uint8_t kind = 0;  // 0, 1 or 2
    std::uint32_t value = 0;
    std::uint8_t opcode = 0;
    std::uint16_t sequence = 0;
    bool operator==(const StreamControl&) const = default;
};

struct StreamOpcodeMode {
    std::uint8_t opcode = 0;
    std::uint8_t mode = 0;
    bool operator==(const StreamOpcodeMode&) const = default;
};

// Opcode 3: the server's ordered-stream groups (group names are dropped).
struct StreamTable {
    std::uint32_t first_value = 0;
    std::uint32_t second_value = 0;
    std::vector<std::vector<std::uint32_t>> groups{};  // opcodes of each group
    std::vector<StreamOpcodeMode> modes{};
    bool operator==(const StreamTable&) const = default;
};

// Opcodes 11 and 12. The second value is optional on the wire (0 when absent).
struct PingMessage {
    std::uint32_t first_value = 0;
    std::uint32_t second_value = 0;
    bool operator==(const PingMessage&) const = default;
};

// One entry of opcode 13:
//   kind (prefix_bits of quantiser 12), position flag (1),
//   [kind 39: extra value (32)],
//   position flag or kind 39 ? position (3 codes, quantiser 16) : attached id (32),
//   value flag (1), [value (prefix_bits of quantiser 6)]
struct EntityListEntry {
    std::uint32_t kind = 0;
    std::optional<std::array<float, 3>> position{};
    std::optional<std::uint32_t> attached_id{};
    std::optional<std::uint32_t> extra_value{};
    std::optional<std::uint32_t> value{};
    bool operator==(const EntityListEntry&) const = default;
};

// Opcode 13: entry count (8), then the entries.
struct EntityList {
    std::vector<EntityListEntry> entries{};
    bool operator==(const EntityList&) const = default;
};

// Opcodes 17, 35 and 62: one string each.
struct ServerText {
    std::string text{};
    bool operator==(const ServerText&) const = default;
};
struct ServerLabel {
    std::string text{};
    bool operator==(const ServerLabel&) const = default;
};
struct ServerNotice {
    std::string text{};
    bool operator==(const ServerNotice&) const = default;
};

// Opcode 19, by kind:
//   0: value (32)
//   1: UDP port (16), string count (16, at most 64), the strings
//   2: session key (string)
//   3 and above: nothing more
struct ServerHello {
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    std::uint16_t port = 0;
    std::vector<std::string> strings{};
    std::string session_key{};
    bool operator==(const ServerHello&) const = default;
};

// Opcode 20: value (32), count (8, below 128), the ids (32 each).
struct IdGroup {
    std::uint32_t value = 0;
    std::vector<std::uint32_t> ids{};
    bool operator==(const IdGroup&) const = default;
};

struct RemovedEntity {
    std::uint32_t id = 0;
    std::uint8_t flag = 0;  // not 0: the replay timeline lists this removal
    bool operator==(const RemovedEntity&) const = default;
};

// Opcode 21: sequence (32), count (8), then id (32) and flag byte (8) each.
struct EntitiesRemoved {
    std::uint32_t sequence = 0;
    std::vector<RemovedEntity> entities{};
    bool operator==(const EntitiesRemoved&) const = default;
};

// Opcode 22: map name, grid width (8), grid height (8), world value (16.16).
// The grid must be 1..64 each way; the decoder adopts it for warp flags.
struct NewWorld {
    std::string map_name{};
    std::uint8_t grid_width = 0;
    std::uint8_t grid_height = 0;
    float world_value = 0.0f;
    bool operator==(const NewWorld&) const = default;
};

// Opcode 23: player id (32), flag (8).
struct OwnPlayer {
    std::uint32_t player_id = 0;
    bool flag = false;
    bool operator==(const OwnPlayer&) const = default;
};

// Opcode 26: player id (32), value (32), team (16), ignored (16), name, second
// text, kills (16), deaths (16), ignored (16.16), group id (32). Current kills
// and the ordering values come only with PlayerUpdate and stay 0 here.
struct PlayerInfo {
    std::uint32_t player_id = 0;
    std::uint32_t value = 0;
    std::uint32_t team = 0;
    std::string name{};
    std::string second_text{};
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t current_kills = 0;
    float first_ordering_value = 0.0f;
    float second_ordering_value = 0.0f;
    std::uint32_t group_id = 0;  // a key of the NamedValueList entries
    bool operator==(const PlayerInfo&) const = default;
};

// Opcode 27.
struct PlayerRemoved {
    std::uint32_t player_id = 0;
    bool operator==(const PlayerRemoved&) const = default;
};

// Opcode 28: player id (32), ignored (32), team (16), ignored (16), kills,
// deaths, current kills (16 each), two ordering values (16.16), group id (32).
struct PlayerUpdate {
    std::uint32_t player_id = 0;
    std::uint32_t team = 0;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t current_kills = 0;
    float first_ordering_value = 0.0f;
    float second_ordering_value = 0.0f;
    std::uint32_t group_id = 0;
    bool operator==(const PlayerUpdate&) const = default;
};

// Opcode 29.
struct PlayerDestroyed {
    std::uint32_t player_id = 0;
    bool operator==(const PlayerDestroyed&) const = default;
};

// Opcode 30: the vehicle a player drives.
struct PlayerVehicle {
    std::uint32_t player_id = 0;
    std::uint32_t entity_id = 0;
    bool operator==(const PlayerVehicle&) const = default;
};

// Opcode 31: channel (signed 16), sender (32), recipient kind (signed 16),
// recipient (32), text.
struct ChatMessage {
    static constexpr std::int16_t kChannelPlayer = 5;  // addressed to one player

    std::int16_t channel = 0;
    std::uint32_t sender = 0;  // player id
    std::int16_t recipient_kind = 0;
    std::uint32_t recipient = 0;  // player id when recipient_kind is kChannelPlayer
    std::string text{};
    bool operator==(const ChatMessage&) const = default;
};

// Opcode 34: flag (8), status code (8).
struct LoginStatus {
    bool flag = false;
    std::uint8_t status_code = 0;
    bool operator==(const LoginStatus&) const = default;
};

// Opcode 37: reply code (8), then a text only when 16 bits or more remain.
struct EntryReply {
    std::uint8_t reply_code = 0;
    std::string text{};
    bool operator==(const EntryReply&) const = default;
};

// Opcode 39: object id (32), value (signed 16), text.
struct ObjectText {
    std::uint32_t object_id = 0;
    std::int16_t value = 0;
    std::string text{};
    bool operator==(const ObjectText&) const = default;
};

struct TeamInfoEntry {
    std::uint8_t value = 0;
    std::array<std::string, 5> texts{};
    bool operator==(const TeamInfoEntry&) const = default;
};

// Opcode 40: two team entries, each a byte and five strings.
struct TeamInfo {
    std::array<TeamInfoEntry, 2> teams{};
    bool operator==(const TeamInfo&) const = default;
};

// Opcode 41: player id (32), carrying flag (8), first byte (8), item (8).
struct EntityStatus {
    std::uint32_t player_id = 0;
    bool carrying = false;
    std::uint8_t first_byte = 0;
    std::uint8_t item = 0;
    bool operator==(const EntityStatus&) const = default;
};

// Opcode 42: team index (8), carrier entity id (32), state (32).
struct TeamRecord {
    std::uint8_t team_index = 0;
    std::uint32_t carrier = 0;
    std::uint32_t state = 0;
    bool operator==(const TeamRecord&) const = default;
};

struct BytePair {
    std::int32_t first = 0;  // signed 8 bits on the wire
    std::int32_t second = 0;
    bool operator==(const BytePair&) const = default;
};

// Opcode 44: count (bounded 4096), then the pairs.
struct BytePairList {
    std::vector<BytePair> pairs{};
    bool operator==(const BytePairList&) const = default;
};

struct TimedJob {
    std::uint32_t first_value = 0;
    std::uint32_t second_value = 0;
    bool operator==(const TimedJob&) const = default;
};

// Opcode 45: object id, second value, status (32 each), four jobs, mode (8).
struct TimedObject {
    std::uint32_t object_id = 0;
    std::uint32_t second_value = 0;
    std::uint32_t status = 0;
    std::array<TimedJob, 4> jobs{};
    std::uint8_t mode = 0;
    bool operator==(const TimedObject&) const = default;
};

// Opcode 47: value (32), flag (8), second value (32), countdown (32).
struct MatchState {
    std::uint32_t value = 0;
    bool flag = false;
    std::uint32_t second_value = 0;
    std::uint32_t countdown_ms = 0;
    bool operator==(const MatchState&) const = default;
};

// Opcode 48: three values (32 each), then one byte per cell of the current
// world grid, sent row by row (y outer, x inner). Cells are kept column-major:
// cell (x, y) is at index x * grid height + y.
struct WarpFlags {
    std::array<std::uint32_t, 3> values{};
    std::vector<std::uint32_t> cells{};
    bool operator==(const WarpFlags&) const = default;
};

// Opcode 49: value (32), flag (8).
struct FlagMessage {
    std::uint32_t value = 0;
    bool flag = false;
    bool operator==(const FlagMessage&) const = default;
};

// Opcode 54: document value (32), byte count (bounded 10240), the bytes.
struct DocumentData {
    std::uint32_t document_value = 0;
    std::vector<std::uint8_t> bytes{};
    bool operator==(const DocumentData&) const = default;
};

// Opcode 55: the server refuses this client's version.
struct VersionRejected {
    std::uint32_t first_version = 0;
    std::uint32_t second_version = 0;
    bool operator==(const VersionRejected&) const = default;
};

// Opcode 56: sequence (32), support id (32), docked flag (8).
struct DockStatus {
    std::uint32_t sequence = 0;
    std::uint32_t support_id = 0;
    bool docked = false;
    bool operator==(const DockStatus&) const = default;
};

// A tactical-map marker, as the server sends it (opcode 60) and as the client
// places and edits one. On the wire from the server: kind, marker id, third
// value (32 each), position (3 × 16.16), title, comment, author, fourth and
// fifth values (32 each), team (8).
struct MarkerRecord {
    std::uint32_t kind = 0;
    std::uint32_t marker_id = 0;
    std::uint32_t third_value = 0;
    std::uint32_t fourth_value = 0;
    std::uint32_t fifth_value = 0;
    std::uint32_t team = 0;
    std::array<float, 3> position{};
    std::string title{};
    std::string comment{};
    std::string author{};
    bool operator==(const MarkerRecord&) const = default;
};
using MarkerInfo = MarkerRecord;

// Opcode 61.
struct MarkerRemoved {
    std::uint32_t marker_id = 0;
    bool operator==(const MarkerRemoved&) const = default;
};

// Opcode 65: flag (8), then a text only when the flag is set.
struct SessionEnded {
    bool flag = false;
    std::string text{};
    bool operator==(const SessionEnded&) const = default;
};

// Opcode 78: option value (32), accepted flag (8).
struct ClientOptionReply {
    std::uint32_t option_value = 0;
    bool accepted = false;
    bool operator==(const ClientOptionReply&) const = default;
};

struct NamedValue {
    std::uint32_t id = 0;
    float value = 0.0f;  // 16.16
    std::string first_text{};
    std::string second_text{};
    bool operator==(const NamedValue&) const = default;
};

// Opcode 80: count (bounded 1999), then id (32), value (16.16) and two texts each.
struct NamedValueList {
    std::vector<NamedValue> entries{};
    bool operator==(const NamedValueList&) const = default;
};

// A message the client has no reader for: the bytes after the opcode.
struct RawMessage {
    std::vector<std::uint8_t> bytes{};
    bool operator==(const RawMessage&) const = default;
};

}  // namespace quarrix::server::protocol
