/*
 * Checks the contract shared by the decoders. Every DecoderCase row goes through Unpack over heap
 * buffers of exact size. The base TDecoder throws EAbstractError from Unpack and Pack, while its
 * begin and end hooks do nothing. Decoders without an encoder store nothing from Pack.
 */
#include <gtest/gtest.h>

#include "DecoderCase.h"
#include "GraphicCompression/CUTRLEDecoder.h"
#include "GraphicCompression/PCXRLEDecoder.h"
#include "GraphicCompression/PSPRLEDecoder.h"
#include "GraphicCompression/PackbitsRLEDecoder.h"
#include "GraphicCompression/RLADecoder.h"
#include "GraphicCompression/SGIRLEDecoder.h"
#include "Platform/Exceptions.h"

using namespace kestrova;
using namespace kestrova::test;

TEST_P(DecoderCaseTest, DecodesWithinBothBuffers) {
    const DecoderCase& c = GetParam();
    auto decoder = c.Make();
    const auto packed = std::make_unique<uint8_t[]>(c.Packed.size());
    std::copy(c.Packed.begin(), c.Packed.end(), packed.get());
    const auto target = std::make_unique<uint8_t[]>(c.Capacity);
    std::fill_n(target.get(), c.Capacity, Untouched);

    const uint8_t* source = packed.get();
    uint8_t* dest = target.get();
    // The real buffer sizes go in as the source length and target room; the row's PackedSize and
    // UnpackedSize follow as the format's own sizes.
    decoder->Unpack(source, c.Packed.size(), dest, c.Capacity, c.PackedSize, c.UnpackedSize);

    // dest is passed by reference yet must come back unmoved, while source must advance by exactly
    // Consumed.
    EXPECT_EQ(dest, target.get());
    EXPECT_EQ(static_cast<size_t>(source - packed.get()), c.Consumed);
    // Stops the case if Written is longer than the target, since the resize below would otherwise
    // cut it short silently.
    ASSERT_LE(c.Written.size(), c.Capacity);
    const Bytes out(target.get(), target.get() + c.Capacity);
    Bytes expected = c.Written;
    // Padding with Untouched makes every byte past Written a check that the decoder left it alone.
    expected.resize(c.Capacity, Untouched);
    EXPECT_EQ(out, expected);
}

TEST(Decoder, BaseUnpackAndPackRaiseTheAbstractError) {
    TDecoder base;
    const uint8_t packed[1] = {0};
    uint8_t target[1] = {};
    const uint8_t* source = packed;
    uint8_t* dest = target;
    uint32_t stored = 0;
    EXPECT_THROW(base.Unpack(source, 1, dest, 1, 1, 1), EAbstractError);
    EXPECT_THROW(base.Pack(packed, target, 1, 1, stored), EAbstractError);
    EXPECT_NO_THROW({
        base.BeginUnpack();
        base.EndUnpack();
        base.BeginPack();
        base.EndPack();
    });
}

TEST(Decoder, DecodersWithoutAnEncoderStoreNothing) {
    const std::function<std::unique_ptr<TDecoder>()> makers[] = {
        Maker<TPCXRLEDecoder>(), Maker<TPackbitsRLEDecoder>(), Maker<TSGIRLEDecoder>(uint8_t{8}),
        Maker<TCUTRLEDecoder>(), Maker<TPSPRLEDecoder>(),      Maker<TRLADecoder>()};
    for (const auto& make : makers) {
        auto decoder = make();
        const uint8_t pixels[4] = {1, 1, 1, 1};
        uint8_t target[8] = {};
        // Starting at 99 shows that Pack sets stored to zero rather than leaving it as it was.
        uint32_t stored = 99;
        decoder->Pack(pixels, target, sizeof target, 4, stored);
        EXPECT_EQ(stored, 0u);
        EXPECT_EQ(Bytes(target, target + 8), Bytes(8, 0));
    }
}
