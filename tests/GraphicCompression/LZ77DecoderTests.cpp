#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "GraphicCompression/LZ77Decoder.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;

Bytes Deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One Unpack over heap blocks of exactly their sizes; answers the bytes written and how far
// the source moved.
struct Step {
    size_t Written;
    size_t Consumed;
};

Step Unpack(TLZ77Decoder& decoder, const Bytes& packed, size_t from, size_t packedSize, Bytes& target, size_t at,
            size_t unpackedSize) {
    std::vector<uint8_t> in(packed.begin() + ptrdiff_t(from), packed.end());
    const uint8_t* source = in.data();
    uint8_t* dest = target.data() + at;
    decoder.Unpack(source, in.size(), dest, target.size() - at, int32_t(packedSize), int32_t(unpackedSize));
    EXPECT_EQ(dest, target.data() + at);
    const size_t room = std::min(unpackedSize, target.size() - at);
    return {room - decoder.AvailableOutput(), size_t(source - in.data())};
}

TEST(LZ77Decoder, InflatesAStreamFedInPieces) {
    const Bytes raw = Text("the quick brown fox jumps over the lazy dog, the quick brown fox again and again");
    const Bytes packed = Deflated(raw);
    TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
    decoder.BeginUnpack();
    Bytes out(raw.size() + 16);
    size_t in = 0, written = 0;
    // Three input bytes at a time into ten output bytes at a time: each call continues the
    // stream where the last one stopped.
    while (decoder.InflateResult() == Z_OK && in < packed.size()) {
        const Step s = Unpack(decoder, packed, in, std::min<size_t>(3, packed.size() - in), out, written, 10);
        in += s.Consumed;
        written += s.Written;
    }
    EXPECT_EQ(written, raw.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(raw.size())), raw);
    EXPECT_EQ(decoder.InflateResult(), Z_STREAM_END);
    EXPECT_EQ(in, packed.size());
    // After the end every call is a no-op.
    Bytes more(4, 0xEE);
    const Step after = Unpack(decoder, packed, 0, packed.size(), more, 0, 4);
    EXPECT_EQ(after.Consumed, 0u);
    EXPECT_EQ(more, Bytes(4, 0xEE));
    EXPECT_EQ(decoder.AvailableInput(), packed.size());
    decoder.EndUnpack();
}

TEST(LZ77Decoder, ResetPerCallStartsEveryUnpackAfresh) {
    const Bytes a = Text("first strip of data, first strip"), b = Text("second strip");
    TLZ77Decoder decoder(Z_FINISH, true);
    decoder.BeginUnpack();
    for (const Bytes& raw : {a, b, a}) {
        Bytes out(raw.size() + 8, 0);
        const Bytes packed = Deflated(raw);
        const Step s = Unpack(decoder, packed, 0, packed.size(), out, 0, out.size());
        EXPECT_EQ(decoder.InflateResult(), Z_STREAM_END);
        EXPECT_EQ(s.Written, raw.size());
        EXPECT_EQ(s.Consumed, packed.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(raw.size())), raw);
    }
    decoder.EndUnpack();
}

