#include <gtest/gtest.h>

#include "Platform/Format.h"

using kestrova::Format;

TEST(Format, FillsSpecifiersInOrderAndByIndex) {
    EXPECT_EQ(Format("%s%s (*.%s)|*.%2:s", {"Icons", "", "ico"}), "Icons (*.ico)|*.ico");
    EXPECT_EQ(Format("%s (%s)|%1:s|%s", {"All", "*.a;*.b", "A (*.a)"}), "All (*.a;*.b)|*.a;*.b|A (*.a)");
    EXPECT_EQ(Format("100%%"), "100%");
}

TEST(Format, NumbersInDecimalAndHex) {
    EXPECT_EQ(Format("%d %u %x %X", {-12, 34u, 255, 255}), "-12 34 ff FF");
    EXPECT_EQ(Format("[%4d|%-4d]", {7, 7}), "[   7|7   ]");
    EXPECT_EQ(Format("%.3d", {5}), "005");
}

TEST(Format, MissingArgumentsAndATrailingPercentStaySafe) {
    EXPECT_EQ(Format("a %s b %d", {"x"}), "a x b ");
    EXPECT_EQ(Format("tail %"), "tail %");
    EXPECT_EQ(Format("%99:s", {"x"}), "");
}
