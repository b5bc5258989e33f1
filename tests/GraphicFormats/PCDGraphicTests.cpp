/*
 * Tests the Photo-CD reader TPCDGraphic and its in-place chroma doubling UpsampleDouble against
 * packs built in memory. The helpers lay out planes as a pack stores them. First comes a header of
 * 2048-byte sectors holding a signature, an image count and a rotation byte. Then come groups of
 * two luma rows, each followed by one half-width row of each chroma plane. ReferenceDouble
 * restates the doubling rules on a separate plane, and decoded pixels are compared with grey
 * patterns, a reference colour conversion and each rotation. Further tests cover probing, the size
 * each resolution index reports, truncated data, progress stages and loading by extension.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/PCDGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;

// Packs are addressed in sectors of this many bytes; the header that probing and ReadProperties
// examine spans three of them, 6144 bytes.
constexpr size_t Sector = 2048;

// A picture as a pack stores it: full-size luma and half-size chroma planes.
struct StoredPlanes {
    // The defaults are the Base resolution, 768 x 512.
    int Width = 768, Height = 512;
    // Y holds Width x Height samples; C1 and C2 each hold a quarter of that, at half width and
    // half height.
    Bytes Y, C1, C2;

    // Row-major luma sample at column x, row y.
    uint8_t Luma(int x, int y) const { return Y[static_cast<size_t>(y) * Width + x]; }
};

// Luma that tells every pixel's place, with neutral chroma, so that each pixel decodes to
// the grey of its luma (the Photo YCC tables hold 0 at C1 = 156 and C2 = 137).
StoredPlanes GreyPattern(int width, int height) {
    StoredPlanes p;
    p.Width = width;
    p.Height = height;
    p.Y.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.Y[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 7 + y * 13);
    p.C1.assign(p.Y.size() / 4, 156);
    p.C2.assign(p.Y.size() / 4, 137);
    return p;
}

// The planes stored as groups of two luma rows, one C1 row and one C2 row.
Bytes GroupedRows(const StoredPlanes& p) {
    Bytes data;
    // Each group is 2w luma bytes plus two chroma rows of w/2 bytes, 3w in all. That is 2304 bytes
    // at 768 wide, in 256 groups for 512 rows.
    const size_t w = static_cast<size_t>(p.Width), half = w / 2;
    for (int g = 0; g < p.Height / 2; ++g) {
        // Turns a sample offset into an iterator for the range inserts below.
        const auto at = [](const Bytes& plane, size_t offset) {
            return plane.begin() + static_cast<ptrdiff_t>(offset);
        };
        data.insert(data.end(), at(p.Y, 2 * g * w), at(p.Y, (2 * g + 2) * w));
        data.insert(data.end(), at(p.C1, g * half), at(p.C1, (g + 1) * half));
        data.insert(data.end(), at(p.C2, g * half), at(p.C2, (g + 1) * half));
    }
    return data;
}

void PutText(Bytes& bytes, size_t offset, const char* text) { std::memcpy(&bytes[offset], text, std::strlen(text)); }

// An image pack: "PCD" in its second sector, the rotation byte, the image count, and the
// Base image from sector 96. Only the low two bits of the rotation byte count.
Bytes ImagePack(const StoredPlanes& p, uint8_t rotationByte, uint16_t images = 1) {
    // 96 zero sectors come first, so the Base image data starts at byte 196608.
    Bytes pack(96 * Sector, 0);
    // The image-pack signature starts the second sector, at offset 2048.
    PutText(pack, Sector, "PCD_IPI");
    // Offset 3586 lies 1538 bytes into the second sector.
    pack[3586] = rotationByte;
    // The image count is stored big-endian in bytes 10 and 11.
    pack[10] = static_cast<uint8_t>(images >> 8);
    pack[11] = static_cast<uint8_t>(images);
    const Bytes data = GroupedRows(p);
    pack.insert(pack.end(), data.begin(), data.end());
    return pack;
}

// An overview pack with its first thumbnail from sector 5.
Bytes OverviewPack(const StoredPlanes& thumbnail, uint16_t images) {
    // Five sectors of header, so the first thumbnail starts at byte 10240.
    Bytes pack(5 * Sector, 0);
    // The overview signature starts the very first sector.
    PutText(pack, 0, "PCD_OPA");
    pack[10] = static_cast<uint8_t>(images >> 8);
    pack[11] = static_cast<uint8_t>(images);
    const Bytes data = GroupedRows(thumbnail);
    pack.insert(pack.end(), data.begin(), data.end());
    return pack;
}

std::unique_ptr<TPCDGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPCDGraphic>();
    // The stream only views the bytes; the load finishes inside this call, while file is still
    // alive.
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

// Pixel (x, y) of a 24-bit bitmap as blue, green, red.
std::array<uint8_t, 3> PixelAt(const TBitmap& b, int x, int y) {
    // Three bytes per pixel along the scan line.
    const uint8_t* p = b.ScanLine(y) + 3 * static_cast<size_t>(x);
    return {p[0], p[1], p[2]};
}

// The doubling written straight from its rules into a separate plane.
Bytes ReferenceDouble(const Bytes& in, size_t w, size_t h) {
    // The output is 2w wide and 2h high.
    const size_t W = 2 * w;
    Bytes out(W * 2 * h);
    auto i = [&](size_t y, size_t x) -> unsigned { return in[y * w + x]; };
    // On even output rows, each input sample lands on an even column. The odd column after it gets
    // the rounded-up average of the sample and its right neighbour; the last odd column repeats
    // its left sample.
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            out[2 * y * W + 2 * x] = static_cast<uint8_t>(i(y, x));
            out[2 * y * W + 2 * x + 1] =
                static_cast<uint8_t>(x + 1 < w ? (i(y, x) + i(y, x + 1) + 1) / 2 : i(y, x));
        }
    }
    auto o = [&](size_t y, size_t x) -> unsigned { return out[y * W + x]; };
    // On odd rows between two even rows, even columns and the last column average the samples
    // above and below. Other odd columns average the four diagonal neighbours, rounding with + 2.
    for (size_t y = 0; y + 1 < h; ++y) {
        for (size_t x = 0; x < W; ++x) {
            unsigned v;
            if (x % 2 == 0 || x == W - 1) v = (o(2 * y, x) + o(2 * y + 2, x) + 1) / 2;
            else v = (o(2 * y, x - 1) + o(2 * y, x + 1) + o(2 * y + 2, x - 1) + o(2 * y + 2, x + 1) + 2) / 4;
            out[(2 * y + 1) * W + x] = static_cast<uint8_t>(v);
        }
    }
    // The last output row has no even row below it, so it copies the row above.
    std::copy_n(out.begin() + static_cast<ptrdiff_t>((2 * h - 2) * W), W,
                out.begin() + static_cast<ptrdiff_t>((2 * h - 1) * W));
    return out;
}

TEST(UpsampleDouble, TwoByTwoExample) {
    const uint8_t a = 10, b = 21, c = 200, d = 3;
    // Stride 4: the input occupies the first two samples of rows 0 and 1.
    Bytes plane(16, 0);
    // Comma expressions: four assignments fill a 2 x 2 block at stride 4.
    plane[0] = a, plane[1] = b, plane[4] = c, plane[5] = d;
    UpsampleDouble(2, 2, 4, plane);
    // Rows 2 and 3 are input row 1 doubled, then copied; with c = 200 and d = 3, the middle sample
    // is (203 + 1) / 2 = 102.
    const Bytes third = {c, (c + d + 1) / 2, d, d};
    // In row 1, even columns are vertical averages, (10 + 200 + 1) / 2 = 105. The four-sample
    // average is (10 + 21 + 200 + 3 + 2) / 4 = 59, and the last column is vertical again, (21 + 3
    // + 1) / 2 = 12.
    const Bytes expected = {a, (a + b + 1) / 2, b, b,
                            (a + c + 1) / 2, (a + b + c + d + 2) / 4, (b + d + 1) / 2, (b + d + 1) / 2,
                            third[0], third[1], third[2], third[3],
                            third[0], third[1], third[2], third[3]};
    EXPECT_EQ(plane, expected);
}

// In place inside a wider plane: every size matches the rules, and the samples beyond
// 2w columns and 2h rows stay as they were.
TEST(UpsampleDouble, InPlaceMatchesTheRulesForEverySize) {
    // The fixed seed makes any failure repeat.
    std::mt19937 random(5);
    for (auto [w, h] : {std::pair{1u, 1u}, {1u, 4u}, {4u, 1u}, {5u, 3u}, {16u, 9u}}) {
        // Three spare columns and one spare row beyond the 2w x 2h output expose any write outside
        // it.
        const size_t stride = 2 * w + 3;
        Bytes plane(stride * (2 * h + 1));
        // A random fill, so both the input and the margin that must stay untouched come from the
        // plane itself.
        for (auto& v : plane) v = static_cast<uint8_t>(random());
        const Bytes before = plane;
        Bytes input(w * h);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) input[y * w + x] = plane[y * stride + x];

        UpsampleDouble(w, h, stride, plane);
        const Bytes expected = ReferenceDouble(input, w, h);
        for (size_t y = 0; y < 2 * h + 1; ++y) {
            for (size_t x = 0; x < stride; ++x) {
                // Inside the output area the reference result applies; outside it, the original
                // random byte must remain.
                const uint8_t want = y < 2 * h && x < 2 * w ? expected[y * 2 * w + x] : before[y * stride + x];
                ASSERT_EQ(plane[y * stride + x], want) << w << " x " << h << " at " << x << ", " << y;
            }
        }
    }
}

TEST(UpsampleDouble, SizesThatDoNotFitChangeNothing) {
    Bytes plane(16, 7);
    UpsampleDouble(3, 2, 4, plane);  // stride below 2w
    UpsampleDouble(2, 3, 4, plane);  // 2h rows pass the plane
    UpsampleDouble(0, 2, 4, plane);
    EXPECT_EQ(plane, Bytes(16, 7));
}

TEST(PCDGraphic, ProbeStreamLooksForEitherSignature) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    };
    // 6145 bytes, one more than the three-sector header.
    Bytes imagePack(6145, 0);
    PutText(imagePack, Sector, "PCD");
    Bytes overview(6145, 0);
    PutText(overview, 0, "PCD_OPA");
    // The same bytes minus the last one: the probe needs more than 6144 bytes from its starting
    // position.
    Bytes exactly6144(imagePack.begin(), imagePack.end() - 1);
    // Filled with 'P' so that neither signature matches.
    Bytes other(6145, 'P');
    const std::vector<Case> cases = {
        {"image pack", imagePack, true},
        {"overview pack", overview, true},
        {"only 6144 bytes", exactly6144, false},
        {"no signature", other, false},
    };
    for (const auto& c : cases) {
        // Behind three bytes of something else: the probe starts at the position and returns to it.
        Bytes file = {1, 2, 3};
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        stream.SetPosition(3);
        EXPECT_EQ(TPCDGraphic::ProbeStream(stream), c.expected) << c.name;
        EXPECT_EQ(stream.Position(), 3) << c.name;
    }
}

TEST(PCDGraphic, ReadPropertiesReportsTheRequestedResolution) {
    struct Case {
        uint32_t index;
        uint8_t rotation;
        int32_t width, height;
        CompressionKind compression;
    };
    // Index 0 gives 192 x 128 and index 2 the Base 768 x 512. From index 3 the size doubles per
    // step up to 6144 x 4096 at 5, and larger indexes stay there; from index 3 on, the data is
    // Huffman-coded.
    const std::vector<Case> cases = {
        {0, 0, 192, 128, CompressionKind::Uncompressed},
        {2, 0, 768, 512, CompressionKind::Uncompressed},
        {3, 0, 1536, 1024, CompressionKind::PhotoCdHuffman},
        {4, 0, 3072, 2048, CompressionKind::PhotoCdHuffman},
        {5, 0, 6144, 4096, CompressionKind::PhotoCdHuffman},
        {9, 0, 6144, 4096, CompressionKind::PhotoCdHuffman},
        {2, 1, 512, 768, CompressionKind::Uncompressed},
        {2, 0xFE, 768, 512, CompressionKind::Uncompressed},
        {0, 3, 128, 192, CompressionKind::Uncompressed},
    };
    for (const auto& c : cases) {
        Bytes header(6144, 0);
        PutText(header, Sector, "PCD");
        // Only the low two bits count: 0xFE gives rotation 2, which keeps width and height, while
        // 1 and 3 swap them.
        header[3586] = c.rotation;
        // The count reads big-endian as 1 x 256 + 2 = 258.
        header[10] = 1;
        header[11] = 2;
        TReadOnlyMemoryStream stream(header.data(), static_cast<int64_t>(header.size()));
        TPCDGraphic image;
        ASSERT_TRUE(image.ReadProperties(stream, c.index));
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.Width, c.width) << c.index;
        EXPECT_EQ(p.Height, c.height) << c.index;
        EXPECT_EQ(p.Compression, c.compression) << c.index;
        EXPECT_EQ(p.Rotation, c.rotation & 3);
        EXPECT_EQ(p.ImageTotal, 258);
        EXPECT_FALSE(p.IsOverview);
        EXPECT_EQ(p.Scheme, ColorScheme::PhotoYCC);
        EXPECT_EQ(p.BitsPerSample, 8);
        EXPECT_EQ(p.SamplesPerPixel, 3);
        EXPECT_EQ(p.BitsPerPixel, 24);
    }

    Bytes overview(6144, 0);
    PutText(overview, 0, "PCD_OPA");
    // The overview count is 12, from the low byte alone.
    overview[11] = 12;
    TReadOnlyMemoryStream stream(overview.data(), static_cast<int64_t>(overview.size()));
    TPCDGraphic image;
    // An overview reports the thumbnail size whatever index is asked for.
    ASSERT_TRUE(image.ReadProperties(stream, 4));
    EXPECT_TRUE(image.Properties.IsOverview);
    EXPECT_EQ(image.Properties.Width, 192);
    EXPECT_EQ(image.Properties.Height, 128);
    EXPECT_EQ(image.Properties.ImageTotal, 12);

    Bytes neither(6144, 0);
    TReadOnlyMemoryStream plain(neither.data(), static_cast<int64_t>(neither.size()));
    // Without either signature, ReadProperties returns false rather than throwing.
    EXPECT_FALSE(image.ReadProperties(plain, 2));
    Bytes shortHeader(6143, 0);
    TReadOnlyMemoryStream shortStream(shortHeader.data(), static_cast<int64_t>(shortHeader.size()));
    // One byte short of the header, so the stream's read error propagates.
    EXPECT_THROW(image.ReadProperties(shortStream, 2), EReadError);
}

// Each rotation code: 0 and 2 keep the stored orientation, 1 turns a quarter
// counter-clockwise, 3 a quarter clockwise. Every pixel is checked.
TEST(PCDGraphic, ReadImageInEachRotation) {
    const StoredPlanes stored = GreyPattern(768, 512);
    for (uint8_t rotation : {0, 1, 2, 3}) {
        // The high bits are set to show that they are ignored.
        const auto image = Load(ImagePack(stored, static_cast<uint8_t>(0xF0 | rotation)));
        const bool upright = rotation % 2 == 0;
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Rgb24);
        ASSERT_EQ(image->Width(), upright ? 768 : 512) << int{rotation};
        ASSERT_EQ(image->Height(), upright ? 512 : 768) << int{rotation};
        // Properties keep the stored orientation even when the bitmap is turned.
        EXPECT_EQ(image->Properties.Width, 768);
        EXPECT_EQ(image->Properties.Height, 512);
        for (int r = 0; r < 512; ++r) {
            for (int x = 0; x < 768; ++x) {
                int bx = x, by = r;
                // Quarter turn counter-clockwise: stored pixel (0, 0) lands at bitmap (0, 767),
                // the bottom-left corner, and the stored top row runs up the left column.
                if (rotation == 1) bx = r, by = 767 - x;
                // Quarter turn clockwise: stored (0, 0) lands at (511, 0), the top-right corner.
                if (rotation == 3) bx = 511 - r, by = x;
                const uint8_t v = stored.Luma(x, r);
                const auto pixel = PixelAt(*image, bx, by);
                if (pixel != std::array<uint8_t, 3>{v, v, v})
                    FAIL() << "rotation " << int{rotation} << " stored pixel " << x << ", " << r;
            }
        }
    }
}

// Chroma rows belong to their group of two luma rows and are doubled before conversion,
// which uses the Photo YCC offsets and the Photo-CD luma weights.
TEST(PCDGraphic, ChromaIsDoubledAndConvertedWithPhotoCdWeights) {
    StoredPlanes stored = GreyPattern(768, 512);
    std::mt19937 random(11);
    // Chroma away from neutral within fixed ranges, so the conversion is tested with real colour.
    for (auto& v : stored.C1) v = static_cast<uint8_t>(100 + random() % 120);
    for (auto& v : stored.C2) v = static_cast<uint8_t>(60 + random() % 150);
    const auto image = Load(ImagePack(stored, 0));

    // Doubling the 384 x 256 chroma gives one sample per luma pixel of the 768 x 512 picture.
    const Bytes c1 = ReferenceDouble(stored.C1, 384, 256);
    const Bytes c2 = ReferenceDouble(stored.C2, 384, 256);
    TColorManager reference;
    const float weights[] = {0.2125f, 0.7154f, 0.0721f};
    // The reference converts single pixels from luma and already doubled chroma.
    reference.ConfigureYCbCr(weights, 1, 1);
    reference.SetSourceScheme(ColorScheme::PhotoYCC);
    // Every 37th row and every 5th column, which reaches both row parities and many group
    // positions.
    for (int r = 0; r < 512; r += 37) {
        for (int x = 0; x < 768; x += 5) {
            const size_t i = static_cast<size_t>(r) * 768 + x;
            // The input order is luma, C1, C2; the output is blue, green, red, in the order
            // PixelAt reads.
            const uint8_t pixel[3] = {stored.Y[i], c1[i], c2[i]};
            uint8_t bgr[3];
            reference.TranslateRow(pixel, bgr, 1);
            const auto got = PixelAt(*image, x, r);
            ASSERT_EQ(got, (std::array<uint8_t, 3>{bgr[0], bgr[1], bgr[2]})) << x << ", " << r;
        }
    }
}

// An overview pack shows its first thumbnail, 192 x 128.
TEST(PCDGraphic, OverviewPackShowsItsFirstThumbnail) {
    const StoredPlanes thumbnail = GreyPattern(192, 128);
    Bytes pack = OverviewPack(thumbnail, 3);
    // Each further thumbnail takes 192 x 128 x 3 / 2 = 36864 bytes; the 0x55 filler must not reach
    // the first thumbnail.
    pack.resize(pack.size() + 2 * 36864, 0x55);  // the thumbnails that follow
    const auto image = Load(pack);
    ASSERT_EQ(image->Width(), 192);
    ASSERT_EQ(image->Height(), 128);
    EXPECT_TRUE(image->Properties.IsOverview);
    for (int r = 0; r < 128; ++r)
        for (int x = 0; x < 192; ++x) {
            const uint8_t v = thumbnail.Luma(x, r);
            ASSERT_EQ(PixelAt(*image, x, r), (std::array<uint8_t, 3>{v, v, v})) << x << ", " << r;
        }
}

TEST(PCDGraphic, FailuresAndEmptyPictures) {
    // Neither signature: an empty picture and no error.
    Bytes other(100000, 0x20);
    const auto empty = Load(other);
    EXPECT_EQ(empty->Width(), 0);
    EXPECT_EQ(empty->Height(), 0);

    // Shorter than the header, or ending inside the image data: the stream's read error.
    Bytes shortHeader(6000, 0);
    PutText(shortHeader, 0, "PCD_OPA");
    EXPECT_THROW(Load(shortHeader), EReadError);
    Bytes cut = ImagePack(GreyPattern(768, 512), 0);
    // One byte is missing from the end of the last group's C2 row.
    cut.resize(cut.size() - 1);
    EXPECT_THROW(Load(cut), EReadError);
    // A valid header followed by a single byte of image data.
    Bytes headerOnly(6144 + 1, 0);
    PutText(headerOnly, Sector, "PCD");
    EXPECT_THROW(Load(headerOnly), EReadError);
}

TEST(PCDGraphic, ProgressStagesInOrder) {
    TPCDGraphic image;
    std::vector<std::string> stages;
    int running = 0;
    uint8_t lastPercent = 0;
    // Records the message of each starting note, and counts running notes while keeping the latest
    // percent.
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect&,
                           const std::string& msg) {
        if (stage == TProgressStage::ProgressStarting) stages.push_back(msg);
        if (stage == TProgressStage::ProgressRunning) ++running, lastPercent = percent;
    };
    const Bytes pack = ImagePack(GreyPattern(768, 512), 1);
    TReadOnlyMemoryStream stream(pack.data(), static_cast<int64_t>(pack.size()));
    image.LoadFromStream(stream);
    EXPECT_EQ(stages, (std::vector<std::string>{"Preparing...", "Loading data...", "Upsampling...", "Transfering..."}));
    // 256 equals the 512 stored rows taken in groups of two, and 512 equals the stored rows, even
    // though rotation 1 makes the bitmap 768 rows high.
    EXPECT_EQ(running, 256 + 2 + 512);
    EXPECT_EQ(lastPercent, 100);  // 511 x 100 / 512, rounded
}

TEST(PCDGraphic, LoadsByExtension) {
    // The singleton is reset so that only this test's registrations apply.
    PictureFormatRegistry::Instance().Reset();
    TImageFormatsScope formats;
    const auto folder = std::filesystem::temp_directory_path() / "kestrova-pcd-loading";
    std::filesystem::create_directories(folder);
    test::WriteFile(folder / "IMG0001.PCD", ImagePack(GreyPattern(768, 512), 3));
    TPicture picture;
    // TPicture chooses the graphic class from the file's extension, upper-case .PCD here.
    picture.LoadFromFile((folder / "IMG0001.PCD").string());
    EXPECT_NE(dynamic_cast<TPCDGraphic*>(picture.Graphic()), nullptr);
    // Rotation 3 turns the stored 768 x 512 picture to 512 wide and 768 high.
    EXPECT_EQ(picture.Width(), 512);
    EXPECT_EQ(picture.Height(), 768);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrova
