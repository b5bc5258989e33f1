#include <gtest/gtest.h>

#include "Platform/Exceptions.h"
#include "Platform/Streams.h"

using namespace kestrova;

TEST(Streams, ReadBufferRaisesOnShortRead) {
    TMemoryStream s({1, 2, 3});
    uint8_t buf[4] = {};
    EXPECT_EQ(s.Read(buf, 4), 3);
    s.SetPosition(1);
    try {
        s.ReadBuffer(buf, 3);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Stream read error");
    }
    s.Seek(-10, SeekOrigin::Current);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Seek(0, SeekOrigin::End), 3);
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(Streams, OpeningAMissingFileNamesIt) {
    try {
        TFileStream f("/nonexistent/kestrova.pcx");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file /nonexistent/kestrova.pcx");
    }
}

TEST(Streams, ReadOnlyMemoryView) {
    const uint8_t bytes[] = {5, 6, 7};
    TReadOnlyMemoryStream s(bytes, 3);
    uint8_t b = 0;
    s.Seek(2, SeekOrigin::Beginning);
    EXPECT_EQ(s.Read(&b, 5), 1);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(s.Write(&b, 1), 0);
}
