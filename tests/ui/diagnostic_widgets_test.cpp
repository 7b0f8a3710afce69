// The network pages as a whole: the "peek" and "keygraph" commands, the feeds
// from the connection, the session and the packet callback, the pages' order
// and input, and the reference picture after a game against the test server.

#include "ui/diagnostic_widgets.h"

#include <gtest/gtest.h>

#include <vector>

#include "renderer/records.h"
#include "tools/ui_canvas_png/network_scene.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = quarrix::server::protocol;
using Pages = std::vector<std::int32_t>;

// Returns the last value of each series, or -1 for a series without samples, so an empty series
// fails against any real value.
std::vector<float> Values(const TimeGraph& graph) {
    std::vector<float> out;
    for (const GraphSeries& series : graph.series) {
        out.push_back(series.samples.empty() ? -1.0f : series.samples.back().value);
    }
    return out;
}

// Fields go in the order kind, time, size, opcode, value; the unused ones default to 0.
net::DiagnosticEvent Event(std::int32_t kind, std::uint64_t time, std::uint64_t size = 0, std::int32_t opcode = 0,
                           float value = 0.0f) {
    return {kind, time, size, opcode, value};
}

// A second Register on the same dialogue throws; each case runs one line and checks both the reply
// and the page list after it.
TEST(DiagnosticWidgetsTest, PeekAndKeygraphCommands) {
    DiagnosticWidgets widgets;
    CommandDialogue dialogue;
    widgets.Register(dialogue);
    EXPECT_THROW(widgets.Register(dialogue), std::invalid_argument);
    struct Case {
        const char* line;
        const char* reply;
        Pages pages;
    };
    // histo appends pages 1 and 2, net appends 0 and the keygraph commands append 3, each removing
    // its pages when toggled off; arguments are case-sensitive, so "NET" gets the "Huh?" reply.
    const Case cases[] = {
        {"peek", "peek: histo, net, keygraph", {}},
        {"peek NET", "Huh? peek: histo, net, keygraph", {}},
        {"peek histo", "peek: net histogram toggled ", {1, 2}},
        {"peek net", "peek: net graph toggled ", {1, 2, 0}},
        {"keygraph", "", {1, 2, 0, 3}},
        {"peek histo", "peek: net histogram toggled ", {0, 3}},
        {"peek keygraph", "peek: toggle keygraph", {0}},
        {"peek histo", "peek: net histogram toggled ", {0, 1, 2}},
        {"peek net", "peek: net graph toggled ", {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialogue.Execute(c.line), c.reply) << c.line;
        EXPECT_EQ(widgets.PageList(), c.pages) << c.line;
    }
    // Data collection, once started, stays on; the shown flags follow the list.
    EXPECT_TRUE(widgets.NetDataEnabled() && widgets.HistogramDataEnabled() && widgets.KeyGraphDataEnabled());
    // The final list {1, 2} leaves only the histograms shown.
    EXPECT_FALSE(widgets.NetPageShown());
    EXPECT_TRUE(widgets.HistogramPagesShown());
    EXPECT_FALSE(widgets.KeyGraphPageShown());
}

// Before any page is toggled, events, samples and updates are all dropped rather than stored.
TEST(DiagnosticWidgetsTest, NothingIsCollectedBeforeTheFirstToggle) {
    DiagnosticWidgets widgets;
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticBytesReceived, 1000, 500));
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticPacketReceived, 1000, 12, 14));
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticRoundTrip, 1000, 0, 0, 40.0f));
    widgets.AddCorrectionSample(1.0f, 1000);
    widgets.Update(1000, 1.0f, 1.0f);
    EXPECT_TRUE(widgets.windows[kBytesReceivedWindow].Entries().empty());
    EXPECT_TRUE(widgets.count_histogram.buckets[14].Entries().empty());
    for (const GraphStack* stack : {&widgets.net_stack, &widgets.key_stack}) {
        for (const TimeGraph& graph : stack->graphs) EXPECT_TRUE(graph.series[0].samples.empty()) << graph.Caption();
    }
}