// A decoder that resets per call inflates whole streams in one go; on streams that do not
// end cleanly it must still give what zlib gives fed the same bytes: the same partial
// output, input consumed and result. One decoder runs every case in turn, so a failed
// stream is also shown not to disturb the next one.
TEST(LZ77Decoder, WholeStreamsMatchZlibOnDamagedData) {
    Bytes raw;
    for (int i = 0; i < 400; ++i) raw.insert(raw.end(), {uint8_t(i), uint8_t(i * 7), 'k', uint8_t(i >> 2)});
    const Bytes packed = Deflated(raw);
    auto spoiled = [&](size_t at) {
        Bytes b = packed;
        b[at] ^= 0x5A;
        return b;
    };
    Bytes trailing = packed;
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
        const char* Name;
        Bytes Packed;
        size_t Room;
    } cases[] = {
        {"intact", packed, raw.size() + 10},
        {"truncated", Bytes(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 2)), raw.size()},
        {"checksum spoiled", spoiled(packed.size() - 1), raw.size()},
        {"data spoiled", spoiled(packed.size() / 3), raw.size()},
        {"target too small", packed, raw.size() / 2},
        {"bytes after the stream", trailing, raw.size()},
        {"intact again", packed, raw.size()},
    };
    TLZ77Decoder whole(Z_PARTIAL_FLUSH, true);
    whole.BeginUnpack();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLZ77Decoder streamed(Z_PARTIAL_FLUSH, false);
        streamed.BeginUnpack();
        Bytes expected(c.Room, 0xEE), got(c.Room, 0xEE);
        const Step e = Unpack(streamed, c.Packed, 0, c.Packed.size(), expected, 0, c.Room);
        const Step g = Unpack(whole, c.Packed, 0, c.Packed.size(), got, 0, c.Room);
        EXPECT_EQ(g.Written, e.Written);
        EXPECT_EQ(g.Consumed, e.Consumed);
        EXPECT_EQ(whole.InflateResult(), streamed.InflateResult());
        EXPECT_EQ(whole.AvailableInput(), streamed.AvailableInput());
        if (streamed.InflateResult() >= 0) {
            EXPECT_EQ(got, expected);
        }
        streamed.EndUnpack();
    }
    whole.EndUnpack();
}

// The sizes given to Unpack never take it past the real buffers, and a negative size is none.
TEST(LZ77Decoder, StaysWithinTheRealBuffers) {
    const Bytes raw(300, 'x');
    const Bytes packed = Deflated(raw);
    struct Case {
        const char* Name;
        int32_t PackedSize, UnpackedSize;
        size_t Capacity, ExpectWritten;
    } cases[] = {
        {"target smaller than the unpacked size", int32_t(packed.size()), 1000, 100, 100},
        {"source smaller than the packed size", 100000, 300, 300, 300},
        {"negative unpacked size", int32_t(packed.size()), -5, 300, 0},
        {"unpacked size below the target", int32_t(packed.size()), 50, 300, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
        decoder.BeginUnpack();
        auto in = std::make_unique<uint8_t[]>(packed.size());
        std::copy(packed.begin(), packed.end(), in.get());
        auto out = std::make_unique<uint8_t[]>(c.Capacity);
        const uint8_t* source = in.get();
        uint8_t* dest = out.get();
        decoder.Unpack(source, packed.size(), dest, c.Capacity, c.PackedSize, c.UnpackedSize);
        const size_t room = std::min<size_t>(c.Capacity, c.UnpackedSize < 0 ? 0 : size_t(c.UnpackedSize));
        EXPECT_EQ(room - decoder.AvailableOutput(), c.ExpectWritten);
        EXPECT_LE(source, in.get() + packed.size());
        decoder.EndUnpack();
    }
}

TEST(LZ77Decoder, ReportsZlibErrorsThroughItsResult) {
    Bytes packed = Deflated(Text("some data to spoil"));
    packed[0] = 0x78 ^ 0xFF;  // no zlib header
    TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
    decoder.BeginUnpack();
    Bytes out(32);
    Unpack(decoder, packed, 0, packed.size(), out, 0, out.size());
    EXPECT_LT(decoder.InflateResult(), 0);
    decoder.EndUnpack();
    // Unpack without BeginUnpack has no stream to feed: an error result, nothing written.
    TLZ77Decoder idle(Z_PARTIAL_FLUSH, false);
    Bytes untouched(8, 0xEE);
    Unpack(idle, packed, 0, packed.size(), untouched, 0, 8);
    EXPECT_LT(idle.InflateResult(), 0);
    EXPECT_EQ(untouched, Bytes(8, 0xEE));
    // Pack does nothing.
    uint32_t stored = 7;
    idle.Pack(packed.data(), untouched.data(), untouched.size(), 4, stored);
    EXPECT_EQ(stored, 0u);
}

}  // namespace
}  // namespace kestrova
