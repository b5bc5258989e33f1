#include "DecoderCase.h"
#include "GraphicCompression/PCXRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

DecoderCase Pcx(std::string name, Bytes packed, int32_t unpacked, size_t capacity, Bytes written) {
    const auto packedSize = static_cast<int32_t>(packed.size());
    return {std::move(name), Maker<TPCXRLEDecoder>(), std::move(packed), packedSize, unpacked, capacity,
            std::move(written)};
}

const DecoderCase PcxCases[] = {
    Pcx("RunThenDataByte", {0xC3, 0x41, 0x05}, 4, 4, {0x41, 0x41, 0x41, 0x05}),
    Pcx("CountZeroRunWritesNothing", {0xC0, 0x99, 0x41}, 1, 1, {0x41}),
    Pcx("RunCutToTheBytesLeft", {0x01, 0x02, 0x03, 0xC5, 0x7F}, 5, 5, {0x01, 0x02, 0x03, 0x7F, 0x7F}),
    Pcx("HighDataByteAsRunOfOne", {0xC1, 0xC8, 0xBF}, 2, 2, {0xC8, 0xBF}),
    // Two rows of three bytes: the run of four 41 crosses into the second row.
    Pcx("RunCrossesRows", {0xC4, 0x41, 0xC2, 0x42}, 6, 6, {0x41, 0x41, 0x41, 0x41, 0x42, 0x42}),
    Pcx("LongRunsUpToTheRequestedSize", {0xC5, 0x7F, 0x01, 0xFF, 0x22, 0xC1, 0x33}, 70, 72, [] {
            Bytes b(5, 0x7F);
            b.push_back(0x01);
            b.insert(b.end(), 63, 0x22);
            b.push_back(0x33);
            return b;
        }()),
    Pcx("SourceEndsEarly", {0x41, 0x42}, 5, 5, {0x41, 0x42}),
    // The run's wide fill and the data bytes' wide copy pass the bytes they produce; with
    // nothing after them that surplus is cleared, never left as picture data.
    Pcx("SourceEndsAfterARun", {0xC2, 0x7F}, 100, 100, [] {
            Bytes b(64, 0);
            b[0] = b[1] = 0x7F;
            return b;
        }()),
    Pcx("SourceEndsAfterAWideCopy", {1, 2, 3, 0xC0, 0x50, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 40, 40,
        {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0}),
    Pcx("RunValueMissing", {0x41, 0xC5}, 5, 5, {0x41}),
    Pcx("UnpackedSizeBeyondTarget", {0xC5, 0x7F, 0x01}, 100, 3, {0x7F, 0x7F, 0x7F}),
    Pcx("ZeroUnpackedSize", {0x41}, 0, 2, {}),
    Pcx("NegativeUnpackedSize", {0x41}, -1, 2, {}),
    Pcx("EmptyBuffers", {}, 10, 0, {}),
    // The packed size is not a stop condition.
    {"PackedSizeIgnored", Maker<TPCXRLEDecoder>(), {0xC3, 0x41, 0x05}, 1, 4, 4, {0x41, 0x41, 0x41, 0x05}},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PCX, DecoderCaseTest, ::testing::ValuesIn(PcxCases), DecoderCaseName);

namespace {

// The rule byte by byte, as a model for long streams.
Bytes ModelDecode(const Bytes& packed, size_t wanted) {
    Bytes out;
    for (size_t i = 0; i < packed.size() && out.size() < wanted;) {
        const uint8_t b = packed[i++];
        if (b < 0xC0) {
            out.push_back(b);
            continue;
        }
        if (i == packed.size()) break;
        const uint8_t v = packed[i++];
        for (unsigned n = 0; n < (b & 0x3Fu) && out.size() < wanted; ++n) out.push_back(v);
    }
    return out;
}

}  // namespace

// Long streams mixing data stretches and runs at every position within 16-byte groups, cut
// at every length: the output equals the byte-by-byte rule wherever the rule reaches, and
// neither buffer is passed (both are allocated to their exact sizes).
TEST(PCXRLEDecoder, LongMixedStreamsMatchTheRuleAtEveryCut) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int stream = 0; stream < 40; ++stream) {
        Bytes packed;
        while (packed.size() < 300) {
            if (next() % 5 == 0) {
                packed.push_back(static_cast<uint8_t>(0xC0 | (next() % 64)));
                packed.push_back(static_cast<uint8_t>(next()));
            } else {
                packed.push_back(static_cast<uint8_t>(next() % 0xC0));
            }
        }
        for (size_t cut = 0; cut <= packed.size(); cut += 7) {
            const Bytes source(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(cut));
            for (size_t wanted : {size_t{0}, size_t{15}, size_t{16}, size_t{17}, size_t{100}, size_t{1000}}) {
                const Bytes model = ModelDecode(source, wanted);
                auto in = std::make_unique<uint8_t[]>(source.size());
                std::copy(source.begin(), source.end(), in.get());
                auto out = std::make_unique<uint8_t[]>(wanted);
                const uint8_t* s = in.get();
                uint8_t* d = out.get();
                TPCXRLEDecoder().Unpack(s, source.size(), d, wanted, 0, static_cast<int32_t>(wanted));
                ASSERT_EQ(Bytes(out.get(), out.get() + model.size()), model)
                    << "stream " << stream << " cut " << cut << " wanted " << wanted;
            }
        }
    }
}

// The same long streams handed over in pieces cut at every few bytes and decoded into rows of
// a few sizes, one decoder for the whole stream: the rows joined equal the one-call rule
// (runs go on across rows, a header waits for its value byte in the next piece), every piece
// is consumed whole unless its row fills first, and no piece or row is stepped out of.
TEST(PCXRLEDecoder, PiecesAndRowsJoinToTheWholeStream) {
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int stream = 0; stream < 12; ++stream) {
        Bytes packed;
        while (packed.size() < 400) {
            if (next() % 3 == 0) {
                packed.push_back(static_cast<uint8_t>(0xC0 | (next() % 64)));
                packed.push_back(static_cast<uint8_t>(next()));
            } else {
                packed.push_back(static_cast<uint8_t>(next() % 0xC0));
            }
        }
        const Bytes model = ModelDecode(packed, SIZE_MAX);
        for (size_t pieceSize : {size_t{1}, size_t{2}, size_t{5}, size_t{16}, size_t{17}, size_t{64}})
            for (size_t rowSize : {size_t{1}, size_t{3}, size_t{40}, size_t{100}}) {
                SCOPED_TRACE(testing::Message() << "stream " << stream << ", pieces of " << pieceSize << ", rows of "
                                                << rowSize);
                TPCXRLEDecoder decoder;
                Bytes joined;
                size_t offset = 0;
                auto piece = std::make_unique<uint8_t[]>(pieceSize);
                const uint8_t* cursor = piece.get();
                const uint8_t* pieceEnd = piece.get();
                for (bool more = true; more;) {
                    auto row = std::make_unique<uint8_t[]>(rowSize);
                    size_t filled = 0;
                    while (filled < rowSize) {
                        const auto available = static_cast<size_t>(pieceEnd - cursor);
                        filled += decoder.UnpackPiece(cursor, available, row.get() + filled, rowSize - filled);
                        if (filled == rowSize) break;
                        ASSERT_EQ(cursor, pieceEnd) << "a piece left before its row was full";
                        if (offset == packed.size()) {
                            more = false;
                            break;
                        }
                        const size_t n = std::min(pieceSize, packed.size() - offset);
                        piece = std::make_unique<uint8_t[]>(n);
                        std::copy_n(packed.begin() + static_cast<ptrdiff_t>(offset), n, piece.get());
                        offset += n;
                        cursor = piece.get();
                        pieceEnd = piece.get() + n;
                    }
                    joined.insert(joined.end(), row.get(), row.get() + filled);
                }
                EXPECT_EQ(joined, model);
            }
    }
    // A new stream forgets what the last one left: here the rest of a run of 63.
    TPCXRLEDecoder decoder;
    const uint8_t run[] = {0xFF, 0x11}, plain[] = {0x22};
    uint8_t out[4] = {};
    const uint8_t* s = run;
    EXPECT_EQ(decoder.UnpackPiece(s, 2, out, 2), 2u);
    decoder.BeginUnpack();
    s = plain;
    EXPECT_EQ(decoder.UnpackPiece(s, 1, out, 4), 1u);
    EXPECT_EQ(out[0], 0x22);
}