TEST(DiagnosticWidgetsTest, FeedsMakeTheGraphValues) {
    DiagnosticWidgets widgets;
    // Net is shown and hidden again, histo shown and the key graph toggled, so all three collect
    // data though the net page stays hidden.
    widgets.Peek({"net"});
    widgets.Peek({"net"});  // hidden again: the data keeps coming
    widgets.Peek({"histo"});
    widgets.Toggle(kKeyGraphPage);
    ASSERT_FALSE(widgets.NetPageShown());

    // Bytes received; at 10000 the event of 4999 is 5001 ms old and goes,
    // that of 5000 stays.
    for (const auto& [time, size] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {4999, 1000}, {5000, 400}, {7500, 200}, {9000, 50}, {9600, 100}}) {
        widgets.OnDiagnosticEvent(Event(net::kDiagnosticBytesReceived, time, size));
    }
    // 30 bytes sent at 9900: 60 per second over 0.5 s and 6 over 5 s.
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticBytesSent, 9900, 30));
    // Three controls at 9500 and 9800 all fall in the last 0.5 s: 6 per second, and 0.6 over 5 s.
    for (const std::uint64_t time : {9500, 9800, 9800})
        widgets.OnDiagnosticEvent(Event(net::kDiagnosticControlsSent, time));
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticRoundTrip, 9700, 0, 0, 45.5f));
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticPacketReceived, 9700, 12, 14));
    widgets.AddCorrectionSample(0.75f, 9990);

    // An entity-state message with a new own vehicle, another entity and a
    // new one; anything else is not counted.
    protocol::Update update;
    for (const auto& [id, mask] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 0x1}, {9, 0x0}, {12, 0x21}}) {
        protocol::EntityRecord entity;
        entity.id = id;
        entity.field_mask = mask;
        update.entities.push_back(entity);
    }
    // Opcode 14 with own id 7 at 9950 counts toward the updates graph and the histograms.
    widgets.RecordPacket({14, update}, 7, 9950);
    // An opcode-17 text message adds nothing to the update counts.
    widgets.RecordPacket({17, protocol::ServerText{"hi"}}, 7, 9950);

    // 10000 ms becomes time 10.0 on the graphs, and the two values go to the key graph.
    widgets.Update(10000, 0.5f, 0.25f);
    const auto& graphs = widgets.net_stack.graphs;
    // Over 0.5, 1, 2, 3 and 5 s: 100, 150, 150, 350 and 750 bytes.
    EXPECT_EQ(Values(graphs[kReceivedGraph]), (std::vector<float>{200.0f, 150.0f, 75.0f, 350.0f / 3.0f, 150.0f}));
    EXPECT_EQ(Values(graphs[kSentGraph]), (std::vector<float>{60.0f, 6.0f}));
    EXPECT_EQ(Values(graphs[kControlsGraph]), (std::vector<float>{6.0f, 0.6f}));
    // New 2, own 1, other 2, messages 1, per second over 0.5 s.
    EXPECT_EQ(Values(graphs[kUpdatesGraph]), (std::vector<float>{4.0f, 2.0f, 4.0f, 2.0f}));
    // The round trip is plotted at its own event time, 9700 ms as 9.7, not at the update's time.
    EXPECT_EQ(graphs[kRoundTripGraph].series[0].samples.back(), (GraphSample{9.7f, 45.5f}));
    EXPECT_EQ(graphs[kCorrectionGraph].series[0].samples.back(), (GraphSample{9.99f, 0.75f}));
    EXPECT_EQ(graphs[kReceivedGraph].last_time, 10.0f);
    // The first and third series take Update's two values; the middle one reads 0.
    EXPECT_EQ(Values(widgets.key_stack.graphs[0]), (std::vector<float>{0.5f, 0.0f, 0.25f}));
    // The one 12-byte packet: count 1 and size 12 + 40 = 52.
    EXPECT_EQ(widgets.count_histogram.totals[14], 1.0);
    EXPECT_EQ(widgets.size_histogram.totals[14], 52.0);

    // A connect start empties everything but keeps the pages.
    widgets.HandleInput(
        [] {
            UiInput e;
            e.key_name = "mouse3";
            e.down = true;
            return e;
        }(),
        true);
    widgets.OnDiagnosticEvent(Event(net::kDiagnosticConnectStarted, 20000));
    for (const TimeGraph& graph : graphs) EXPECT_TRUE(graph.series[0].samples.empty()) << graph.Caption();
    EXPECT_TRUE(widgets.key_stack.graphs[0].series[0].samples.empty());
    for (const EventWindow& window : widgets.windows) EXPECT_TRUE(window.Entries().empty());
    EXPECT_EQ(widgets.size_histogram.totals[14], 0.0);
    EXPECT_FALSE(widgets.ModifierHeld());
    // The connect start clears data only: pages 1, 2 and 3 stay in the list and collection stays
    // on.
    EXPECT_EQ(widgets.PageList(), (Pages{1, 2, 3}));
    EXPECT_TRUE(widgets.NetDataEnabled());
}

