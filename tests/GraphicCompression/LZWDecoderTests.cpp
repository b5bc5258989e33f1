// TLZWDecoder on codes packed here: hand-made code lists for the rules of the table and the
// damaged strips, and whole pictures encoded by a plain LZW writer of the TIFF flavour.
// (TIFF files written by libtiff's tiffcp are read in the TIFF reader's differential tests.)
#include "GraphicCompression/LZWDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GraphicStrings/GraphicStrings.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::MessageBoxRecorder;

constexpr uint32_t Clear = 256, End = 257;

// Codes packed most significant bit first, each with its own width; the last byte is padded
// with zero bits.
class CodePacker {
public:
    void Put(uint32_t code, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (Used % 8 == 0) Data.push_back(0);
            if ((code >> i) & 1) Data.back() |= static_cast<uint8_t>(0x80 >> (Used % 8));
            ++Used;
        }
    }
    Bytes Data;

private:
    size_t Used = 0;
};

Bytes Codes9(std::initializer_list<uint32_t> codes) {
    CodePacker p;
    for (uint32_t c : codes) p.Put(c, 9);
    return p.Data;
}

// An LZW writer as TIFF writers work: a clear code first, the width grows once the next free
// code passes the largest code of the width, a clear code when the table reaches `clearAt`
// entries (one that never comes: the table stays full at 4096), the end code last.
Bytes Encode(const Bytes& data, uint32_t clearAt = 4094, bool endCode = true) {
    CodePacker out;
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = 258;
    unsigned bits = 9;
    out.Put(Clear, bits);
    // After each code written: the table's next entry, and the width or a clear it brings.
    auto advance = [&] {
        if (next == 4096) return;
        if (++next == clearAt) {
            out.Put(Clear, bits);
            table.clear();
            next = 258;
            bits = 9;
        } else if (next > (1u << bits) - 1 && bits < 12) {
            ++bits;
        }
    };
    int64_t string = -1;
    for (const uint8_t c : data) {
        if (string < 0) {
            string = c;
            continue;
        }
        const auto found = table.find({static_cast<uint32_t>(string), c});
        if (found != table.end()) {
            string = found->second;
            continue;
        }
        out.Put(static_cast<uint32_t>(string), bits);
        if (next < 4096) table[{static_cast<uint32_t>(string), c}] = next;
        advance();
        string = c;
    }
    if (string >= 0) {
        out.Put(static_cast<uint32_t>(string), bits);
        advance();
    }
    if (endCode) out.Put(End, bits);
    return out.Data;
}

struct Result {
    Bytes Target;
    TLZWDecoder::TStripEnd End;
    size_t Written;
    std::vector<std::string> Boxes;
};

// The packed or unpacked size given to Unpack: the real size of the buffer.
constexpr int32_t BufferSize = INT32_MIN;

// Decodes `packed` (from a heap block of exactly its size) into a target of exactly
// `capacity` bytes, first filled with 0xEE.
Result Decode(const Bytes& packed, size_t capacity, int32_t packedSize = BufferSize,
              int32_t unpackedSize = BufferSize) {
    MessageBoxRecorder boxes;
    const auto source = std::make_unique<uint8_t[]>(packed.size());
    std::copy(packed.begin(), packed.end(), source.get());
    const auto target = std::make_unique<uint8_t[]>(capacity);
    std::fill_n(target.get(), capacity, 0xEE);
    TLZWDecoder decoder;
    decoder.BeginUnpack();
    const uint8_t* in = source.get();
    uint8_t* out = target.get();
    decoder.Unpack(in, packed.size(), out, capacity,
                   packedSize == BufferSize ? static_cast<int32_t>(packed.size()) : packedSize,
                   unpackedSize == BufferSize ? static_cast<int32_t>(capacity) : unpackedSize);
    decoder.EndUnpack();
    EXPECT_EQ(in, source.get());
    EXPECT_EQ(out, target.get());
    return {Bytes(target.get(), target.get() + capacity), decoder.StripEnd(), decoder.BytesWritten(), boxes.Shown};
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Box(const char* text) { return std::string("Warning|") + text + "|warning"; }

using End_ = TLZWDecoder::TStripEnd;

struct LzwCase {
    std::string Name;
    Bytes Packed;
    size_t Capacity;
    std::string Expected;  // the whole target; '\0' where the decoder cleared it
    End_ End;
    const char* Warning = nullptr;
};

void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.Name; }

class LzwCaseTest : public ::testing::TestWithParam<LzwCase> {};

