/*
 * Tests the Targa run-length codec in both directions. A table of single-call decode cases runs
 * through the shared DecoderCaseTest suite. A second test feeds one decoder several calls so that
 * a packet can carry from one call into the next. The encoder tests pack pixels with Pack, check
 * the packet headers byte for byte, and decode the result again to compare it with the input. The
 * last test checks the pixel comparisons the encoder uses directly.
 */
#include <algorithm>
#include <vector>

#include "DecoderCase.h"
#include "GraphicCompression/TargaRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// The packed size is not used by this decoder; it is given deliberately wrong.
DecoderCase Targa(std::string name, uint32_t pixelBits, Bytes packed, int32_t pixels, size_t capacity, Bytes written,
                  size_t consumed) {
    return {std::move(name), Maker<TTargaRLEDecoder>(pixelBits), std::move(packed), 1, pixels, capacity,
            std::move(written), consumed};
}

// Header bytes with the top bit set start a run: 0x81 repeats one pixel twice. Other headers start
// a raw packet: 0x00 is one literal pixel. In Bits24RunThenRaw that gives 2 + 1 pixels from 4 + 4
// bytes, and the trailing 0x81 is never read.
const DecoderCase TargaCases[] = {
    Targa("Bits24RunThenRaw", 24, {0x81, 0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x81}, 3, 9,
          {0x01, 0x02, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 8),
    Targa("Bits16", 16, {0x81, 0x34, 0x12, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0x00}, 4, 8,
          {0x34, 0x12, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD}, 8),
    Targa("Bits15", 15, {0x81, 0x34, 0x12, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0x00}, 4, 8,
          {0x34, 0x12, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD}, 8),
    Targa("Bits8", 8, {0x82, 0x07, 0x01, 0x01, 0x02}, 5, 5, {0x07, 0x07, 0x07, 0x01, 0x02}, 5),
    Targa("Bits32", 32, {0x81, 0x01, 0x02, 0x03, 0x04}, 2, 8, {0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04}, 5),
    Targa("LongRunOf24BitPixels", 24, {0xFF, 0x0A, 0x0B, 0x0C}, 128, 384, [] {
              Bytes b;
              for (int i = 0; i < 128; ++i) b.insert(b.end(), {0x0A, 0x0B, 0x0C});
              return b;
          }(), 4),
    Targa("UnsupportedPixelBits", 12, {0x81, 0x01, 0x02}, 2, 4, {}, 0),
    // A packet reaching past the requested pixels is consumed whole; its extra pixels are dropped.
    Targa("RawPacketPastCount", 8, {0x03, 0x01, 0x02, 0x03, 0x04, 0x81, 0x09}, 2, 4, {0x01, 0x02}, 5),
    Targa("RunPacketPastCount", 8, {0x83, 0x07, 0x00, 0x08}, 2, 4, {0x07, 0x07}, 2),
    Targa("RunPixelCut", 24, {0x81, 0x01, 0x02}, 2, 6, {}, 3),
    Targa("RawPacketCut", 24, {0x01, 0x01, 0x02, 0x03, 0x04}, 2, 6, {0x01, 0x02, 0x03, 0x04}, 5),
    // The packets of the requested pixels are still read, so the source pointer is right.
    Targa("TargetSmallerThanCount", 8, {0x83, 0x07, 0x01, 0x01, 0x02, 0x00}, 6, 3, {0x07, 0x07, 0x07}, 5),
    Targa("TargetCutsARunPixel", 16, {0x82, 0x34, 0x12}, 3, 5, {0x34, 0x12, 0x34, 0x12, 0x34}, 3),
    Targa("ZeroCount", 8, {0x81, 0x07}, 0, 2, {}, 0),
    Targa("NegativeCount", 8, {0x81, 0x07}, -3, 2, {}, 0),
    Targa("EmptyBuffers", 24, {}, 4, 0, {}, 0),
};

}  // namespace

// Runs every entry of TargaCases through the shared DecoderCaseTest fixture, naming each instance
// with DecoderCaseName.
INSTANTIATE_TEST_SUITE_P(Targa, DecoderCaseTest, ::testing::ValuesIn(TargaCases), DecoderCaseName);

namespace {

Bytes Pack(uint32_t pixelBits, const Bytes& pixels, uint32_t count, size_t capacity) {
    TTargaRLEDecoder encoder(pixelBits);
    Bytes target(capacity, Untouched);
    // The start value is above every capacity used here, so a Pack that never sets the count fails
    // the EXPECT_LE below.
    uint32_t stored = 12345;
    encoder.Pack(pixels.data(), target.data(), target.size(), count, stored);
    EXPECT_LE(stored, capacity);
    // Pack must leave the bytes past the reported count as it found them.
    EXPECT_TRUE(std::all_of(target.begin() + stored, target.end(), [](uint8_t b) { return b == Untouched; }));
    target.resize(stored);
    return target;
}

Bytes Repeat(const Bytes& pixel, size_t times) {
    Bytes b;
    for (size_t i = 0; i < times; ++i) b.insert(b.end(), pixel.begin(), pixel.end());
    return b;
}

}  // namespace

