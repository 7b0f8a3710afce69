#pragma once
// The player's window onto the connection: rolling graphs of the bytes
// received and sent, round trips, control datagram and entity-update rates
// and the prediction's correction distance; a graph of one control value as
// read and as sent; and histograms of the server messages of the last five
// seconds by opcode.
//
// Nothing is shown and no data is kept until the player first toggles a page
// with the command "peek" or "keygraph"; from then on that page's data is
// collected whether the page is shown or not. Each shown page is drawn on its
// own overlay canvas; with the pointer key "mouse3" held the player adjusts
// the page under the pointer with keys, and "mouse1" drags it.
//
// Game thread only: the connection's diagnostic handler, the session's sample
// sink and the packet callback all run inside the frame.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/network_statistics.h"
#include "net/protocol/packet.h"
#include "ui/command_dialogue.h"
#include "ui/diagnostic_graphs.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

// The kinds of page, which are also the entries of the page list.
enum DiagnosticPage : std::int32_t {
    kNetGraphsPage = 0,
    kCountHistogramPage = 1,
    kSizeHistogramPage = 2,
    kKeyGraphPage = 3,
};

// The rolling event windows the net graphs are computed from.
enum DiagnosticWindow : std::size_t {
    kBytesReceivedWindow = 0,
    kBytesSentWindow = 1,
    kControlsSentWindow = 2,
    kNewEntityWindow = 3,     // entity updates carrying the unit's definition
    kOwnVehicleWindow = 4,    // updates of the player's own vehicle
    kOtherEntityWindow = 5,   // updates of every other entity
    kStateMessageWindow = 6,  // entity-state messages
    kDiagnosticWindowCount = 7,
};

// The net graphs, in stack order.
enum NetGraph : std::size_t {
    kReceivedGraph = 0,
    kSentGraph = 1,
    kRoundTripGraph = 2,
    kControlsGraph = 3,
    kUpdatesGraph = 4,
    kCorrectionGraph = 5,
};

class DiagnosticWidgets {
public:
    DiagnosticWidgets();
    // The commands registered with a dialogue refer to this object.
    DiagnosticWidgets(const DiagnosticWidgets&) = delete;
    DiagnosticWidgets& operator=(const DiagnosticWidgets&) = delete;

    // Adds "peek" and "keygraph" to the dialogue; throws as AddCommand does
    // (for instance when called twice).
    void Register(CommandDialogue& dialogue);
    // "peek [net|histo|keygraph]": toggles a page and returns the reply.
    std::string Peek(const CommandDialogue::Arguments& arguments);
    // Page 0 (net graphs), 1 (both histograms) or 3 (key graph): starts its
    // data collection, shows or hides it, and puts it on top when shown.
    // Cancels a drag and releases the modifier. Other values do nothing.
    void Toggle(std::int32_t page);

    // --- feeds ---

    // The connection's diagnostic handler. A connect start empties every
    // graph, window and histogram and cancels pointer interaction.
    void OnDiagnosticEvent(const net::DiagnosticEvent& event);
    // The session's correction distance (metres) at a time in ms.
    void AddCorrectionSample(float distance, std::uint64_t timeMs);
    // Every server message: counts the entity-state messages and their
    // updates.
    void RecordPacket(const net::Packet& packet, std::int32_t ownVehicleId, std::uint64_t timeMs);
    // Once a frame, after the simulation: the frame time, control value 2 as
    // read this frame and as last sent.
    void Update(std::uint64_t nowMs, float rawControl, float sentControl);

    // --- drawing and input ---

    // The number of overlay canvases the shown pages need this frame.
    std::uint32_t PageCount() const;
    // Draws page n (0..PageCount() - 1) of the page list; nothing beyond.
    void DrawPage(std::uint32_t page, Canvas& canvas, UiResources& resources) const;
    // Offered every input event before anything else; returns whether it was
    // consumed. `active` is false while the game loop keeps the pointer for
    // itself.
    bool HandleInput(const UiInput& event, bool active);
    // Cancels a drag and releases the modifier; the pages stay shown.
    void Close();

    bool ModifierHeld() const { return modifier_held_; }
    std::int32_t DragTarget() const { return drag_target_; }
    bool NetDataEnabled() const { return net_data_; }
    bool HistogramDataEnabled() const { return histogram_data_; }
    bool KeyGraphDataEnabled() const { return key_graph_data_; }
    bool NetPageShown() const { return net_page_; }
    bool HistogramPagesShown() const { return histogram_pages_; }
    bool KeyGraphPageShown() const { return key_graph_page_; }
    const std::vector<std::int32_t>& PageList() const { return page_list_; }
    Point Pointer() const { return pointer_; }

    GraphStack net_stack;
    GraphStack key_stack;
    PacketHistogram count_histogram{PacketHistogram::kCount, {0, 64, 550, 164}};
    PacketHistogram size_histogram{PacketHistogram::kSize, {0, 164, 550, 264}};
    std::array<EventWindow, kDiagnosticWindowCount> windows{};

private:
    void CancelPointer();
    // The page of the list entry under the pointer, last entry first; -1 for
    // none.
    std::int32_t PageUnderPointer() const;
    bool HandleKeyEvent(const UiInput& event);

    bool net_data_ = false;
    bool histogram_data_ = false;
    bool key_graph_data_ = false;
    bool net_page_ = false;
    bool histogram_pages_ = false;
    bool key_graph_page_ = false;
    bool modifier_held_ = false;
    Point pointer_{};
    Point drag_anchor_{};
    std::int32_t drag_target_ = -1;
    std::vector<std::int32_t> page_list_;
};

}  // namespace quarrix::client::ui
