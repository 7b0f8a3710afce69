// The document pages: statistics documents from the server and their
// requests, the team resources summed from the entity table, and the units
// briefing page's input, links and scrolling.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "lobby/lobby_pages.h"
#include "lobby/lobby_test_support.h"
#include "lobby/team_resources.h"
#include "net/protocol/packet.h"
#include "session/entity.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;
using namespace std::string_literals;
using test::Button;
using test::Key;
using test::Wheel;

protocol::Packet Document(std::string_view bytes, std::uint32_t kind = kStatsDocumentKind) {
    return {54, protocol::DocumentData{kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
}

class LobbyDocumentsTest : public ::testing::Test {
protected:
    LobbyDocumentsTest() : pages_(test::DemoResources(), {}, {}) {}

    bool Send(const UiInput& event) { return pages_.HandleInput(event, 5000); }
    bool Click(std::int32_t x, std::int32_t y) { return Send(Button(true, x, y)); }

    LobbyPages pages_;
};

TEST_F(LobbyDocumentsTest, StatisticsDocumentsFromTheServer) {
    pages_.OpenPage(kYourStatisticsPage, "Ann", 100);
    EXPECT_EQ(pages_.page, kYourStatisticsPage);
    EXPECT_EQ(pages_.statsStatus, ProtectedTextString(131));
    EXPECT_EQ(pages_.statsRequestTime, 100u);
    EXPECT_EQ(pages_.TakeStatsRequest(), (StatsRequest{"Ann", true}));

    // Another kind, an invalid document: the status says so, nothing is stored.
    pages_.ApplyServerMessage(Document("$NAME\0Ann\0"s, 2), 150);
    EXPECT_EQ(pages_.statsStatusTime, 100u);
    pages_.ApplyServerMessage(Document("$NAME\0\0"s), 200);
    EXPECT_EQ(pages_.statsStatus, ProtectedTextString(132));
    EXPECT_EQ(pages_.statsStatusTime, 200u);
    EXPECT_EQ(pages_.statsRequestTime, 0u);
    EXPECT_TRUE(pages_.statsDocuments.empty());

    pages_.RequestStats(300);
    pages_.ApplyServerMessage(Document("$NAME\0Bob\0$TYPE\0Overall\0"s), 310);  // another's: stored only
    EXPECT_EQ(pages_.statsStatus, ProtectedTextString(131));
    pages_.ApplyServerMessage(Document("K\0"
                                       "1\0$NAME\0Ann\0$NAME\0Bob\0"s),
                              320);  // no type: Current
    EXPECT_EQ(pages_.statsStatus, ProtectedTextString(133));
    EXPECT_EQ(pages_.statsRequestTime, 0u);
    pages_.ApplyServerMessage(Document("K\0"
                                       "2\0$NAME\0Ann\0$TYPE\0\0"s),
                              330);  // empty type: Current, replacing
    pages_.ApplyServerMessage(Document("$NAME\0Ann\0$TYPE\0"s + ProtectedTextString(127) + "\0"s), 340);
    ASSERT_EQ(pages_.statsDocuments.size(), 3u);
    EXPECT_EQ(pages_.statsDocuments.at({"Ann", true}).pairs[0].second, "2");
    EXPECT_TRUE(pages_.statsDocuments.contains({"Ann", false}));
    EXPECT_TRUE(pages_.statsDocuments.contains({"Bob", false}));

    // A new world drops the Current documents and the request in flight.
    pages_.RequestStats(400);
    pages_.ApplyServerMessage({22, protocol::NewWorld{}}, 410);
    EXPECT_EQ(pages_.statsDocuments.size(), 2u);
    EXPECT_FALSE(pages_.statsDocuments.contains({"Ann", true}));
    EXPECT_EQ(pages_.statsStatus, "");
    EXPECT_EQ(pages_.statsRequestTime, 0u);
    EXPECT_EQ(pages_.TakeStatsRequest(), std::nullopt);
    pages_.ApplyServerMessage({31, protocol::ChatMessage{}}, 420);  // anything else: ignored
    EXPECT_EQ(pages_.statsDocuments.size(), 2u);
}

TEST_F(LobbyDocumentsTest, StatusTypesItselfOutAndTimesOut) {
    Canvas canvas(test::DemoResources().Palette(), 640, 480, false);
    pages_.page = kYourStatisticsPage;
    pages_.statsStatus = "ABC";
    pages_.statsStatusTime = 1000;
    pages_.Draw(canvas, nullptr, 1060);
    // A character's cell holds its glyph in one colour, or nothing.
    const auto cellColor = [&](std::int32_t column) {
        for (std::int32_t y = 410; y < 420; ++y) {
            for (std::int32_t x = 382 + 6 * column; x < 388 + 6 * column; ++x) {
                if (canvas.PixelAt(x, y) != 0) return static_cast<int>(canvas.PixelAt(x, y));
            }
        }
        return -1;
    };
    EXPECT_EQ(cellColor(0), RampColor(6, 0.175));
    EXPECT_EQ(cellColor(1), RampColor(6, 0.05));
    EXPECT_EQ(cellColor(2), -1);
    pages_.Draw(canvas, nullptr, 1000 + 75 + 700);
    EXPECT_EQ(cellColor(2), RampColor(6, 0.8));

    // A request unanswered after more than 10000 ms gives up and starts typing again.
    pages_.RequestStats(2000);
    pages_.Draw(canvas, nullptr, 12000);
    EXPECT_EQ(pages_.statsStatus, ProtectedTextString(131));
    pages_.Draw(canvas, nullptr, 12001);
    EXPECT_EQ(pages_.statsStatus, ProtectedTextString(132));
    EXPECT_EQ(pages_.statsRequestTime, 0u);
    EXPECT_EQ(pages_.statsStatusTime, 12001u);
    EXPECT_EQ(cellColor(0), -1);
}

TEST_F(LobbyDocumentsTest, StatisticsButtons) {
    pages_.page = kYourStatisticsPage;
    pages_.statsName = "Ann";
    struct Case {
        std::int32_t x;
        bool consumed;
        bool current;
    };
    for (const Case& c : {Case{400, true, true}, Case{485, true, false}, Case{400, true, false}, Case{450, true, true},
                          Case{428, false, true}, Case{540, false, true}}) {
        EXPECT_EQ(Click(c.x, 435), c.consumed) << c.x;
        EXPECT_EQ(pages_.statsCurrent, c.current) << c.x;
        const std::optional<StatsRequest> request = pages_.TakeStatsRequest();
        EXPECT_EQ(request.has_value(), c.consumed) << c.x;
        if (request) {
            EXPECT_EQ(*request, (StatsRequest{"Ann", c.current}));
        }
    }
    EXPECT_FALSE(Click(400, 429));
}

TEST(TeamResources, Sums) {
    std::map<std::int32_t, Entity> entities;
    const auto add = [&](std::int32_t kind, std::int32_t team, std::int32_t auxiliary = -1, std::uint32_t hunters = 0) {
        Entity& entity = entities[static_cast<std::int32_t>(entities.size()) + 1];
        entity.unit_kind = kind;
        entity.team = team;
        entity.cargo_value = auxiliary;
        entity.quantities[8] = hunters;
    };
    add(0, 1, -1, 3);            // a tank with three hunters
    add(0, 2, 13, 0);            // carrying a pod of the other side
    add(0, 2, 5, 0);             // carrying its own
    add(3, 1, 13, 2);            // a bomber: hunters, but no pod
    add(1, 3, -1, 9);            // team 3: nothing
    add(21, 0);                  // neutral
    add(40, 1);                  // no such kind
    add(19, 2);                  // a pod on the ground
    add(1, 1, -1, 0xFFFFFFFFu);  // a negative count is none
    const TeamResources sums = AccumulateTeamResources(entities);
    EXPECT_EQ(sums.counts[1], (std::array<std::int32_t, 3>{0, 1, 2}));  // tanks
    EXPECT_EQ(sums.counts[2], (std::array<std::int32_t, 3>{0, 1, 0}));  // scouts
    EXPECT_EQ(sums.counts[3], (std::array<std::int32_t, 3>{0, 5, 0}));  // hunters
    EXPECT_EQ(sums.counts[5], (std::array<std::int32_t, 3>{0, 1, 2}));  // pods
    EXPECT_EQ(sums.counts[0], (std::array<std::int32_t, 3>{1, 0, 0}));
    EXPECT_EQ(sums.values[0], 10000.0);
    EXPECT_EQ(sums.values[1], 100 + 150 + 200 + 100 + 100.0);  // tank, hunters, the pod of team 2's tank, scout
    EXPECT_EQ(sums.values[2], 100 + 100 + 200 + 200.0);        // two tanks, two pods
    EXPECT_EQ(UnitValue(37), 0.0);
    EXPECT_EQ(UnitValue(38), 0.0);
    EXPECT_EQ(UnitValue(20), 1.0);
}

TEST_F(LobbyDocumentsTest, BriefingTopicsLinksAndKeys) {
    pages_.OpenPage(kUnitsBriefingPage, "", 0);
    EXPECT_EQ(pages_.briefing.path, "bases/energy.html");
    EXPECT_EQ(pages_.briefingTopic, 0);
    EXPECT_TRUE(pages_.briefing.previous.empty());

    // Previous and next are taken even when there is nowhere to go.
    EXPECT_TRUE(Click(30, 210));
    EXPECT_TRUE(Send(Key("left")));
    EXPECT_EQ(pages_.briefing.path, "bases/energy.html");
    EXPECT_TRUE(Click(600, 210));
    EXPECT_EQ(pages_.briefing.path, "utility/skypump.html");
    EXPECT_TRUE(Send(Key("right")));
    EXPECT_EQ(pages_.briefing.path, "vehicles/tank.html");
    EXPECT_TRUE(Send(Key("left")));
    EXPECT_EQ(pages_.briefing.path, "utility/skypump.html");
    EXPECT_EQ(pages_.briefingTopic, 0);  // browsing does not change the topic

    // The topic buttons; topic 0 wins where it overlaps topic 2.
    EXPECT_TRUE(Click(85, 20));
    EXPECT_EQ(pages_.briefingTopic, 0);
    EXPECT_TRUE(Click(20, 20));
    EXPECT_EQ(pages_.briefingTopic, 2);
    EXPECT_EQ(pages_.briefing.path, "vehicles/tank.html");
    EXPECT_FALSE(Click(330, 20));  // past the last button
    EXPECT_FALSE(Send(Key("f5")));

    // A drawn link is followed; the one that leaves the folder was never a link.
    Canvas canvas(test::DemoResources().Palette(), 640, 480, false);
    pages_.Draw(canvas, nullptr, 0);
    ASSERT_EQ(pages_.briefingLinks.size(), 2u);
    EXPECT_EQ(pages_.briefingLinks[0].target, "vehicles/scout.html");
    EXPECT_EQ(pages_.briefingLinks[1].target, "weapons/piercer.html");
    const Rect area = pages_.briefingLinks[1].area;
    EXPECT_TRUE(Click(area.x1, area.y1));
    EXPECT_EQ(pages_.briefing.path, "weapons/piercer.html");
    EXPECT_TRUE(pages_.briefingLinks.empty());  // until the page is drawn again

    // A document that does not load leaves the current one and passes its failure on.
    EXPECT_THROW(pages_.LoadDocument("vehicles/none.html"), std::runtime_error);
    EXPECT_EQ(pages_.briefing.path, "weapons/piercer.html");
    pages_.ShowBriefingTopic(7);  // no such topic: nothing
    EXPECT_EQ(pages_.briefing.path, "weapons/piercer.html");
    EXPECT_EQ(pages_.briefingTopic, 2);
}

TEST_F(LobbyDocumentsTest, BriefingScrollsByKeysAndWheel) {
    pages_.page = kUnitsBriefingPage;
    std::string body;
    for (int i = 0; i < 30; ++i) body += "line " + std::to_string(i) + "<BR>";
    pages_.briefing = ParseBriefingText("<HEAD><TITLE>t</TITLE></HEAD>" + body, "d.html", kBriefingColumns);
    pages_.briefingScroll.SetContent(30, kBriefingVisibleLines);
    struct Step {
        UiInput event;
        std::uint32_t first;
    };
    const Step steps[] = {
        {Key("down"), 1},         {Key("page_down"), 12},  {Key("end"), 19},
        {Key("up"), 18},          {Key("page_up"), 7},     {Key("home"), 0},
        {Wheel(-2, 100, 300), 6}, {Wheel(1, 100, 300), 3}, {Wheel(-100, 100, 300), 19},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(Send(step.event));
        EXPECT_EQ(pages_.briefingScroll.FirstVisible(), step.first) << step.event.key_name << step.event.wheel_steps;
    }
    // Lines 19 to 29 are drawn, the last at y 388.
    Canvas canvas(test::DemoResources().Palette(), 640, 480, false);
    pages_.Draw(canvas, nullptr, 0);
    bool lastDrawn = false;
    for (std::int32_t x = 52; x < 120; ++x) lastDrawn |= canvas.PixelAt(x, 390) == RampColor(1, 0.8);
    EXPECT_TRUE(lastDrawn);
}

}  // namespace
}  // namespace quarrix::client::ui
