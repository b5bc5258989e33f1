// The fax decoders on strips written bit by bit. Rows are shown as pixel strings ('.' white,
// '#' black) over all bits of their bytes, so stray bits past a row's width show too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GraphicCompression/CCITTFax3Decoder.h"
#include "GraphicCompression/CCITTFax3MRDecoder.h"
#include "GraphicCompression/CCITTFax4Decoder.h"
#include "GraphicCompression/CCITTMHDecoder.h"
#include "support/TestSupport.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// T.4 code words used below.
const std::string EOL = "000000000001";
const std::string W0 = "00110101", W1 = "000111", W2 = "0111", W3 = "1000", W4 = "1011", W6 = "1110", W8 = "10011",
                  W10 = "00111", W64 = "11011";
const std::string B0 = "0000110111", B1 = "010", B2 = "11", B3 = "10", B4 = "011", B5 = "0011", B6 = "0010",
                  B7 = "00011", B8 = "000101", B12 = "0000111", B64 = "0000001111";

// Packs a string of '0' and '1' most significant bit first; the last byte is padded with 0.
Bytes Bits(const std::string& bits) {
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    return out;
}

// Two-dimensional mode codes: vertical a1 - b1 = 0, +1..+3 (R), -1..-3 (L); horizontal;
// pass; the extension that enters uncompressed mode.
const std::string V0 = "1", VR1 = "011", VL1 = "010", VR2 = "000011", VL2 = "000010", VR3 = "0000011",
                  VL3 = "0000010", H = "001", P = "0001", Uncompressed = "0000001111";

enum class Kind { Fax3, MH, Fax4, Fax3MR };

struct Strip {
    Kind Decoder;
    uint32_t Width;
    bool ReverseBits = false;
    bool WordAligned = false;
};

// Decodes the packed bytes into a target of exactly `capacity` bytes (`unpacked` given as the
// unpacked size) and shows it row by row; the last row may be cut short by the capacity.
std::vector<std::string> Decode(const Strip& strip, const Bytes& packed, size_t capacity, int32_t unpacked = -1) {
    std::unique_ptr<TDecoder> decoder;
    switch (strip.Decoder) {
        case Kind::Fax3:
            decoder = std::make_unique<TCCITTFax3Decoder>(0, strip.ReverseBits, strip.WordAligned, strip.Width);
            break;
        case Kind::MH:
            decoder = std::make_unique<TCCITTMHDecoder>(0, strip.ReverseBits, strip.WordAligned, strip.Width);
            break;
        case Kind::Fax4:
            decoder = std::make_unique<TCCITTFax4Decoder>(0, strip.ReverseBits, false, strip.Width);
            break;
        case Kind::Fax3MR:
            decoder = std::make_unique<TCCITTFax3MRDecoder>(1, strip.ReverseBits, false, strip.Width);
            break;
    }
    const auto source = std::make_unique<uint8_t[]>(packed.size());
    std::copy(packed.begin(), packed.end(), source.get());
    const auto target = std::make_unique<uint8_t[]>(capacity);
    std::fill_n(target.get(), capacity, 0xA5);
    const uint8_t* in = source.get();
    uint8_t* out = target.get();
    decoder->BeginUnpack();
    decoder->Unpack(in, packed.size(), out, capacity, static_cast<int32_t>(packed.size()),
                    unpacked < 0 ? static_cast<int32_t>(capacity) : unpacked);
    decoder->EndUnpack();
    EXPECT_EQ(out, target.get());
    EXPECT_EQ(in, source.get());

    const size_t rowBytes = (strip.Width + 7) / 8;
    std::vector<std::string> rows;
    for (size_t i = 0; i < capacity; ++i) {
        if (i % rowBytes == 0) rows.emplace_back();
        for (int bit = 7; bit >= 0; --bit) rows.back() += (target[i] >> bit) & 1 ? '#' : '.';
    }
    return rows;
}

// The same bits as stored with FillOrder 2: each byte's bits in reverse order.
std::string ReverseEachByte(std::string bits) {
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    for (size_t i = 0; i < bits.size(); i += 8) std::reverse(bits.begin() + i, bits.begin() + i + 8);
    return bits;
}

std::string Px(size_t white, size_t black, size_t white2 = 0) {
    return std::string(white, '.') + std::string(black, '#') + std::string(white2, '.');
}

