// The exchange countdown of the client controllers, driven by pulses posted to the controller's
// looper: the first pulse exchanges, then every interval + 1 pulses; a query hit cuts the wait
// to the hit delay, also with the periodic exchange off; the counter wraps below 0.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessage.h"
#include "TestFiles.h"
#include "ncExchange.h"

namespace {

constexpr uint32 kHit = 'tHIT';
constexpr uint32 kSync = 'tSYN';
constexpr uint32 kHitDelay = 5;

// A controller on a plain looper that records at which pulse each exchange ran.
class CountingController : public ncExchange<BLooper> {
public:
    explicit CountingController(uint32 interval) : ncExchange<BLooper>("CountingController") {
        setExchangeTiming(true, interval, 1);
        Run();
    }
    bool Initialize(uint16) override { return true; }
    void exchangeMessages() override { exchanges.push_back(pulses); }

    void DispatchMessage(BMessage* message, BHandler* handler) override {
        if (message->what == B_PULSE)
            pulses++;
        if (message->what == kHit)
            noteQueryHit(kHitDelay);
        ncExchange<BLooper>::DispatchMessage(message, handler);
        if (message->what == kSync)
            synced++;
    }

    uint32 pulses = 0;             // looper thread
    std::vector<uint32> exchanges; // looper thread; read by the test after a sync
    std::atomic<int> synced{0};
};

struct CountdownCase {
    const char* name;
    uint32 interval;
    uint32 pulses;
    std::vector<uint32> hitsAfter; // pulse numbers after which a query hit comes
    std::vector<uint32> exchanges; // pulse numbers that exchange
    uint32 countdownAtEnd;
};

class CountdownTest : public testing::TestWithParam<CountdownCase> {};

TEST_P(CountdownTest, ExchangesAtTheExpectedPulses) {
    const CountdownCase& row = GetParam();
    auto* controller = new CountingController(row.interval);
    for (uint32 pulse = 1; pulse <= row.pulses; pulse++) {
        controller->PostMessage(B_PULSE);
        for (uint32 hit : row.hitsAfter) {
            if (hit == pulse)
                controller->PostMessage(kHit);
        }
    }
    controller->PostMessage(kSync);
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->synced == 1; }));
    ASSERT_TRUE(controller->Lock());
    EXPECT_EQ(controller->exchanges, row.exchanges);
    EXPECT_EQ(controller->getCountdown(), row.countdownAtEnd);
    controller->Unlock();
    controller->Quit();
}

INSTANTIATE_TEST_SUITE_P(
    Pulses, CountdownTest,
    testing::Values(CountdownCase{"FirstPulseThenAfterTheInterval", 600, 602, {}, {1, 602}, 600},
                    CountdownCase{"HitCutsTheWaitToTheDelay", 600, 20, {10}, {1, 16}, 596},
                    CountdownCase{"HitKeepsAShorterCountdown", 5, 8, {3}, {1, 7}, 4},
                    CountdownCase{"IntervalZeroWaitsForAHit", 0, 20, {10}, {16}, 4294967292u},
                    CountdownCase{"IntervalZeroWrapsBelowZero", 0, 1, {}, {}, 4294967295u}),
    [](const testing::TestParamInfo<CountdownCase>& info) { return info.param.name; });

// A controller whose exchange waits for a reply that never comes.
class StalledController : public ncExchange<BLooper> {
public:
    explicit StalledController(uint16 port) : ncExchange<BLooper>("StalledController"), port(port) {
        setExchangeTiming(true, 600, 120);
        Run();
    }
    bool Initialize(uint16) override { return true; }
    void exchangeMessages() override {
        exchanging = true;
        if (socket.connectActive(kLoopback, port))
            delete[] socket.readLine();
    }

    static constexpr uint32 kLoopback = 0x7f000001;
    uint16 port;
    std::atomic<bool> exchanging{false};
};

TEST(CountdownQuitTest, QuitEndsAnExchangeBlockedInTheSocketPromptly) {
    sSocket silent(0);
    ASSERT_TRUE(silent.connectPassive(StalledController::kLoopback, 0));
    auto* controller = new StalledController(silent.getLocalPortNumber());
    controller->PostMessage(B_PULSE);
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->exchanging.load(); }));
    const bigtime_t start = system_time();
    controller->Quit();
    // Far below the 120 s reply time-out: the drop woke the reader.
    EXPECT_LT(system_time() - start, 10000000);
}

} // namespace
