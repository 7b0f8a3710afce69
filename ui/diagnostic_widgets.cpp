/*
 * Owns the network and control diagnostic pages, made of two graph stacks, a set of event windows
 * and the count and size histograms, and ties them to commands, network diagnostic events, the
 * per-frame update, page drawing and pointer input. OnDiagnosticEvent, AddCorrectionSample and
 * RecordPacket add to the windows and histograms or sample graphs directly; Update turns window
 * rates into graph samples and refreshes histogram totals. Toggle flips a page and keeps
 * page_list_ in the order pages were last shown; PageCount and DrawPage number pages through that
 * list and PageUnderPointer hit-tests it from the end. HandleInput tracks the pointer, drags pages
 * and routes keys to the page under it, with mouse3 as the modifier.
 */
#include "ui/diagnostic_widgets.h"

#include <algorithm>
#include <utility>

namespace quarrix::client::ui {

namespace {

constexpr float kNetWindowSeconds = 20.0f;
constexpr float kKeyWindowSeconds = 10.0f;
constexpr std::uint32_t kNetVisibleAtStart = 2;
constexpr std::string_view kPeekChoices = "peek: histo, net, keygraph";

// One series per colour with empty names; the number of colours fixes how many values each
// AddSample call must carry.
TimeGraph MakeGraph(std::string caption, float window, std::initializer_list<std::uint8_t> colors) {
    std::vector<GraphSeries> series;
    for (const std::uint8_t color : colors) series.push_back({"", color, {}});
    return TimeGraph(std::move(caption), window, std::move(series));
}

// Computed in double before narrowing: 12345 ms gives 12.345 s.
float Seconds(std::uint64_t timeMs) {
    return static_cast<float>(static_cast<double>(timeMs) * 0.001);
}

}  // namespace

DiagnosticWidgets::DiagnosticWidgets() {
    // OnDiagnosticEvent and Update reach these graphs by position, so the push order fixes which
    // graph each index names; colour counts match the value counts fed to them: 5, 2, 1, 2, 4 and
    // 1.
    net_stack.graphs.push_back(MakeGraph("(red 0.5 / orange 1.0 / vio 2.0 / yel 3.0 / blu 5.0) sec bps ave",
                                         kNetWindowSeconds, {193, 218, 179, 245, 140}));
    net_stack.graphs.push_back(
        MakeGraph("OUT bps (red 0.5 sec ave / blue 5.0 sec ave)", kNetWindowSeconds, {193, 140}));
    net_stack.graphs.push_back(MakeGraph("Entry into ave ping", kNetWindowSeconds, {74}));
    net_stack.graphs.push_back(MakeGraph("Update Action Frequency (RED 0.5, BLU 5.0)", kNetWindowSeconds, {193, 140}));
    net_stack.graphs.push_back(MakeGraph("Update Frequency 0.5 sec ave (NEW RED)(PLAYER BLU)(OBJ GREEN)(WHT array)",
                                         kNetWindowSeconds, {194, 139, 72, 1}));
    net_stack.graphs.push_back(MakeGraph("linear error (meters)", kNetWindowSeconds, {167}));
    net_stack.visible_count = kNetVisibleAtStart;
    key_stack.graphs.push_back(MakeGraph("Action [5] (WHT raw)(YEL filter)(GRN sig)", kKeyWindowSeconds, {1, 230, 72}));
    key_stack.visible_count = 1;
    // Lays both stacks out once so their rects match the visible counts before any draw or hit
    // test.
    net_stack.Layout();
    key_stack.Layout();
}

void DiagnosticWidgets::Register(CommandDialogue& dialogue) {
    dialogue.AddCommand("peek", 0, 1, "peek [net|histo|keygraph]",
                        [this](const CommandDialogue::Arguments& arguments) { return Peek(arguments); });
    // The reply is empty.
    dialogue.AddCommand("keygraph", 0, 0, "keygraph", [this](const CommandDialogue::Arguments&) {
        Toggle(kKeyGraphPage);
        return std::string();
    });
}

std::string DiagnosticWidgets::Peek(const CommandDialogue::Arguments& arguments) {
    // With no argument the reply lists the choices.
    if (arguments.empty()) return std::string(kPeekChoices);
    const std::string& which = arguments[0];
    if (which == "net") {
        Toggle(kNetGraphsPage);
        return "peek: net graph toggled ";
    }
    if (which == "histo") {
        // Toggling the count histogram page also shows or hides the size page, as Toggle handles
        // them together.
        Toggle(kCountHistogramPage);
        return "peek: net histogram toggled ";
    }
    if (which == "keygraph") {
        Toggle(kKeyGraphPage);
        return "peek: toggle keygraph";
    }
    return "Huh? " + std::string(kPeekChoices);
}

void DiagnosticWidgets::Toggle(std::int32_t page) {
    bool* enabled = nullptr;
    bool* shown = nullptr;
    switch (page) {
        case kNetGraphsPage:
            enabled = &net_data_;
            shown = &net_page_;
            break;
        case kCountHistogramPage:
            enabled = &histogram_data_;
            shown = &histogram_pages_;
            break;
        case kKeyGraphPage:
            enabled = &key_graph_data_;
            shown = &key_graph_page_;
            break;
        default:
            return;
    }
    *enabled = true;
    *shown = !*shown;
    // Removes the page, and for the histograms both pages, then re-appends it when shown: the page
    // shown last is numbered last by DrawPage and searched first by PageUnderPointer.
    std::erase_if(page_list_, [page](std::int32_t entry) {
        return entry == page || (page == kCountHistogramPage && entry == kSizeHistogramPage);
    });
    if (*shown) {
        page_list_.push_back(page);
        if (page == kCountHistogramPage) page_list_.push_back(kSizeHistogramPage);
    }
    // Ends any drag or held modifier, since the page under the pointer may have gone.
    CancelPointer();
}

// --- feeds ---

void DiagnosticWidgets::OnDiagnosticEvent(const net::DiagnosticEvent& event) {
    // A new connection wipes every graph, window and histogram, whichever pages are enabled.
    if (event.kind == net::kDiagnosticConnectStarted) {
        for (GraphStack* stack : {&net_stack, &key_stack}) {
            for (TimeGraph& graph : stack->graphs) graph.Clear();
        }
        for (EventWindow& window : windows) window.Clear();
        count_histogram.Clear();
        size_histogram.Clear();
        CancelPointer();
        return;
    }
    if (event.kind == net::kDiagnosticPacketReceived && histogram_data_) {
        // Both histograms record every packet; each then applies its own pause.
        count_histogram.Record(event.time_ms, event.opcode, event.size);
        size_histogram.Record(event.time_ms, event.opcode, event.size);
    }
    if (!net_data_) return;
    switch (event.kind) {
        case net::kDiagnosticBytesReceived:
            windows[kBytesReceivedWindow].Add(event.time_ms, static_cast<double>(event.size));
            break;
        case net::kDiagnosticBytesSent:
            windows[kBytesSentWindow].Add(event.time_ms, static_cast<double>(event.size));
            break;
        case net::kDiagnosticControlsSent:
            windows[kControlsSentWindow].Add(event.time_ms, 1.0);
            break;
        case net::kDiagnosticRoundTrip: {
            // Round trips go straight into their graph at the event's own time, not through a
            // window.
            const float value[] = {event.value};
            net_stack.graphs[kRoundTripGraph].AddSample(Seconds(event.time_ms), value);
            break;
        }
        default:
            break;
    }
}

void DiagnosticWidgets::AddCorrectionSample(float distance, std::uint64_t timeMs) {
    if (!net_data_) return;
    const float value[] = {distance};
    net_stack.graphs[kCorrectionGraph].AddSample(Seconds(timeMs), value);
}

void DiagnosticWidgets::RecordPacket(const net::Packet& packet, std::int32_t ownVehicleId, std::uint64_t timeMs) {
    if (!net_data_) return;
    // Only packets carrying an Update count.
    const auto* update = packet.Find<quarrix::server::protocol::Update>();
    if (update == nullptr) return;
    windows[kStateMessageWindow].Add(timeMs, 1.0);
    for (const auto& entity : update->entities) {
        // The unit's definition comes with an entity the client has not seen yet.
        if ((entity.field_mask & quarrix::server::protocol::kEntityDefinition) != 0) {
            windows[kNewEntityWindow].Add(timeMs, 1.0);
        }
        // A negative ownVehicleId matches nothing, so every entity counts as other; with id 7, an
        // update of three entities, one of them 7, adds 1 to own and 2 to other.
        const bool own = ownVehicleId >= 0 && entity.id == static_cast<std::uint32_t>(ownVehicleId);
        windows[own ? kOwnVehicleWindow : kOtherEntityWindow].Add(timeMs, 1.0);
    }
}

void DiagnosticWidgets::Update(std::uint64_t nowMs, float rawControl, float sentControl) {
    const float t = Seconds(nowMs);
    if (key_graph_data_) {
        // The middle series always gets 0.
        const float values[] = {rawControl, 0.0f, sentControl};
        key_stack.graphs[0].AddSample(t, values);
    }
    if (net_data_) {
        // Prunes before summing so old entries leave the windows even when no new events arrive.
        for (EventWindow& window : windows) window.Prune(nowMs);
        const auto rate = [&](DiagnosticWindow window, std::uint64_t spanMs) {
            return windows[window].Rate(nowMs, spanMs);
        };
        // Five spans over one window: 1000 bytes received within the last 500 ms reads 2000 per
        // second on the 0.5 s series.
        const float received[] = {rate(kBytesReceivedWindow, 500), rate(kBytesReceivedWindow, 1000),
                                  rate(kBytesReceivedWindow, 2000), rate(kBytesReceivedWindow, 3000),
                                  rate(kBytesReceivedWindow, 5000)};
        net_stack.graphs[kReceivedGraph].AddSample(t, received);
        const float sent[] = {rate(kBytesSentWindow, 500), rate(kBytesSentWindow, 5000)};
        net_stack.graphs[kSentGraph].AddSample(t, sent);
        const float controls[] = {rate(kControlsSentWindow, 500), rate(kControlsSentWindow, 5000)};
        net_stack.graphs[kControlsGraph].AddSample(t, controls);
        const float updates[] = {rate(kNewEntityWindow, 500), rate(kOwnVehicleWindow, 500),
                                 rate(kOtherEntityWindow, 500), rate(kStateMessageWindow, 500)};
        net_stack.graphs[kUpdatesGraph].AddSample(t, updates);
    }
    if (histogram_data_) {
        count_histogram.Refresh(nowMs);
        size_histogram.Refresh(nowMs);
    }
}

// --- drawing and input ---

std::uint32_t DiagnosticWidgets::PageCount() const {
    std::uint32_t count = 0;
    for (const std::int32_t entry : page_list_) {
        // A stack entry counts as its visible graphs, a histogram entry as one page.
        if (entry == kNetGraphsPage) {
            count += net_stack.visible_count;
        } else if (entry == kKeyGraphPage) {
            count += key_stack.visible_count;
        } else {
            count += 1;
        }
    }
    return count;
}

void DiagnosticWidgets::DrawPage(std::uint32_t page, Canvas& canvas, UiResources& resources) const {
    // Walks the list, subtracting each entry's page count until the index falls inside one; an
    // index past the end draws nothing.
    for (const std::int32_t entry : page_list_) {
        if (entry == kCountHistogramPage || entry == kSizeHistogramPage) {
            if (page == 0) {
                (entry == kCountHistogramPage ? count_histogram : size_histogram).Draw(canvas, resources, pointer_);
                return;
            }
            --page;
            continue;
        }
        const GraphStack& stack = entry == kNetGraphsPage ? net_stack : key_stack;
        if (page < stack.visible_count) {
            // A visible count above the number of graphs leaves the extra pages blank.
            if (page < stack.graphs.size()) stack.graphs[page].Draw(canvas, resources, pointer_);
            return;
        }
        page -= stack.visible_count;
    }
}

void DiagnosticWidgets::Close() {
    CancelPointer();
}

void DiagnosticWidgets::CancelPointer() {
    modifier_held_ = false;
    drag_target_ = -1;
}

std::int32_t DiagnosticWidgets::PageUnderPointer() const {
    // Searches from the last-shown page backward, so overlapping pages resolve to the most
    // recently shown; any entry other than the three named is treated as the key graph stack.
    for (auto entry = page_list_.rbegin(); entry != page_list_.rend(); ++entry) {
        Rect area;
        switch (*entry) {
            case kCountHistogramPage:
                area = count_histogram.rect;
                break;
            case kSizeHistogramPage:
                area = size_histogram.rect;
                break;
            case kNetGraphsPage:
                area = net_stack.Bounds();
                break;
            default:
                area = key_stack.Bounds();
                break;
        }
        if (pointer_.x >= area.x0 && pointer_.x <= area.x1 && pointer_.y >= area.y0 && pointer_.y <= area.y1) {
            return *entry;
        }
    }
    return -1;
}

bool DiagnosticWidgets::HandleInput(const UiInput& event, bool active) {
    // Recorded for every event, including those ignored below, so the pointer read-outs follow it.
    pointer_ = {event.x, event.y};
    if (!active || (event.kind == kUiFocus && !event.focused)) {
        CancelPointer();
        return false;
    }
    if (!net_page_ && !histogram_pages_ && !key_graph_page_) return false;
    if (event.kind == kUiPointer) {
        // Pointer motion is consumed only during a drag.
        if (drag_target_ < 0) return false;
        const std::int32_t dx = pointer_.x - drag_anchor_.x;
        const std::int32_t dy = pointer_.y - drag_anchor_.y;
        if (drag_target_ == kCountHistogramPage || drag_target_ == kSizeHistogramPage) {
            Rect& rect = (drag_target_ == kCountHistogramPage ? count_histogram : size_histogram).rect;
            rect = {rect.x0 + dx, rect.y0 + dy, rect.x1 + dx, rect.y1 + dy};
        } else {
            GraphStack& stack = drag_target_ == kNetGraphsPage ? net_stack : key_stack;
            stack.origin_x += dx;
            stack.origin_y += dy;
            stack.Layout();
        }
        // Re-anchoring after each move makes every event shift the page by only its own motion.
        drag_anchor_ = pointer_;
        return true;
    }
    if (event.kind == kUiKey) return HandleKeyEvent(event);
    return false;
}

bool DiagnosticWidgets::HandleKeyEvent(const UiInput& event) {
    const std::string& key = event.key_name;
    // mouse3 acts as the modifier; both its press and its release are consumed.
    if (key == "mouse3") {
        modifier_held_ = event.down;
        return true;
    }
    // Releasing mouse1 ends a drag and is consumed only if a drag was running.
    if (key == "mouse1" && !event.down) {
        const bool dragging = drag_target_ >= 0;
        drag_target_ = -1;
        return dragging;
    }
    // Repeats and other releases are swallowed only while the modifier is held.
    if (event.repeat || !event.down) return modifier_held_;

    const std::int32_t page = PageUnderPointer();
    if (page < 0) return false;
    // mouse1 starts a drag on the page under the pointer, with or without the modifier.
    if (key == "mouse1") {
        drag_target_ = page;
        drag_anchor_ = pointer_;
        return true;
    }
    if (page == kCountHistogramPage || page == kSizeHistogramPage) {
        if (!modifier_held_) return false;
        PacketHistogram& histogram = page == kCountHistogramPage ? count_histogram : size_histogram;
        if (key == "p") {
            histogram.paused = !histogram.paused;
        } else if (key == "i") {
            histogram.collapsed = !histogram.collapsed;
        } else if (key == "page_up") {
            histogram.height_scale = std::min(histogram.height_scale + 0.5f, 100.0f);
        } else if (key == "page_down") {
            histogram.height_scale = std::max(histogram.height_scale - 0.5f, 1.0f);
        }
        // The height is reset from the scale after every modifier key over a histogram, even one
        // that changed nothing: a scale of 1.5 gives 150 pixels.
        histogram.rect.y1 = histogram.rect.y0 + static_cast<std::int32_t>(histogram.height_scale * 100.0f);
        return true;
    }
    GraphStack& stack = page == kNetGraphsPage ? net_stack : key_stack;
    // The stack takes the count keys without the modifier and all others only with it.
    return stack.HandleKey(key, modifier_held_, pointer_);
}

}  // namespace quarrix::client::ui