TEST_P(LzwCaseTest, Decodes) {
    const LzwCase& c = GetParam();
    const Result r = Decode(c.Packed, c.Capacity);
    EXPECT_EQ(std::string(r.Target.begin(), r.Target.end()), c.Expected);
    EXPECT_EQ(r.End, c.End);
    if (c.Warning) EXPECT_EQ(r.Boxes, std::vector<std::string>{Box(c.Warning)});
    else EXPECT_TRUE(r.Boxes.empty());
}

// 'A' 65, 'B' 66, 'C' 67; the first free code is 258.
const LzwCase LzwCases[] = {
    {"LiteralsThenEndCode", Codes9({Clear, 'A', 'B', End}), 2, "AB", End_::Filled},
    // 258 = AB is added after B; 259 = BA after 258.
    {"CodeFromTheTable", Codes9({Clear, 'A', 'B', 258, 259, End}), 6, "ABABBA", End_::Filled},
    // A code one past the table: the previous string and its own first byte.
    {"CodeOnePastTableRepeatsPrevious", Codes9({Clear, 'A', 258, 259, End}), 6, "AAAAAA", End_::Filled},
    // Clear empties the table: 258 no longer exists after it.
    {"ClearEmptiesTable", Codes9({Clear, 'A', 'B', Clear, 'C', 'D', 258, End}), 6, "ABCDCD", End_::Filled},
    {"StripWithoutLeadingClear", Codes9({'A', 'B', 258, End}), 4, "ABAB", End_::Filled},
    // The strip is full before the end code (or the data) ends: nothing to warn about.
    {"TargetFullStopsQuietly", Codes9({Clear, 'A', 'B', 258, 258, End}), 5, "ABABA", End_::Filled},
    {"NoEndCodeWithStripFull", Codes9({Clear, 'A', 'B'}), 2, "AB", End_::Filled},
    // Damaged strips keep what was decoded and clear the rest.
    {"CodePastTable", Codes9({Clear, 'A', 'B', 260, 'C', End}), 5, std::string("AB\0\0\0", 5), End_::CodePastTable,
     GraphicStrings::gesLZWCodePastTable},
    {"FirstCodeAfterClearNotALiteral", Codes9({Clear, 258, End}), 2, std::string("\0\0", 2), End_::CodePastTable,
     GraphicStrings::gesLZWCodePastTable},
    {"DataEndsEarly", Codes9({Clear, 'A', 'B'}), 4, std::string("AB\0\0", 4), End_::EndOfInput,
     GraphicStrings::gesLZWEndOfInput},
    {"EndCodeBeforeStripFull", Codes9({Clear, 'A', End, 'B'}), 3, std::string("A\0\0", 3), End_::EndCode,
     GraphicStrings::gesLZWEndOfInput},
    {"EmptyStrip", {}, 2, std::string("\0\0", 2), End_::EndOfInput, GraphicStrings::gesLZWEndOfInput},
    {"NothingToFill", Codes9({Clear, 'A', End}), 0, "", End_::Filled},
};

INSTANTIATE_TEST_SUITE_P(LZW, LzwCaseTest, ::testing::ValuesIn(LzwCases),
                         [](const auto& info) { return info.param.Name; });

// The width grows to 10 bits once 253 codes have filled the table to 510 entries, one code
// before the table needs the tenth bit ("early change"); a decoder that waited would read
// the 255th code as 9 bits.
TEST(LZWDecoder, WidthGrowsOneCodeEarly) {
    CodePacker p;
    p.Put(Clear, 9);
    Bytes expected;
    for (uint32_t i = 0; i < 254; ++i) {
        p.Put(i % 200, 9);
        expected.push_back(static_cast<uint8_t>(i % 200));
    }
    p.Put('Z', 10);
    p.Put(End, 10);
    expected.push_back('Z');
    const Result r = Decode(p.Data, expected.size());
    EXPECT_EQ(r.Target, expected);
    EXPECT_EQ(r.End, End_::Filled);
}

// A picture of short and long repeats, noise and runs of one value.
Bytes Picture(size_t size) {
    Bytes data(size);
    uint32_t noise = 12345;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1103515245u + 12345u;
        const size_t block = i / 4096;
        if (block % 3 == 0) data[i] = static_cast<uint8_t>(i % 7 + (i / 700) % 3);  // short repeats
        else if (block % 3 == 1) data[i] = static_cast<uint8_t>(noise >> 24);       // noise
        else data[i] = static_cast<uint8_t>(block);                                   // one long run
    }
    return data;
}