// Carried packets: each call decodes its pixels and leaves the rest of a packet that reaches
// past them to the next call, consuming only the stored pixels it used.
TEST(TargaRLEDecoder, CarriesPacketsAcrossCalls) {
    struct Call {
        int32_t Pixels;
        Bytes Written;
        size_t Consumed;
    };
    const struct {
        const char* Name;
        uint32_t Bits;
        Bytes Packed;
        std::vector<Call> Calls;
    } cases[] = {
        {"RunOverThreeCalls", 8, {0x84, 7, 0x00, 9}, {{2, {7, 7}, 2}, {2, {7, 7}, 0}, {2, {7, 9}, 2}}},
        {"RawOverTwoCalls", 8, {0x02, 1, 2, 3, 0x80, 4}, {{2, {1, 2}, 3}, {2, {3, 4}, 3}}},
        {"Run24BitPixel", 24, {0x81, 1, 2, 3}, {{1, {1, 2, 3}, 4}, {1, {1, 2, 3}, 0}}},
        // The input ends within the third pixel: its first byte is still written.
        {"RawPixelsCut", 16, {0x02, 1, 2, 3, 4, 5}, {{1, {1, 2}, 3}, {2, {3, 4, 5}, 3}, {1, {}, 0}}},
    };
    for (const auto& c : cases) {
        // One decoder serves all calls of a case, so the unfinished part of a packet survives from
        // one call to the next.
        TTargaRLEDecoder decoder(c.Bits, true);
        const uint8_t* source = c.Packed.data();
        const uint8_t* const end = c.Packed.data() + c.Packed.size();
        // In RunOverThreeCalls, 0x84 is a run of five 7s. Call 0 takes the header and pixel (2
        // bytes) for two pixels. Call 1 takes nothing from the source. Call 2 uses the last 7,
        // then reads the raw packet 0x00 9 (2 bytes).
        for (size_t i = 0; i < c.Calls.size(); ++i) {
            const Call& call = c.Calls[i];
            // (bits + 1) / 8 gives 1, 2, 2, 3 and 4 bytes for 8, 15, 16, 24 and 32 bits.
            Bytes target(call.Pixels * ((c.Bits + 1) / 8), Untouched);
            const uint8_t* before = source;
            uint8_t* dest = target.data();
            decoder.Unpack(source, static_cast<size_t>(end - source), dest, target.size(), 0, call.Pixels);
            EXPECT_EQ(Bytes(target.begin(), target.begin() + decoder.BytesWritten()), call.Written)
                << c.Name << ", call " << i;
            // Unpack moves source forward, so the distance moved is the count of bytes consumed.
            EXPECT_EQ(static_cast<size_t>(source - before), call.Consumed) << c.Name << ", call " << i;
        }
    }
}

TEST(TargaRLEEncoder, WritesRawAndRunPackets) {
    const uint8_t P = 1, Q = 2, R = 3;
    // The header 1 is a raw packet of two pixels, P and Q; 129 is a run of two Rs.
    EXPECT_EQ(Pack(8, {P, Q, R, R}, 4, 16), (Bytes{1, P, Q, 129, R}));
    // With no equal pair the raw stretch stops one pixel short, and R gets a raw packet of its
    // own.
    EXPECT_EQ(Pack(8, {P, Q, R}, 3, 16), (Bytes{1, P, Q, 0, R}));
    EXPECT_EQ(Pack(24, {1, 2, 3}, 1, 16), (Bytes{0, 1, 2, 3}));
    // A run packet holds at most 128 pixels. 0xFF covers 128 of them and 0xC7 covers the other 72.
    EXPECT_EQ(Pack(32, Repeat({1, 2, 3, 4}, 200), 200, 64), (Bytes{0xFF, 1, 2, 3, 4, 0xC7, 1, 2, 3, 4}));
    // Pixels are compared whole: these two 16-bit pixels share their first byte only.
    EXPECT_EQ(Pack(16, {5, 1, 5, 2, 5, 2}, 3, 16), (Bytes{0, 5, 1, 129, 5, 2}));
    EXPECT_EQ(Pack(15, {5, 2, 5, 2}, 2, 16), (Bytes{129, 5, 2}));
    EXPECT_EQ(Pack(8, {}, 0, 4), Bytes{});
}

TEST(TargaRLEEncoder, SplitsLongRawStretchesAt128Pixels) {
    Bytes pixels(300);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 2;  // no two neighbours equal
    const Bytes packed = Pack(8, pixels, 300, 700);
    // 128 + 128 + 43 + 1 pixels need four headers, giving 304 bytes. The headers sit at 0, 129,
    // 258 and 302.
    ASSERT_EQ(packed.size(), 300u + 4);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[129], 127);
    EXPECT_EQ(packed[258], 42);  // 43 pixels; the last one goes on its own
    EXPECT_EQ(packed[302], 0);
}

TEST(TargaRLEEncoder, StopsBeforeAPacketThatDoesNotFit) {
    // 1, 2 then a run of 2 x 3: the raw packet needs 3 bytes, the run 2 more.
    const Bytes pixels = {1, 2, 3, 3};
    // The run would need bytes 4 and 5, which exceed the capacity of 4, so only the raw packet is
    // stored. With a capacity of 2, not even the raw packet fits.
    EXPECT_EQ(Pack(8, pixels, 4, 4), (Bytes{1, 1, 2}));
    EXPECT_EQ(Pack(8, pixels, 4, 2), Bytes{});
    EXPECT_EQ(Pack(8, pixels, 4, 0), Bytes{});
}

TEST(TargaRLEEncoder, UnsupportedPixelSizesStoreNothing) {
    const Bytes pixels(64, 7);
    EXPECT_EQ(Pack(0, pixels, 4, 16), Bytes{});
    EXPECT_EQ(Pack(40, pixels, 4, 16), Bytes{});
}

TEST(TargaRLEEncoder, RoundTripsThroughTheDecoder) {
    for (const uint32_t bits : {8u, 15u, 16u, 24u, 32u}) {
        const size_t p = (bits + 1) / 8;
        const uint32_t count = 1000;
        Bytes pixels;
        // Alternating stretches of repeats and of distinct pixels, some longer than a packet.
        for (uint32_t i = 0; pixels.size() < count * p; ++i) {
            // Stretches of 1 to 150 pixels. Even i repeats one pixel; odd i steps each pixel by 3,
            // so its neighbours differ.
            const size_t length = (i * 37) % 150 + 1;
            for (size_t k = 0; k < length; ++k)
                for (size_t b = 0; b < p; ++b)
                    pixels.push_back(static_cast<uint8_t>(i % 2 ? i + k * 3 + b : i * 5 + b));
        }
        pixels.resize(count * p);
        // Twice the raw size covers even one header per pixel at 8 bits.
        const Bytes packed = Pack(bits, pixels, count, 2 * pixels.size());
        ASSERT_FALSE(packed.empty());

        TTargaRLEDecoder decoder(bits);
        Bytes decoded(pixels.size());
        const uint8_t* source = packed.data();
        uint8_t* dest = decoded.data();
        decoder.Unpack(source, packed.size(), dest, decoded.size(), 0, static_cast<int32_t>(count));
        EXPECT_EQ(decoded, pixels) << bits << " bits";
        // The decoder must consume every packet the encoder wrote, no more.
        EXPECT_EQ(source, packed.data() + packed.size()) << bits << " bits";
    }
}

TEST(TargaRLEEncoder, PixelComparisons) {
    TTargaRLEDecoder bits8(8), bits24(24);
    const Bytes a = {1, 2, 3, 3, 3, 4};
    EXPECT_EQ(bits8.LeadingDistinctPixels(a.data(), 1), 1u);
    EXPECT_EQ(bits8.LeadingDistinctPixels(a.data(), 6), 2u);
    EXPECT_EQ(bits8.LeadingDistinctPixels(a.data() + 2, 4), 0u);
    // For {1, 2, 3} the count is 2, leaving the last pixel for the following packet.
    EXPECT_EQ(bits8.LeadingDistinctPixels(a.data(), 3), 2u);  // no equal pair: all but the last
    EXPECT_EQ(bits8.LeadingEqualPixels(a.data() + 2, 4), 3u);
    EXPECT_EQ(bits8.LeadingEqualPixels(a.data(), 6), 1u);
    EXPECT_EQ(bits8.LeadingEqualPixels(a.data() + 2, 2), 2u);
    const Bytes pixel = {0x12, 0x34, 0x56};
    // The key reads the pixel's bytes first byte highest, so the 8-bit key is the first byte
    // alone.
    EXPECT_EQ(bits24.PixelKey(pixel.data()), 0x123456u);
    EXPECT_EQ(bits8.PixelKey(pixel.data()), 0x12u);
}
