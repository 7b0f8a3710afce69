// Map markers: their names and hover text, their glyphs on the tactical map
// and over the 3-D view, and the dialog in which a player renames and
// describes his own markers.
#include <algorithm>
#include <cmath>
#include <string>

#include "ui/tactical_map.h"
#include "ui/widget_colors.h"

namespace quarrix::client::ui {
namespace {

// The title is cut to 20 characters on opening, but typing stops at 19. A 20-character title can
// therefore shrink but not grow, and the comment behaves the same with 256 and 255.
constexpr std::size_t kTitleLimit = 20;     // cut to this on opening
constexpr std::size_t kCommentLimit = 256;
constexpr std::size_t kTitleTyping = 19;    // typing stops at this length
constexpr std::size_t kCommentTyping = 255;
constexpr std::size_t kPieceLength = 25;
constexpr std::uint8_t kMarkerColor = 243;
constexpr std::uint8_t kDialogText = 220;
constexpr std::uint8_t kDialogBack = 204;
constexpr std::uint8_t kFieldText = 72;
constexpr int kDialogRamp = 1;

// Given relative to the dialog's top-left corner. HandleInput tests clicks against them after
// subtracting boxX and boxY, and Draw offsets them by the same amounts.
constexpr Rect kNameBox{4, 18, 163, 31};
constexpr Rect kDescriptionBox{4, 50, 163, 103};
constexpr Rect kOkayButton{4, 110, 41, 123};
constexpr Rect kCancelDialogButton{42, 110, 85, 123};

// All four edges count as inside.
bool Inside(const Rect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
}

Rect Offset(const Rect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.x0 + dx, rect.y0 + dy, rect.x1 + dx, rect.y1 + dy};
}

// The text in pieces of 25 characters (one empty piece for an empty text).
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += kPieceLength) pieces.push_back(text.substr(at, kPieceLength));
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

}  // namespace

std::string_view MarkerKindName(std::int32_t kind) {
    switch (kind) {
        case 0: return "Target";
        case 1: return "Warning";
        case 2: return "Crashpoint";
        case 3: return "Waypoint";
        default: return "";
    }
}

// Example: kind 3, title "A", author "B" and an empty comment give "Waypoint \"A\"\nby B\n\n".
// Crashpoints (kind 2) leave out the author, and an unknown kind starts with an empty name.
std::string MarkerInfoText(const MapMarker& marker) {
    std::string text(MarkerKindName(marker.kind));
    if (!marker.title.empty()) text += " \"" + marker.title + "\"";
    if (marker.kind != 2) text += "\nby " + marker.author;
    text += "\n\n" + marker.comment;
    if (!marker.comment.empty()) text += "\n\n";
    return text;
}

// The signed fields are converted to uint32 by modular conversion, so -1 becomes 0xFFFFFFFF.
server::protocol::MarkerRecord MarkerRecordOf(const MapMarker& marker) {
    server::protocol::MarkerRecord record;
    record.kind = static_cast<std::uint32_t>(marker.kind);
    record.marker_id = static_cast<std::uint32_t>(marker.id);
    record.third_value = static_cast<std::uint32_t>(marker.values[0]);
    record.fourth_value = static_cast<std::uint32_t>(marker.values[1]);
    record.fifth_value = static_cast<std::uint32_t>(marker.values[2]);
    record.team = static_cast<std::uint32_t>(marker.team);
    record.position = {marker.x, marker.y, marker.z};
    record.title = marker.title;
    record.comment = marker.comment;
    record.author = marker.author;
    return record;
}

// Every glyph is built from lines around centre, and sizes are truncated towards zero. Kinds
// outside 0..3 draw nothing.
void DrawMarkerGlyph(Canvas& canvas, std::int32_t kind, Point centre, float halfSize, std::uint8_t color) {
    const std::int32_t cx = centre.x;
    const std::int32_t cy = centre.y;
    const auto line = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        canvas.DrawLine({x0, y0}, {x1, y1}, color);
    };
    const auto whole = [](float value) { return static_cast<std::int32_t>(value); };
    switch (kind) {
        case 0: {  // four corner brackets
            // Example: halfSize 10 gives f = 10 and e = 7. Each corner then gets a 3-pixel stub
            // along the top or bottom and another along the side.
            const std::int32_t f = whole(halfSize);
            const std::int32_t e = whole(halfSize * 0.75f);
            for (const std::int32_t sx : {-1, 1}) {
                for (const std::int32_t sy : {-1, 1}) {
                    line(cx + e * sx, cy + f * sy, cx + f * sx, cy + f * sy);
                    line(cx + f * sx, cy + f * sy, cx + f * sx, cy + e * sy);
                }
            }
            break;
        }
        case 1: {  // an open square with four ticks outwards
            // f is half of halfSize and g is 0.7 of f, so each side stops short of the corners and
            // the square stays open. Ticks run from f out to h. With halfSize 10, f = 5, g = 3 and
            // h = 10.
            const std::int32_t f = whole(halfSize * 0.5f);
            const std::int32_t g = whole(halfSize * 0.5f * 0.7f);
            const std::int32_t h = whole(halfSize);
            for (const std::int32_t l : {-1, 1}) {
                line(cx - g, cy + f * l, cx + g, cy + f * l);
                line(cx + f * l, cy - g, cx + f * l, cy + g);
                line(cx, cy + f * l, cx, cy + h * l);
                line(cx + h * l, cy, cx + f * l, cy);
            }
            break;
        }
        case 2: {  // the slanted edges of an octagon
            const std::int32_t f = whole(halfSize);
            for (const std::int32_t g : {-1, 1}) {
                // f / 2 is integer division: f = 9 puts the ends of the slants at 4.
                for (const std::int32_t l : {-1, 1}) line(cx + (f / 2) * g, cy + f * l, cx + f * g, cy + (f / 2) * l);
            }
            break;
        }
        case 3: {  // the middle halves of a square's sides
            const std::int32_t f = whole(halfSize * 0.5f);
            for (const std::int32_t l : {-1, 1}) {
                // g carries the sign, so each pass draws one horizontal and one vertical side
                // segment of half length f.
                const std::int32_t g = whole(halfSize) * l;
                line(cx - f, cy + g, cx + f, cy + g);
                line(cx + g, cy - f, cx + g, cy + f);
            }
            break;
        }
        default:
            break;
    }
}

