// The lock-order check of the loopers, on in this test program (its environment sets
// KESSALY_LOCK_ORDER_CHECK): a consistent order passes, the reverse of an order seen before
// aborts with both loopers' names, whichever threads took them.
#include <gtest/gtest.h>

#include <thread>

#include "BLooper.h"
#include "LockOrder.h"

namespace {

// A looper that never runs, its constructor's lock given back, deleted through Quit.
class IdleLooper {
public:
    explicit IdleLooper(const char* name) : looper(new BLooper(name)) { looper->Unlock(); }
    ~IdleLooper() {
        if (looper->Lock())
            looper->Quit();
    }
    IdleLooper(const IdleLooper&) = delete;
    IdleLooper& operator=(const IdleLooper&) = delete;
    BLooper* operator->() const { return looper; }

private:
    BLooper* looper;
};

void lockInOrder(const IdleLooper& first, const IdleLooper& second) {
    ASSERT_TRUE(first->Lock());
    ASSERT_TRUE(second->Lock());
    second->Unlock();
    first->Unlock();
}

TEST(LockOrderTest, CheckIsOnInTheTests) {
    EXPECT_TRUE(lock_order::enabled());
}

TEST(LockOrderTest, TheSameOrderAgainAndRelockingAHeldLooperPass) {
    IdleLooper outer("outer"), inner("inner");
    lockInOrder(outer, inner);
    lockInOrder(outer, inner);
    // Taking the outer one again while both are held adds no pair of its own.
    ASSERT_TRUE(outer->Lock());
    ASSERT_TRUE(inner->Lock());
    ASSERT_TRUE(outer->Lock());
    outer->Unlock();
    inner->Unlock();
    outer->Unlock();
    // Released loopers no longer count as held: each alone, in any order.
    ASSERT_TRUE(inner->Lock());
    inner->Unlock();
    ASSERT_TRUE(outer->Lock());
    outer->Unlock();
}

void takeBothOrders() {
    IdleLooper alpha("alpha");
    IdleLooper beta("beta");
    lockInOrder(alpha, beta);
    lockInOrder(beta, alpha);
}

void takeOrdersInTwoThreads() {
    IdleLooper root("root");
    IdleLooper popup("popup");
    std::thread owner([&] { lockInOrder(root, popup); });
    owner.join();
    lockInOrder(popup, root);
}

TEST(LockOrderTest, ReverseOrderAbortsNamingBothLoopers) {
    EXPECT_DEATH(takeBothOrders(),
                 "\"alpha #[0-9]+\" taken while holding \"beta #[0-9]+\", but \"beta #[0-9]+\" was "
                 "taken while holding \"alpha #[0-9]+\"");
}

TEST(LockOrderTest, ReverseOrderInAnotherThreadAborts) {
    EXPECT_DEATH(takeOrdersInTwoThreads(), "\"root #[0-9]+\" taken while holding \"popup");
}

} // namespace
