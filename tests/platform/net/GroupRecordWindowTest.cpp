#include "platform/net/GroupRecordWindow.h"

#include <gtest/gtest.h>

using platform::GroupRecordWindow;

TEST(GroupRecordWindowTest, EachIdPassesOnceAndMadeUpIdsOnlyPushOutTheOldest) {
    GroupRecordWindow window;
    EXPECT_TRUE(window.firstTime(1, 7));
    EXPECT_FALSE(window.firstTime(1, 7));
    // The same record id from another sender is another record.
    EXPECT_TRUE(window.firstTime(2, 7));

    // A flood of new ids: the window keeps its size and forgets the oldest first.
    for (std::uint64_t id = 100; id < 100 + GroupRecordWindow::kCapacity - 1; ++id) EXPECT_TRUE(window.firstTime(9, id));
    EXPECT_FALSE(window.firstTime(2, 7));
    EXPECT_TRUE(window.firstTime(1, 7));
    EXPECT_FALSE(window.firstTime(9, 100 + GroupRecordWindow::kCapacity - 2));
}