struct FaxCase {
    std::string Name;
    Strip Setup;
    std::string Packed;  // bits
    std::vector<std::string> Rows;
    size_t Capacity = 0;  // 0: the rows' bytes
};

void PrintTo(const FaxCase& c, std::ostream* os) { *os << c.Name; }

class FaxCaseTest : public ::testing::TestWithParam<FaxCase> {};

TEST_P(FaxCaseTest, DecodesRows) {
    const FaxCase& c = GetParam();
    size_t capacity = c.Capacity;
    if (capacity == 0) {
        for (const std::string& row : c.Rows) capacity += row.size() / 8;
    }
    EXPECT_EQ(Decode(c.Setup, Bits(c.Packed), capacity), c.Rows);
}

const Strip Fax3Width8{Kind::Fax3, 8};
const Strip MHWidth8{Kind::MH, 8};

const FaxCase FaxCases[] = {
    // Group 3: every row is led by an EOL code, fill bits may stand before it.
    {"Fax3FirstRowStartsWithEOL", Fax3Width8, EOL + W3 + B5, {"...#####"}},
    {"Fax3FillBitsBeforeEOL", Fax3Width8, "0000" + EOL + W2 + B6 + "000" + EOL + W0 + B8, {"..######", "########"}},
    {"Fax3MakeUpPlusTerminating", {Kind::Fax3, 72}, EOL + W64 + W3 + B5, {Px(67, 5)}},
    // The black run's code ends on the strip's very last bit and still counts.
    {"Fax3CodeEndingOnLastBit", {Kind::Fax3, 12}, "00" + EOL + W4 + B8, {"....########...."}},
    // A row cut short by an EOL stays white in its rest; the next row starts at its own place.
    {"Fax3EOLInsideRowEndsIt", {Kind::Fax3, 16}, EOL + W2 + B2 + EOL + W4 + B12, {Px(2, 2, 12), Px(4, 12)}},
    {"Fax3InvalidCodeResumesAtNextEOL", Fax3Width8,
     EOL + W2 + B1 + "000000001" + "11110101" + EOL + W0 + B8, {"..#.....", "########"}},
    // A make-up code cut off by an EOL adds no pixels: the row ends there.
    {"Fax3MakeUpFollowedByEOL", {Kind::Fax3, 72}, EOL + W10 + B64 + EOL + W0 + B8 + W64, {Px(72, 0), Px(0, 8, 64)}},
    {"Fax3StripEndsInsideRow", Fax3Width8, EOL + W2 + B2, {"..##....", "........"}},
    {"Fax3TargetEndsInsideRow", {Kind::Fax3, 16}, EOL + W4 + B12 + EOL + W0 + B12 + W4, {Px(4, 12), Px(0, 8)}, 3},
    {"Fax3WidthNotWholeBytes", {Kind::Fax3, 5}, EOL + W3 + B2 + EOL + W0 + B5, {"...##...", "#####..."}},
    // A black run of several make-up codes over many whole bytes, cut where the target ends.
    {"Fax3LongRunCutAtTargetEnd", {Kind::Fax3, 200}, EOL + W3 + B64 + B64 + B64 + B0, {Px(3, 157)}, 20},

    // Modified Huffman: no EOL codes, every row starts on a byte boundary.
    {"MHRowsStartOnByteBoundary", MHWidth8, W1 + B7 + "10101" + W3 + B5, {".#######", "...#####"}},
    {"MHRunOfZeroFlipsColour", MHWidth8, W2 + B0 + W3 + B3, {".....###"}},
    {"MHInvalidCodeResumesWithNextCode", MHWidth8, W2 + "000000000000" + W3 + B3, {".....###"}},
    {"MHCodeEndingOnLastBit", {Kind::MH, 3}, W1 + B2, {".##....."}},
    {"MHRunLongerThanRowStopsAtRowEnd", {Kind::MH, 4}, W0 + B8 + "00" + W1 + B3, {"####....", ".###...."}},
    {"MHNoWordAlignment", MHWidth8, W8 + "000" + W0 + B8, {"........", "########"}},
    {"MHWordAlignedSkipsByteAtOddOffset", {Kind::MH, 8, false, true}, W8 + "000" + "11111111" + W0 + B8,
     {"........", "########"}},
    {"MHWordAlignedKeepsEvenOffset", {Kind::MH, 8, false, true}, W0 + B8 + "00" + W3 + B5,
     {"########", "...#####"}},
    // With FillOrder 2 the byte 00110001 reads as 10001100: white 3, black 2.
    {"MHReversedBits", {Kind::MH, 5, true}, "00110001", {"...##..."}},
    {"Fax3ReversedBits", {Kind::Fax3, 8, true}, ReverseEachByte(EOL + W0 + B2 + W6), {"##......"}},
};

INSTANTIATE_TEST_SUITE_P(Fax, FaxCaseTest, ::testing::ValuesIn(FaxCases),
                         [](const auto& info) { return info.param.Name; });

const Strip G4Width8{Kind::Fax4, 8};
const Strip MRWidth8{Kind::Fax3MR, 8};
// Reference rows for the cases below: "..###..." (changes at 2 and 5), "....##.." and
// "..#..#..", each coded against a white row above.
const std::string Row25 = H + W2 + B3 + V0;
const std::string Row46 = H + W4 + B2 + V0;
const std::string Row2356 = H + W2 + B1 + H + W2 + B1 + V0;
const std::string White8 = "........";

const FaxCase TwoDimensionalCases[] = {
    // Group 4: every row against the one above, the first against a white row.
    {"G4VerticalZeroRepeatsTheRowAbove", G4Width8, Row25 + V0 + V0 + V0, {"..###...", "..###..."}},
    // b1 is the reference change that starts a black run at or right of where the row starts.
    {"G4FirstPixelBlack", G4Width8, H + W0 + B3 + V0 + V0 + V0 + V0, {"###.....", "###....."}},
    {"G4VerticalR1L1", G4Width8, Row25 + VR1 + VL1 + V0, {"..###...", "...#...."}},
    {"G4VerticalL3", G4Width8, Row46 + VL3 + V0 + V0, {"....##..", ".#####.."}},
    {"G4VerticalL2", G4Width8, Row46 + VL2 + V0 + V0, {"....##..", "..####.."}},
    {"G4VerticalR2", G4Width8, Row46 + VR2 + V0, {"....##..", "......##"}},
    {"G4VerticalR3", G4Width8, Row46 + VR3 + V0, {"....##..", ".......#"}},
    // Pass: a0 moves under b2 in its own colour, black here, white in the next case.
    {"G4PassKeepsBlack", G4Width8, Row25 + V0 + P, {"..###...", "..######"}},
    {"G4PassKeepsWhite", G4Width8, Row2356 + P + V0 + V0 + V0, {"..#..#..", ".....#.."}},
    // A run of no pixels between two black ones puts two changes at 2 in the reference row.
    // The pass at the row's start ends there, and b1 is the second of them, not the black
    // change at 4 after it.
    {"G4PassEndingOnChangesAtOnePlace", G4Width8, H + W1 + B1 + H + W0 + B2 + H + W4 + B0 + P + V0 + V0 + V0,
     {".###....", "..##...."}},
    {"G4HorizontalWithMakeUp", {Kind::Fax4, 80}, H + W64 + W3 + B5 + V0, {Px(67, 5, 8)}},
    {"G4WidthNotWholeBytes", {Kind::Fax4, 5}, H + W1 + B3 + V0 + VR1 + V0 + V0, {".###....", "..##...."}},
    // The end of the block (two EOL codes) ends the strip.
    {"G4EndOfBlock", G4Width8, Row25 + EOL + EOL, {"..###...", White8}},
    // A code error ends the row and the strip: the decoded part of the row is kept.
    {"G4CodeErrorEndsTheStrip", G4Width8, Row25 + V0 + V0 + Uncompressed + V0 + Row25,
     {"..###...", "..###...", White8}},
    // b1 is the row's end here: three past it is no place in the row.
    {"G4VerticalPastRowEndIsAnError", G4Width8, Row25 + VR1 + V0 + VR3 + Row25, {"..###...", "...##...", White8}},
    {"G4StripEndsInsideRow", G4Width8, Row25 + V0 + V0, {"..###...", "..###...", White8}},
    {"G4TargetEndsInsideRow", {Kind::Fax4, 16}, H + W4 + B12 + V0 + V0 + V0, {Px(4, 12), Px(4, 4)}, 3},
    {"G4ReversedBits", {Kind::Fax4, 8, true}, ReverseEachByte(Row25 + V0 + P), {"..###...", "..######"}},

    // Two-dimensional group 3: an EOL and a tag bit before every row, 1 for one-dimensional
    // runs, 0 for modes against the row above.
    {"MRTagBitChoosesTheCoding", MRWidth8, EOL + "1" + W2 + B3 + W3 + EOL + "0" + V0 + V0 + V0,
     {"..###...", "..###..."}},
    {"MRFirstRowAgainstWhite", MRWidth8, EOL + "0" + Row25 + EOL + "0" + V0 + P, {"..###...", "..######"}},
    {"MRMakeUpInOneDimensionalRow", {Kind::Fax3MR, 72}, EOL + "1" + W64 + W3 + B5, {Px(67, 5)}},
    // A row cut short by an EOL keeps its decoded part, and is the next row's reference as
    // far as it was decoded.
    {"MREOLInsideRowEndsIt", MRWidth8,
     EOL + "1" + W2 + B3 + W2 + B1 + EOL + "0" + V0 + V0 + EOL + "0" + V0 + V0 + V0 + V0,
     {"..###..#", "..###...", "..###..."}},
    {"MRCodeErrorResumesAtNextEOL", MRWidth8,
     EOL + "1" + W2 + B3 + W3 + EOL + "0" + V0 + Uncompressed + "1111" + EOL + "1" + W0 + B8,
     {"..###...", White8, "########"}},
    {"MRFillBitsBeforeEOL", MRWidth8, "0000" + EOL + "1" + W2 + B6 + "000" + EOL + "0" + VR1 + V0,
     {"..######", "...#####"}},
    // EOL codes one after another (the end of a page) add no rows.
    {"MREmptyRowsAddNoRow", MRWidth8, EOL + "1" + W2 + B6 + EOL + "1" + EOL + "1" + EOL + "0" + VR1 + V0,
     {"..######", "...#####"}},
    {"MRReversedBits", {Kind::Fax3MR, 8, true}, ReverseEachByte(EOL + "0" + Row25 + EOL + "0" + V0 + P),
     {"..###...", "..######"}},
};

