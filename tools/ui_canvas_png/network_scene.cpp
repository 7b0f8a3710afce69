/*
 * Plays a scripted game between a client Connection and the test game server, which share one
 * in-memory TransportScript. Every received packet and diagnostic event goes to DiagnosticWidgets.
 * PlayScriptedGame first registers the widgets with a CommandDialogue and opens their pages with
 * commands. It then runs kSteps fixed steps of kStepMs and finally replays drags and key presses
 * to arrange the pages. DrawNetworkGraphsScene draws each page on a transparent overlay, cleared
 * between pages, and copies it onto the shaded title picture.
 */
#include "tools/ui_canvas_png/network_scene.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/control_state.h"
#include "net/connection.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"
#include "support/test_game_server.h"
#include "ui/command_dialogue.h"
#include "ui/diagnostic_widgets.h"

namespace quarrix::tools {

namespace ui = client::ui;
namespace protocol = server::protocol;

namespace {

constexpr std::uint32_t kOwnVehicle = 501;
constexpr std::uint64_t kStartMs = 100000;
constexpr std::uint64_t kStepMs = 20;
// 600 steps of 20 ms make 12 000 ms of simulated time, from 100 000 ms to 112 000 ms.
constexpr int kSteps = 600;

protocol::EntityRecord Entity(std::uint32_t id, bool defined, float x) {
    protocol::EntityRecord record;
    record.id = id;
    // Position is always in the mask. The definition bit and its fields are added only when
    // defined is true, so later records for the same id carry position only.
    record.field_mask = protocol::kEntityPosition | (defined ? protocol::kEntityDefinition : 0u);
    if (defined) {
        record.unit_kind = 29;
        record.definition_team = 1;
        record.team = 1;
    }
    // Only x moves, with the phase the caller passes; y and z stay fixed.
    record.position = protocol::QuantizedVector{{x, 0.0f, 10.0f}, {}};
    return record;
}

ui::UiInput Pointer(std::int32_t x, std::int32_t y) {
    ui::UiInput event;
    event.kind = ui::kUiPointer;
    event.x = x;
    event.y = y;
    return event;
}

ui::UiInput Key(std::string name, bool down, std::int32_t x, std::int32_t y) {
    // Starts from Pointer, so the key event also carries the pointer position.
    ui::UiInput event = Pointer(x, y);
    event.kind = ui::kUiKey;
    event.key = ui::UiKeyCode(name);
    event.key_name = std::move(name);
    event.down = down;
    return event;
}

// Drags a page from one pointer position to another with "mouse1".
void Drag(ui::DiagnosticWidgets& widgets, ui::Point from, ui::Point to) {
    // Press at the start point, move, then release at the end point: all three are needed for a
    // drag.
    widgets.HandleInput(Key("mouse1", true, from.x, from.y), true);
    widgets.HandleInput(Pointer(to.x, to.y), true);
    widgets.HandleInput(Key("mouse1", false, to.x, to.y), true);
}

// A key pressed and released with "mouse3" held, over a point.
void ModifiedKey(ui::DiagnosticWidgets& widgets, const std::string& key, ui::Point at) {
    // mouse3 is pressed before the key and released after it, so the key arrives while it is held.
    widgets.HandleInput(Key("mouse3", true, at.x, at.y), true);
    widgets.HandleInput(Key(key, true, at.x, at.y), true);
    widgets.HandleInput(Key(key, false, at.x, at.y), true);
    widgets.HandleInput(Key("mouse3", false, at.x, at.y), true);
}

// Plays the game and leaves the widgets as the picture shows them.
void PlayScriptedGame(ui::DiagnosticWidgets& widgets) {
    ui::CommandDialogue dialogue;
    widgets.Register(dialogue);
    dialogue.Execute("peek net");
    dialogue.Execute("peek histo");
    dialogue.Execute("keygraph");

    // The server's link and the client's transport factory share one script, which joins them in
    // memory.
    auto script = std::make_shared<test::TransportScript>();
    test::TestGameServer server(test::MakeScriptedLink(script));
    client::net::Connection connection(test::MakeScriptedTransportFactory(script));
    connection.SetDiagnosticHandler(
        [&](const client::net::DiagnosticEvent& event) { widgets.OnDiagnosticEvent(event); });

    std::uint64_t now = kStartMs;
    connection.Connect(server.ClientSettings(), now);
    std::uint32_t sequence = 0;
    std::uint32_t nextEntity = 600;
    std::vector<std::uint32_t> seen;
    for (int step = 0; step < kSteps; ++step) {
        for (const client::net::Packet& packet : connection.Poll(now)) {
            // Each NewWorld is acknowledged at once with the connection's current world
            // generation.
            if (packet.Holds<protocol::NewWorld>()) connection.MarkWorldLoaded(connection.WorldGeneration());
            widgets.RecordPacket(packet, static_cast<std::int32_t>(kOwnVehicle), now);
        }
        const bool ready = connection.GetState() == client::net::ConnectionState::Ready;
        const float phase = static_cast<float>(step) * 0.05f;
        client::ControlState controls{};
        // Control 2 follows the sine of the phase with a dead band: +1 above 0.3, -1 below -0.3,
        // else 0. For example, step 10 gives phase 0.5 and a sine of about 0.48, so 1.
        controls[2] = std::sin(phase) > 0.3f ? 1.0f : (std::sin(phase) < -0.3f ? -1.0f : 0.0f);
        if (ready) {
            // Updates every 100 ms, busier every other second; a new entity
            // now and then, and a notice every 1.5 s.
            if (step % 5 == 0) {
                // ++sequence == 1 holds only on the first update, so only that update defines the
                // own vehicle.
                std::vector<protocol::EntityRecord> entities{Entity(kOwnVehicle, ++sequence == 1, phase)};
                // Switches every 50 steps (one second): up to 3 other entities, then up to 8.
                const std::size_t others = (step / 50) % 2 == 0 ? 3 : 8;
                // Every 40 steps (800 ms) a new id, counting up from 600, joins seen. It is sent
                // as i = 0, with its definition, on that update only.
                if (step % 40 == 0) seen.push_back(nextEntity++);
                // Newest ids first, capped by how many have been seen. For example, with seen
                // holding 600 to 603 and others 3, the ids 603, 602 and 601 are sent.
                for (std::size_t i = 0; i < others && i < seen.size(); ++i) {
                    entities.push_back(Entity(seen[seen.size() - 1 - i], i == 0 && step % 40 == 0, phase + i));
                }
                protocol::Update update;
                update.sequence = sequence;
                update.entities = std::move(entities);
                server.SendUpdate(update);
            }
            // Every 75 steps, that is 1.5 s, an ordered text message.
            if (step % 75 == 0) server.SendOrdered(test::WriteServerMessage(protocol::ServerText{"Status check"}));
            connection.SendControls(controls, false);
        }
        // Pumped after this step's sends, at the same time.
        server.Pump(now);
        // A sample that ramps from 0 to 1.45 (0.05 × 29) over every 30 steps.
        widgets.AddCorrectionSample(0.05f * static_cast<float>(step % 30), now);
        // Gets both the intended control 2 and the value last sent on the connection.
        widgets.Update(now, controls[2], connection.LastSentControls()[2]);
        now += kStepMs;
    }

    // Pull the pages apart: the key graph under the net graphs, the
    // histograms below it; guide lines on two graphs.
    Drag(widgets, {300, 40}, {300, 205});
    Drag(widgets, {300, 100}, {300, 286});
    Drag(widgets, {300, 255}, {300, 446});
    ModifiedKey(widgets, "z", {300, 40});
    ModifiedKey(widgets, "a", {300, 120});
    ModifiedKey(widgets, "m", {300, 200});
    // The pointer rests on the size histogram's bars.
    widgets.HandleInput(Pointer(130, 420), true);
}

}  // namespace

void DrawNetworkGraphsScene(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::DiagnosticWidgets widgets;
    PlayScriptedGame(widgets);

    canvas.DrawBitmap(resources.GetBitmap("title_screen"), 0, 0, 0, 1.0f, ui::kBitmapOpaque);
    canvas.ShadeRect({0, 0, 639, 479}, 0.6f);
    ui::Canvas overlay(resources.Palette(), 640, 480, true);
    // The overlay is cleared before each page, so no page shows through the next; each full
    // 640×480 layer is then copied over the picture.
    for (std::uint32_t page = 0; page < widgets.PageCount(); ++page) {
        overlay.Clear(0);
        widgets.DrawPage(page, overlay, resources);
        canvas.LayerCopy(overlay, {0, 0, 639, 479}, {0, 0});
    }
}

}  // namespace quarrix::tools
