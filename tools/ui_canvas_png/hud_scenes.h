#pragma once
// Reference pictures of the game screen's HUD pieces, drawn from snapshots
// made in code (no session): the cockpit radar panel at long range over the
// demo map's picture and at short range without one, and both player lists.

#include "data/bitmap.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::tools {

// A picture of the demo map "melee" as the entry screen would give the HUD:
// its land heights in grass, earth and rock, 128 x 128 texels with its mips,
// north up. Throws what reading the land throws.
client::assets::Bitmap MakeDemoMapPicture(client::ui::UiResources& resources);

// The radar and minimap at long range over the map picture: units of every
// kind with a radar symbol, a blinking flak turret target with its rings,
// skypump cells, and a carried energy unit's supply disc.
void DrawRadarLongScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);
// The same at short range without a map picture: a missile launcher target
// with its ring, a hostile mine in its slot, the minimap's window near the
// land's edge.
void DrawRadarShortScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);
// Both teams' rosters on the second of two pages.
void DrawPlayerListScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);
// The own team's carrying list with items, uplink roles and a dead team-mate.
void DrawCarryingListScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);

}  // namespace quarrix::tools