INSTANTIATE_TEST_SUITE_P(TwoDimensional, FaxCaseTest, ::testing::ValuesIn(TwoDimensionalCases),
                         [](const auto& info) { return info.param.Name; });

TEST(CCITTDecoder, SizesBeyondBuffersAndEmptyInputStayInside) {
    const Bytes packed = Bits(EOL + W0 + B8 + EOL + W0 + B8);
    // Unpacked size larger than the target, packed size larger than the source.
    auto decoder = std::make_unique<TCCITTFax3Decoder>(0, false, false, 8);
    const auto source = std::make_unique<uint8_t[]>(packed.size());
    std::copy(packed.begin(), packed.end(), source.get());
    const auto target = std::make_unique<uint8_t[]>(1);
    const uint8_t* in = source.get();
    uint8_t* out = target.get();
    decoder->Unpack(in, packed.size(), out, 1, 1000, 1000);
    EXPECT_EQ(target[0], 0xFF);

    // Nothing packed: the target is cleared to white.
    EXPECT_EQ(Decode({Kind::MH, 8}, {}, 2), (std::vector<std::string>{"........", "........"}));
    // Zero width: nothing to decode.
    EXPECT_EQ(Decode({Kind::Fax3, 0}, Bits(EOL + W0 + B8), 0), std::vector<std::string>{});
}

TEST(CCITTDecoder, TreesHoldEveryCodeAndFourInvalidPrefixes) {
    const TCCITTMHDecoder decoder(0, false, false, 8);
    for (const TStateArray* tree : {&decoder.WhiteCodes(), &decoder.BlackCodes()}) {
        size_t leaves = 0, invalid = 0, endOfLine = 0;
        for (const CodeState& state : *tree) {
            if (state.Child0 != 0 || state.Child1 != 0) {
                EXPECT_TRUE(state.Child0 != 0 && state.Child1 != 0) << "every inner state has both children";
                continue;
            }
            ++leaves;
            invalid += state.RunValue == TCCITTDecoder::InvalidCode;
            endOfLine += state.RunValue == TCCITTDecoder::EndOfLine;
        }
        EXPECT_EQ(leaves, 64u + 40u + 1u + 4u);
        EXPECT_EQ(invalid, 4u);
        EXPECT_EQ(endOfLine, 1u);
    }
}