// Draws only kinds 0..3 of the snapshot's team whose kind is switched on. Points behind the camera
// (including a NaN depth), non-finite points and points outside [0, width) x [0, bottom) are
// skipped. The clip keeps glyph lines above bottom.
void DrawRadarMarkers(Canvas& canvas, const HudSnapshot& snapshot, std::int32_t bottom) {
    const auto width = static_cast<std::int32_t>(canvas.Width());
    const ClipScope clip(canvas, {0, 0, width - 1, bottom - 1});
    for (const MapMarker& marker : snapshot.markers) {
        if (marker.kind < 0 || marker.kind > 3 || marker.team != static_cast<std::int32_t>(snapshot.team) ||
            !snapshot.markerShown[static_cast<std::size_t>(marker.kind)]) {
            continue;
        }
        const ProjectedPoint at = Camera::Project(Vec3f{marker.x, marker.y, marker.z}, snapshot.camera);
        if (!(at.depth > 0.0f) || !std::isfinite(at.screen_x) || !std::isfinite(at.screen_y)) continue;
        if (at.screen_x < 0.0f || at.screen_x >= static_cast<float>(width) || at.screen_y < 0.0f ||
            at.screen_y >= static_cast<float>(bottom)) {
            continue;
        }
        const float dx = marker.x - snapshot.position[0];
        const float dy = marker.y - snapshot.position[1];
        const float dz = marker.z - snapshot.position[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The size shrinks with distance and is clamped to 8..60 pixels. With focal 400 and
        // distance 1000, 400 * 55 / 1000.8 ≈ 22, giving a half size of about 11.
        const float size =
            std::clamp(static_cast<float>(snapshot.camera.focal) * 55.0f / (distance + 0.8f), 8.0f, 60.0f);
        DrawMarkerGlyph(canvas, marker.kind,
                        {static_cast<std::int32_t>(at.screen_x), static_cast<std::int32_t>(at.screen_y)}, size / 2.0f,
                        kMarkerColor);
    }
}

// --- the dialog ---

void MarkerDialog::Open(const MapMarker& copy, Point pointer, std::int32_t canvasHeight) {
    marker = copy;
    if (marker.title.size() > kTitleLimit) marker.title.resize(kTitleLimit);
    if (marker.comment.size() > kCommentLimit) marker.comment.resize(kCommentLimit);
    // The 168 x 134 box opens 178 left of and 10 above the pointer, and is clamped to the canvas.
    // A pointer at (100, 50) gives (0, 40).
    boxX = std::clamp(pointer.x - 178, 0, 472);
    boxY = std::clamp(pointer.y - 10, 0, std::max(canvasHeight - 134, 0));
    pointerX = pointer.x;
    pointerY = pointer.y;
    focusedField = 0;
    hasFocus = true;
    open = true;
}

// Reset to a default marker so that no edited text outlives the dialog. It does nothing when
// already closed.
void MarkerDialog::Close() {
    if (!open) return;
    marker = MapMarker{};
    open = false;
}

// Returns kNotOpen when closed so the caller can route the event elsewhere. Every non-focus event
// moves the recorded pointer, and all input is swallowed while the window lacks focus.
int MarkerDialog::HandleInput(const UiInput& event) {
    if (!open) return kNotOpen;
    if (event.kind == kUiFocus) {
        hasFocus = event.focused;
        return kHandled;
    }
    pointerX = event.x;
    pointerY = event.y;
    if (!hasFocus) return kHandled;
    std::string& field = focusedField == 0 ? marker.title : marker.comment;
    const std::size_t typingLimit = focusedField == 0 ? kTitleTyping : kCommentTyping;
    if (event.kind == kUiText) {
        bool appended = false;
        for (const char c : event.text) {
            const auto byte = static_cast<unsigned char>(c);
            // Only printable ASCII is kept. Characters past the typing limit are dropped, and
            // kEdited is returned only if at least one was added.
            if (byte < 32 || byte > 126 || field.size() >= typingLimit) continue;
            field.push_back(c);
            appended = true;
        }
        return appended ? kEdited : kHandled;
    }
    if (event.kind != kUiKey || !event.down) return kHandled;
    // Backspace and Delete both remove the last character, and they act on key repeats too, unlike
    // the keys below.
    if (event.key == kUiKeyBackspace || event.key == kUiKeyDelete) {
        if (field.empty()) return kHandled;
        field.pop_back();
        return kEdited;
    }
    if (event.repeat) return kHandled;
    if (event.key == kUiKeyEscape) {
        Close();
        return kClosed;
    }
    if (event.key == kUiKeyTab) {
        focusedField = 1 - focusedField;
        return kHandled;
    }
    // Clicks are tested in box coordinates. Okay returns kSubmitted but leaves the dialog open, so
    // closing it is left to the caller. A click outside every box changes nothing.
    if (event.key == kUiKeyMouse1) {
        const std::int32_t x = pointerX - boxX;
        const std::int32_t y = pointerY - boxY;
        if (Inside(kNameBox, x, y)) {
            focusedField = 0;
        } else if (Inside(kDescriptionBox, x, y)) {
            focusedField = 1;
        } else if (Inside(kOkayButton, x, y)) {
            return kSubmitted;
        } else if (Inside(kCancelDialogButton, x, y)) {
            Close();
            return kClosed;
        }
        return kHandled;
    }
    return kHandled;
}

void MarkerDialog::Draw(Canvas& canvas, UiResources& resources, std::uint64_t timeMs) const {
    if (!open) return;
    const Rect box{boxX, boxY, boxX + 167, boxY + 133};
    canvas.FillRectWithMask(box, kDialogBack, 0);
    canvas.DrawBevelFrame(box, kDialogRamp, false);
    canvas.DrawText(resources, kSmallFont, boxX + 8, boxY + 6, "Marker name:", kDialogText);
    canvas.DrawText(resources, kSmallFont, boxX + 8, boxY + 38, "Description:", kDialogText);

    struct Field {
        const std::string& text;
        Rect box;
        Rect clip;
        std::size_t lines;
    };
    // The name shows 1 line and the description 5. Each field is clipped inside its bevel.
    const Field fields[] = {
        {marker.title, Offset(kNameBox, boxX, boxY), Offset({8, 20, 159, 29}, boxX, boxY), 1},
        {marker.comment, Offset(kDescriptionBox, boxX, boxY), Offset({8, 52, 159, 101}, boxX, boxY), 5},
    };
    for (std::int32_t f = 0; f < 2; ++f) {
        const Field& field = fields[f];
        const bool focused = f == focusedField;
        canvas.FillRect(field.box, RampColor(1, focused ? 0.5 : 0.25));
        canvas.DrawBevelFrame(field.box, kDialogRamp, true);
        const std::vector<std::string> pieces = Pieces(field.text);
        // Shows only the last `lines` pieces of 25 characters, so the end of the text where the
        // caret sits stays visible. A 130-character comment makes 6 pieces and shows pieces 1 to
        // 5.
        const std::size_t first = pieces.size() > field.lines ? pieces.size() - field.lines : 0;
        const ClipScope clip(canvas, field.clip);
        std::int32_t y = field.clip.y0;
        for (std::size_t i = first; i < pieces.size(); ++i, y += 10) {
            canvas.DrawText(resources, kSmallFont, field.clip.x0, y, pieces[i], kFieldText);
        }
        if (focused && hasFocus) {
            // The caret sits after the last piece, at 6 pixels per character, on the last line
            // drawn (y - 10). An empty text has one empty piece, so the caret starts on the first
            // line.
            const std::int32_t x = field.clip.x0 + 6 * static_cast<std::int32_t>(pieces.back().size());
            canvas.FillRect({x, y - 10, x + 4, y - 1}, RampColor(6, PulseBrightness(timeMs)));
        }
    }
    // A button is lit while the pointer recorded by HandleInput is inside it.
    for (const auto& [button, label, textX] :
         {std::tuple{kOkayButton, "Okay!", 8}, std::tuple{kCancelDialogButton, "Cancel", 46}}) {
        const Rect placed = Offset(button, boxX, boxY);
        canvas.FillRect(placed, RampColor(1, Inside(placed, pointerX, pointerY) ? 0.5 : 0.25));
        canvas.DrawBevelFrame(placed, kDialogRamp, false);
        canvas.DrawText(resources, kSmallFont, boxX + textX, boxY + 112, label, kDialogText);
    }
}

}  // namespace quarrix::client::ui