// Whole strips through every width, several clears, strings longer than the wide copies, and
// the strip's last string cut by the end of the target.
TEST(LZWDecoder, DecodesWhatAnLzwWriterWrote) {
    const Bytes picture = Picture(60000);
    for (const uint32_t clearAt : {4094u, 4096u}) {
        SCOPED_TRACE(clearAt);
        const Bytes packed = Encode(picture, clearAt);
        const Result whole = Decode(packed, picture.size());
        EXPECT_TRUE(whole.Target == picture);
        EXPECT_EQ(whole.End, End_::Filled);
        EXPECT_TRUE(whole.Boxes.empty());
        for (const size_t cut : {size_t{1}, size_t{17}, size_t{16411}, picture.size() - 3}) {
            const Result part = Decode(packed, cut);
            EXPECT_TRUE(std::equal(part.Target.begin(), part.Target.end(), picture.begin())) << cut;
            EXPECT_TRUE(part.Boxes.empty());
        }
    }
    // Without an end code, the strip ends with its data.
    const Result noEnd = Decode(Encode(picture, 4094, false), picture.size());
    EXPECT_TRUE(noEnd.Target == picture);
    EXPECT_TRUE(noEnd.Boxes.empty());
}

// A writer that never clears fills the table to its 4096th entry; the next code has no
// entry to go to and ends the strip, keeping what was decoded.
TEST(LZWDecoder, TableOverflowEndsTheStrip) {
    const Bytes picture = Picture(200000);
    const Bytes packed = Encode(picture, 1u << 20);
    const Result r = Decode(packed, picture.size());
    EXPECT_EQ(r.End, End_::TableOverflow);
    EXPECT_EQ(r.Boxes, std::vector<std::string>{Box(GraphicStrings::gesLZWTableOverflow)});
    ASSERT_GT(r.Written, 4096u);
    ASSERT_LT(r.Written, picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(r.Written), r.Target.begin()));
    EXPECT_TRUE(std::all_of(r.Target.begin() + static_cast<std::ptrdiff_t>(r.Written), r.Target.end(),
                            [](uint8_t v) { return v == 0; }));
}

TEST(LZWDecoder, SizesBeyondBuffersStayInside) {
    const Bytes packed = Codes9({Clear, 'A', 'B', 258, End});
    // Packed and unpacked sizes larger than the buffers; negative sizes count as none.
    Result r = Decode(packed, 3, 1000, 1000);
    EXPECT_EQ(r.Target, Text("ABA"));
    r = Decode(packed, 3, static_cast<int32_t>(packed.size()), -5);
    EXPECT_EQ(r.Target, Bytes(3, 0xEE));
    r = Decode(packed, 3, -2, 3);
    EXPECT_EQ(r.Target, Bytes(3, 0));
    // The packed size cuts the data short of the buffer.
    r = Decode(packed, 4, 3, 4);
    EXPECT_EQ(r.Target, Text(std::string("A\0\0\0", 4)));
    EXPECT_EQ(r.End, End_::EndOfInput);
}

// One warning per image, however many of its strips are damaged.
TEST(LZWDecoder, WarnsOncePerImage) {
    MessageBoxRecorder boxes;
    const Bytes damaged = Codes9({Clear, 'A', 300});
    TLZWDecoder decoder;
    Bytes target(4);
    for (int image = 0; image < 2; ++image) {
        decoder.BeginUnpack();
        for (int strip = 0; strip < 3; ++strip) {
            const uint8_t* in = damaged.data();
            uint8_t* out = target.data();
            decoder.Unpack(in, damaged.size(), out, target.size(), static_cast<int32_t>(damaged.size()), 4);
        }
        decoder.EndUnpack();
    }
    EXPECT_EQ(boxes.Shown, std::vector<std::string>(2, Box(GraphicStrings::gesLZWCodePastTable)));
}

// Data written before TIFF 6.0 stores its codes least significant bit first; its leading
// clear code reads as 00 then a byte with bit 0 set.
TEST(LZWDecoder, OldStyleBitOrderIsRefused) {
    const Bytes packed = {0x00, 0x03, 0x41, 0x20};
    Bytes target(4, 0xEE);
    TLZWDecoder decoder;
    const uint8_t* in = packed.data();
    uint8_t* out = target.data();
    try {
        decoder.Unpack(in, packed.size(), out, target.size(), 4, 4);
        ADD_FAILURE() << "no error";
    } catch (const EGraphicCompression& e) {
        EXPECT_STREQ(e.what(), GraphicStrings::gesLZWOldStyle);
    }
    EXPECT_EQ(target, Bytes(4, 0));
}

}  // namespace
}  // namespace kestrova