// Builds a key event at a pointer position; repeat marks an auto-repeat.
UiInput Key(const char* name, bool down, Point at, bool repeat = false) {
    UiInput event;
    event.kind = kUiKey;
    event.key = UiKeyCode(name);
    event.key_name = name;
    event.down = down;
    event.repeat = repeat;
    event.x = at.x;
    event.y = at.y;
    return event;
}

// Builds a pointer move to the given point.
UiInput Move(Point to) {
    UiInput event;
    event.kind = kUiPointer;
    event.x = to.x;
    event.y = to.y;
    return event;
}

TEST(DiagnosticWidgetsTest, PointerAndKeys) {
    DiagnosticWidgets widgets;
    const Point overNet{100, 40};
    // With no page shown even mouse3 is left to the game.
    EXPECT_FALSE(widgets.HandleInput(Key("mouse3", true, overNet), true)) << "no page shown";
    // Net shows two graphs; num_plus over them adds one per press, up to six.
    widgets.Peek({"net"});
    EXPECT_EQ(widgets.PageCount(), 2u);
    EXPECT_TRUE(widgets.HandleInput(Key("num_plus", true, overNet), true));
    EXPECT_EQ(widgets.PageCount(), 3u);
    for (int i = 0; i < 5; ++i) widgets.HandleInput(Key("num_plus", true, overNet), true);
    EXPECT_EQ(widgets.PageCount(), 6u);
    // x 600 lies right of the 550-wide net graphs, so the key is not taken.
    EXPECT_FALSE(widgets.HandleInput(Key("num_plus", true, {600, 40}), true)) << "not over a page";

    EXPECT_FALSE(widgets.HandleInput(Key("p", true, overNet), true)) << "without mouse3 the game gets it";
    EXPECT_FALSE(widgets.HandleInput(Key("p", false, overNet), true));
    // mouse3 over a page is taken and holds the modifier, so later keys, releases and repeats go
    // to the pages.
    EXPECT_TRUE(widgets.HandleInput(Key("mouse3", true, overNet), true));
    EXPECT_TRUE(widgets.HandleInput(Key("p", true, overNet), true));
    EXPECT_TRUE(widgets.net_stack.paused);
    EXPECT_TRUE(widgets.HandleInput(Key("p", false, overNet), true)) << "a release while mouse3 is held";
    EXPECT_TRUE(widgets.HandleInput(Key("x", true, overNet, true), true)) << "a repeat while mouse3 is held";

    // Both histograms over the net graphs: a key goes to the page drawn last.
    widgets.Peek({"histo"});
    EXPECT_FALSE(widgets.ModifierHeld()) << "a toggle releases the modifier";
    EXPECT_EQ(widgets.PageCount(), 8u);
    widgets.HandleInput(Key("mouse3", true, {100, 164}), true);
    // Row 164 is both the count histogram's bottom and the size histogram's top; the size one is
    // drawn last and gets the key, its scale going from 1.0 to 1.5 (150 high).
    EXPECT_TRUE(widgets.HandleInput(Key("page_up", true, {100, 164}), true));  // edge of both: the size histogram
    EXPECT_EQ(widgets.size_histogram.rect, (Rect{0, 164, 550, 314}));
    EXPECT_EQ(widgets.count_histogram.height_scale, 1.0f);
    widgets.HandleInput(Key("page_up", true, {100, 164}), true);
    EXPECT_EQ(widgets.size_histogram.rect.y1 - widgets.size_histogram.rect.y0, 200);
    // With mouse3 still held, i over the count histogram collapses it.
    widgets.HandleInput(Key("i", true, {100, 100}), true);
    EXPECT_TRUE(widgets.count_histogram.collapsed);
    EXPECT_EQ(widgets.count_histogram.rect, (Rect{0, 64, 550, 164})) << "height from the scale, collapsed or not";
    widgets.HandleInput(Key("mouse3", false, {100, 100}), true);
    EXPECT_FALSE(widgets.HandleInput(Key("p", true, {100, 100}), true)) << "a histogram without the modifier";

    // Dragging the count histogram by (20, 30), then the net graphs.
    EXPECT_TRUE(widgets.HandleInput(Key("mouse1", true, {100, 100}), true));
    EXPECT_EQ(widgets.DragTarget(), kCountHistogramPage);
    EXPECT_TRUE(widgets.HandleInput(Move({110, 110}), true));
    EXPECT_TRUE(widgets.HandleInput(Move({120, 130}), true));
    EXPECT_TRUE(widgets.HandleInput(Key("mouse1", false, {120, 130}), true));
    // Both moves add up to (20, 30), shifting the rect from (0, 64, 550, 164).
    EXPECT_EQ(widgets.count_histogram.rect, (Rect{20, 94, 570, 194}));
    EXPECT_FALSE(widgets.HandleInput(Move({130, 140}), true)) << "drag over";
    EXPECT_FALSE(widgets.HandleInput(Key("mouse1", false, {120, 130}), true));

    widgets.HandleInput(Key("mouse1", true, {500, 10}), true);
    EXPECT_EQ(widgets.DragTarget(), kNetGraphsPage);
    widgets.HandleInput(Move({505, 12}), true);
    EXPECT_EQ(widgets.net_stack.origin_x, 5);
    // The drag moves the origin by (5, 2), and the stack is laid out again from there.
    EXPECT_EQ(widgets.net_stack.graphs[0].rect, (Rect{5, 2, 555, 82}));
    // Leaving the game's pointer mode or losing the focus ends the drag.
    widgets.HandleInput(Key("mouse3", true, {505, 12}), true);
    // Passing false, for outside the game's pointer mode, ends the drag and releases the modifier;
    // the move is not taken, but the pointer is still tracked.
    EXPECT_FALSE(widgets.HandleInput(Move({600, 12}), false));
    EXPECT_EQ(widgets.DragTarget(), -1);
    EXPECT_FALSE(widgets.ModifierHeld());
    EXPECT_EQ(widgets.Pointer(), (Point{600, 12}));
    widgets.HandleInput(Key("mouse1", true, {500, 10}), true);
    UiInput lost;
    lost.kind = kUiFocus;
    lost.focused = false;
    EXPECT_FALSE(widgets.HandleInput(lost, true));
    EXPECT_EQ(widgets.DragTarget(), -1);
    widgets.HandleInput(Key("mouse1", true, {500, 10}), true);
    // Close ends the drag but leaves the pages shown.
    widgets.Close();
    EXPECT_EQ(widgets.DragTarget(), -1);
    EXPECT_EQ(widgets.PageCount(), 8u) << "pages stay shown";
}

