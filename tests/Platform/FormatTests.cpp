/*
 * Tests Format's filling of specifiers, in order, by explicit index and with numeric flags, and
 * QuotedExcerpt's cutting of long text with an ellipsis.
 */
#include <gtest/gtest.h>

#include "Platform/Format.h"

using kestrova::Format;
using kestrova::MaxQuotedLength;
using kestrova::QuotedExcerpt;

TEST(Format, FillsSpecifiersInOrderAndByIndex) {
    EXPECT_EQ(Format("%s%s (*.%s)|*.%2:s", {"Icons", "", "ico"}), "Icons (*.ico)|*.ico");
    // After %1:s the next plain %s takes argument 2, so numbering carries on from the explicit
    // index.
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
    // An index past the arguments, like a missing argument, gives empty text.
    EXPECT_EQ(Format("%99:s", {"x"}), "");
}

// File content quoted in a message keeps a readable length; a UTF-8 character at the cut
// goes whole or not at all.
TEST(Format, QuotedExcerptsAreCutWithAnEllipsis) {
    EXPECT_EQ(QuotedExcerpt(""), "");
    EXPECT_EQ(QuotedExcerpt(std::string(MaxQuotedLength, '9')), std::string(MaxQuotedLength, '9'));
    EXPECT_EQ(QuotedExcerpt(std::string(1'000'000, '9')), std::string(MaxQuotedLength, '9') + "...");
    // The limit falls inside the first two-byte character, so both characters are dropped and only
    // the 'a's stay before the ellipsis.
    const std::string accents = std::string(MaxQuotedLength - 1, 'a') + "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(QuotedExcerpt(accents), std::string(MaxQuotedLength - 1, 'a') + "...");
}
