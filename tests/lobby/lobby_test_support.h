#pragma once
// Fixtures of the lobby tests: the demo data's interface resources and waits
// for the page set's requests, which run on worker threads.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "lobby/lobby_pages.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui::test {

// One set of resources over the demo data for the whole test program.
inline UiResources& DemoResources() {
    static UiResources resources(DemoDataFolder());
    return resources;
}

// Waits (at most 10 s) until the future holds its result.
template <typename T>
void WaitUntilReady(const std::future<T>& future) {
    ASSERT_TRUE(future.valid());
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Collects the squad request in flight once it has finished.
inline void Settle(LobbyPages& pages) {
    if (!pages.SquadRequestInFlight()) return;
    WaitUntilReady(pages.clanRequest);
    pages.PollSquadRequest();
    ASSERT_FALSE(pages.SquadRequestInFlight());
}

}  // namespace quarrix::client::ui::test