TEST(DiagnosticWidgetsTest, PagesAreDrawnInListOrder) {
    UiResources resources(test::DemoDataFolder());
    DiagnosticWidgets widgets;
    widgets.Peek({"histo"});
    widgets.Peek({"net"});
    // 31 rounds from 0 to 3000 ms feed packets and bytes, so every page has something to draw.
    for (std::uint64_t t = 0; t <= 3000; t += 100) {
        widgets.OnDiagnosticEvent(Event(net::kDiagnosticPacketReceived, t, t % 700, static_cast<std::int32_t>(t % 30)));
        widgets.OnDiagnosticEvent(Event(net::kDiagnosticBytesReceived, t, t % 700));
        widgets.Update(t, 0.0f, 0.0f);
    }
    // Hashes the RGBA image of a canvas drawn by the given function, so pages compare by one
    // number.
    const auto picture = [&](const auto& draw) {
        Canvas canvas(resources.Palette(), 640, 480, true);
        draw(canvas);
        ge::renderer::ImageLevel image;
        canvas.ToRgba(image, true);
        return test::Fnv1a(image.pixels);
    };
    const Point pointer = widgets.Pointer();
    // List order is count histogram, size histogram, net graphs 0 and 1; page 4 is past the four
    // pages and must draw nothing.
    const std::uint32_t expected[] = {
        picture([&](Canvas& c) { widgets.count_histogram.Draw(c, resources, pointer); }),
        picture([&](Canvas& c) { widgets.size_histogram.Draw(c, resources, pointer); }),
        picture([&](Canvas& c) { widgets.net_stack.graphs[0].Draw(c, resources, pointer); }),
        picture([&](Canvas& c) { widgets.net_stack.graphs[1].Draw(c, resources, pointer); }),
        picture([](Canvas&) {}),
    };
    ASSERT_EQ(widgets.PageCount(), 4u);
    for (std::uint32_t n = 0; n < 5; ++n) {
        EXPECT_EQ(picture([&](Canvas& c) { widgets.DrawPage(n, c, resources); }), expected[n]) << n;
    }
    // Distinct hashes within each pair make a swapped order fail.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[2], expected[3]);
}

TEST(DiagnosticWidgetsTest, ReferencePictureAfterAGameAgainstTheTestServer) {
    UiResources resources(test::DemoDataFolder());
    Canvas canvas(resources.Palette(), 640, 480, false);
    tools::DrawNetworkGraphsScene(canvas, resources);
    ge::renderer::ImageLevel image;
    canvas.ToRgba(image, false);
    // The whole scene is pinned by one hash, so any pixel change on the network pages shows up
    // here.
    EXPECT_EQ(test::Fnv1a(image.pixels), 2486849198u);
}

}  // namespace
}  // namespace quarrix::client::ui
