/*
 * Tests memory and file streams: short reads and the error ReadBuffer raises, seeks and their
 * clamping, the size of a file while it is written and extended, read-only memory views, and
 * TStreamWindow ranges over either kind of stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/Streams.h"

using namespace kestrova;

TEST(Streams, ReadBufferRaisesOnShortRead) {
    TMemoryStream s({1, 2, 3});
    uint8_t buf[4] = {};
    // Read returns the count it could read, here 3 of 4, without throwing.
    EXPECT_EQ(s.Read(buf, 4), 3);
    s.SetPosition(1);
    try {
        // From position 1 only 2 bytes remain, so asking for 3 raises EReadError.
        s.ReadBuffer(buf, 3);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Stream read error");
    }
    // A seek before the start stops at 0.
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

// Seeks and sizes of file streams, read-only and written: from each origin, before the start
// and past the end, with bytes still waiting to be written, and of a file that another
// writer lengthens while it is open.
TEST(Streams, FileStreamsSeekAndMeasureAsTheFileIs) {
    const std::string path = testing::TempDir() + "kestrova-seek.bin";
    TFileStream written(path, FileMode::Create);
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    written.WriteBuffer(bytes.data(), 10);
    EXPECT_EQ(written.Size(), 10);
    EXPECT_EQ(written.Seek(-4, SeekOrigin::End), 6);
    EXPECT_EQ(written.Size(), 10);
    // Flushes every C stdio output stream so the bytes are in the file before a second stream
    // opens it.
    std::fflush(nullptr);

    TFileStream file(path);
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.Seek(3, SeekOrigin::Beginning), 3);
    EXPECT_EQ(file.Seek(2, SeekOrigin::Current), 5);
    EXPECT_EQ(file.Seek(-20, SeekOrigin::Current), 0);
    EXPECT_EQ(file.Seek(-1, SeekOrigin::End), 9);
    uint8_t b = 0;
    EXPECT_EQ(file.Read(&b, 1), 1);
    EXPECT_EQ(b, 10);
    // A seek past the end is allowed and reports 15; reading there gives nothing, and Remaining is
    // 0.
    EXPECT_EQ(file.Seek(5, SeekOrigin::End), 15);
    EXPECT_EQ(file.Read(&b, 1), 0);
    EXPECT_EQ(file.Remaining(), 0);
    EXPECT_EQ(file.Seek(1, SeekOrigin::Beginning), 1);
    EXPECT_EQ(file.Remaining(), 9);

    written.Seek(0, SeekOrigin::End);
    written.WriteBuffer(bytes.data(), 5);
    std::fflush(nullptr);
    // The size is measured from the file again, so the 5 bytes appended through the other stream
    // show, while the read position stays at 1.
    EXPECT_EQ(file.Size(), 15);
    EXPECT_EQ(file.Position(), 1);
    EXPECT_EQ(file.Read(&b, 1), 1);
    EXPECT_EQ(b, 2);
    std::remove(path.c_str());
}

TEST(Streams, ReadOnlyMemoryView) {
    const uint8_t bytes[] = {5, 6, 7};
    TReadOnlyMemoryStream s(bytes, 3);
    uint8_t b = 0;
    s.Seek(2, SeekOrigin::Beginning);
    EXPECT_EQ(s.Read(&b, 5), 1);
    EXPECT_EQ(b, 7);
    // Writing to a read-only view writes nothing and returns 0.
    EXPECT_EQ(s.Write(&b, 1), 0);
}

// A range is at most the bytes asked for that exist: cut at the end, empty past it. Memory
// streams lend their own bytes; a file is read, and only the bytes that exist.
TEST(Streams, WindowRangesHoldOnlyTheBytesThatExist) {
    const std::vector<uint8_t> bytes = {10, 11, 12, 13, 14, 15};
    const std::string path = testing::TempDir() + "kestrova-window.bin";
    {
        TFileStream out(path, FileMode::Create);
        out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    TReadOnlyMemoryStream memory(bytes.data(), static_cast<int64_t>(bytes.size()));
    TFileStream file(path);
    for (TStream* stream : {static_cast<TStream*>(&memory), static_cast<TStream*>(&file)}) {
        TStreamWindow window(*stream);
        EXPECT_EQ(window.Size(), 6);
        // A range asking for 2^40 bytes from offset 4 holds only the 2 that exist and leaves the
        // stream at the end of what was read.
        auto range = window.ReadRange(4, uint64_t{1} << 40);
        EXPECT_EQ(std::vector<uint8_t>(range.begin(), range.end()), (std::vector<uint8_t>{14, 15}));
        EXPECT_EQ(stream->Position(), 6);
        // Existing counts the requested bytes that lie inside the stream: 3 from offset 1, 1 from
        // 5, none from 6.
        EXPECT_EQ(window.Existing(1, 3), 3u);
        EXPECT_EQ(window.Existing(5, 3), 1u);
        EXPECT_EQ(window.Existing(6, 3), 0u);
        EXPECT_TRUE(window.ReadRange(6, 1).empty());
        // An offset of UINT64_MAX gives an empty range too, not a wrap to the start.
        EXPECT_TRUE(window.ReadRange(UINT64_MAX, 1).empty());
        range = window.ReadRange(1, 2);
        EXPECT_EQ(std::vector<uint8_t>(range.begin(), range.end()), (std::vector<uint8_t>{11, 12}));
        // Only the memory stream's range points into its own bytes; the file's range holds bytes
        // read from the file.
        EXPECT_EQ(range.data() == bytes.data() + 1, stream == &memory);
        uint8_t into[4] = {0, 0, 0, 0};
        // Copies the 3 bytes that exist and leaves the fourth byte of the buffer as it was.
        EXPECT_EQ(window.ReadInto(3, into, 4), 3u);
        EXPECT_EQ(std::vector<uint8_t>(into, into + 4), (std::vector<uint8_t>{13, 14, 15, 0}));
    }
    std::remove(path.c_str());
}