// Every run length of both colours, coded from the T.4 table kept beside the repository,
// decodes back to itself through the modified Huffman decoder.
TEST(CCITTDecoder, EveryRunOfTheReferenceTableDecodes) {
    const auto table = std::filesystem::path(KESTROVA_CORPUS).parent_path() / "reference" / "ccitt-t4-codes.tsv";
    std::ifstream file(table);
    if (!file) GTEST_SKIP() << "no T.4 code table at " << table;
    std::map<std::pair<std::string, int>, std::string> codes;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string colour, bits;
        int run = 0;
        fields >> colour >> run >> bits;
        if (colour == "both") {
            codes[{"white", run}] = bits;
            codes[{"black", run}] = bits;
        } else {
            codes[{colour, run}] = bits;
        }
    }
    ASSERT_EQ(codes.size(), 2u * (64 + 27 + 13 + 1));
    auto code = [&](const std::string& colour, int run) {
        return (run >= 64 ? codes.at({colour, run / 64 * 64}) : std::string()) + codes.at({colour, run % 64});
    };
    for (int run = 0; run < 2624; ++run) {
        const uint32_t width = static_cast<uint32_t>(run) + 1;
        const auto white = Decode({Kind::MH, width}, Bits(code("white", run) + code("black", 1)), (width + 7) / 8);
        const auto black = Decode({Kind::MH, width}, Bits(code("white", 1) + code("black", run)), (width + 7) / 8);
        const size_t pad = (width + 7) / 8 * 8 - width;
        ASSERT_EQ(white, std::vector<std::string>{Px(run, 1, pad)}) << "white " << run;
        ASSERT_EQ(black, std::vector<std::string>{Px(1, run, pad)}) << "black " << run;
    }
}

}  // namespace

namespace {

// A raw PBM: "P4", width, height, then rows of whole bytes with black as 1, the layout of the
// decoders' target.
Bytes PbmPixels(const Bytes& file, uint32_t& width, uint32_t& height) {
    std::istringstream header(std::string(file.begin(), file.begin() + std::min<size_t>(file.size(), 32)));
    std::string magic;
    header >> magic >> width >> height;
    EXPECT_EQ(magic, "P4");
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

// Strips written by libtiff's tiffcp (see tests/fixtures/fax/generate.sh) decode to the
// picture they were made from.
TEST(CCITTDecoder, StripsWrittenByLibtiff) {
    uint32_t width = 0, height = 0;
    const Bytes picture = PbmPixels(ReadFile(FixturePath("fax/page.pbm")), width, height);
    ASSERT_EQ(picture.size(), (width + 7) / 8 * height);
    const struct {
        const char* File;
        Kind Decoder;
        bool Reversed;
    } strips[] = {
        {"fax/g3.strip", Kind::Fax3, false},         {"fax/g3-fill.strip", Kind::Fax3, false},
        {"fax/g3-lsb.strip", Kind::Fax3, true},      {"fax/g3-2d.strip", Kind::Fax3MR, false},
        {"fax/g3-2d-fill.strip", Kind::Fax3MR, false}, {"fax/g4.strip", Kind::Fax4, false},
        {"fax/g4-lsb.strip", Kind::Fax4, true},
    };
    for (const auto& [file, kind, reversed] : strips) {
        const Bytes packed = ReadFile(FixturePath(file));
        std::unique_ptr<TDecoder> made;
        if (kind == Kind::Fax3) made = std::make_unique<TCCITTFax3Decoder>(0, reversed, false, width);
        else if (kind == Kind::Fax3MR) made = std::make_unique<TCCITTFax3MRDecoder>(1, reversed, false, width);
        else made = std::make_unique<TCCITTFax4Decoder>(0, reversed, false, width);
        TDecoder& decoder = *made;
        Bytes target(picture.size(), 0xA5);
        const uint8_t* in = packed.data();
        uint8_t* out = target.data();
        decoder.Unpack(in, packed.size(), out, target.size(), static_cast<int32_t>(packed.size()),
                       static_cast<int32_t>(target.size()));
        EXPECT_EQ(target, picture) << file;
    }
}

}  // namespace
