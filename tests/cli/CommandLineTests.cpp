// The commands run in this process on pictures of two small test classes, so that every
// bitmap format and properties record can be shown without a real reader.
#include <gtest/gtest.h>

#include <cstring>

#include "CliTestSupport.h"
#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/ImageGraphic.h"
#include "Platform/MessageBox.h"
#include "Platform/Picture.h"

using namespace kestrova;
using kestrova::test::Bytes;
using kestrova::test::ByteWriter;

namespace {

// A test picture file: "KTI", bitmap format, width and height (16-bit LE), palette count,
// flags (1 = warn, 2 = report progress), the properties scheme, bits per sample, samples
// per pixel, bits per pixel, compression and gamma × 10, the palette (RGB triples), then
// the rows, each (width × bits + 7) / 8 bytes.
enum TestFlags : uint8_t { Warn = 1, ReportProgress = 2 };

// Builds one KTI file through File(). The defaults are a 1×1 Rgb24 picture with no palette, no
// flags and no rows. Each row must be exactly as long as ReadTestPicture computes from the format
// and width; the file stores no row lengths.
struct TTestPicture {
    BitmapFormat Format = BitmapFormat::Rgb24;
    int Width = 1;
    int Height = 1;
    TPalette Palette;
    uint8_t Flags = 0;
    TImageProperties Properties;
    std::vector<Bytes> Rows;

    Bytes File() const {
        const TImageProperties& p = Properties;
        ByteWriter w;
        // The header is 16 bytes: 3 magic, 1 format, 2 width, 2 height, 1 palette count, 1 flags
        // and 6 property bytes. ReadTestPicture reads exactly that size.
        w.Text("KTI").U8(static_cast<unsigned>(Format)).U16LE(static_cast<unsigned>(Width));
        w.U16LE(static_cast<unsigned>(Height)).U8(static_cast<unsigned>(Palette.size())).U8(Flags);
        w.U8(static_cast<unsigned>(p.Scheme)).U8(p.BitsPerSample).U8(p.SamplesPerPixel).U8(p.BitsPerPixel);
        // The gamma is stored as a whole number of tenths. 2.2 × 10 + 0.5 = 22.5 truncates to 22,
        // which the reader turns back into 2.2.
        w.U8(static_cast<unsigned>(p.Compression)).U8(static_cast<unsigned>(p.Gamma * 10 + 0.5f));
        for (const TPaletteEntry& e : Palette) w.U8(e.Red).U8(e.Green).U8(e.Blue);
        for (const Bytes& row : Rows) w.Raw(row);
        return w.Data;
    }
};

// Both test classes read files through this function. TTestBitmap passes a null properties
// pointer, so only the bitmap is filled. If the stream ends before the data does, ReadBuffer
// fails. The truncated-file case expects that failure to reach stderr as "Stream read error".
void ReadTestPicture(TStream& stream, TBitmap& bitmap, TImageProperties* properties) {
    uint8_t h[16];
    stream.ReadBuffer(h, sizeof h);
    // Only the first 3 bytes are compared. A file of 20 'x' bytes fails here with the message the
    // failure test expects.
    if (std::memcmp(h, "KTI", 3) != 0) throw EInvalidGraphic("not a test picture");
    // The command line turns this message box into a "warning: " line on stderr, as
    // WarningsGoToStderrAndProgressOnlyToATerminal checks.
    if (h[9] & Warn) ShowMessageBox("Kestrova", "odd test header", MessageBoxKind::Warning);
    if (properties) {
        properties->Scheme = static_cast<ColorScheme>(h[10]);
        properties->BitsPerSample = h[11];
        properties->SamplesPerPixel = h[12];
        properties->BitsPerPixel = h[13];
        properties->Compression = static_cast<CompressionKind>(h[14]);
        properties->Gamma = h[15] / 10.0f;
        // Width and height are little-endian: bytes 4 and 5, and bytes 6 and 7.
        properties->Width = h[4] | h[5] << 8;
        properties->Height = h[6] | h[7] << 8;
    }
    // The format byte is cast straight to BitmapFormat with no check.
    bitmap.SetPixelFormat(static_cast<BitmapFormat>(h[3]));
    bitmap.SetSize(h[4] | h[5] << 8, h[6] | h[7] << 8);
    // A palette is read only when the count byte is non-zero. Each entry takes 3 bytes from the
    // stream.
    if (h[8]) {
        TPalette palette(h[8]);
        for (TPaletteEntry& e : palette) {
            stream.ReadBuffer(&e.Red, 1);
            stream.ReadBuffer(&e.Green, 1);
            stream.ReadBuffer(&e.Blue, 1);
        }
        bitmap.SetPalette(palette);
    }
    // The row size rounds the bits up to whole bytes. Rgb15 at width 2 gives (2 × 16 + 7) / 8 = 4
    // bytes, and Indexed4 at width 1 gives (4 + 7) / 8 = 1 byte. Each row is read straight into
    // ScanLine(y).
    size_t rowBytes = (static_cast<size_t>(bitmap.Width()) * BitsPerPixelOf(bitmap.PixelFormat()) + 7) / 8;
    for (int32_t y = 0; y < bitmap.Height(); ++y) stream.ReadBuffer(bitmap.ScanLine(y), static_cast<int64_t>(rowBytes));
}

class TTestImage : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TTestImage)
public:
    void ReadImage(TStream& stream) override {
        // Properties is reset first so that a reused object keeps none of an earlier file's
        // values.
        Properties = TImageProperties{};
        ProgressStart("Loading data...");
        ReadTestPicture(stream, *this, &Properties);
        // Progress is reported once per row after the whole picture has been read; the rows only
        // drive the progress calls.
        for (int32_t y = 0; y < Height(); ++y) ProgressRow(y, Height());
        ProgressEnd();
    }
};
KESTROVA_DEFINE_GRAPHIC_CLASS(TTestImage, &TImageGraphic::Class())

// Stands for the platform's own classes, which keep no properties record.
class TTestBitmap : public TBitmap {
    KESTROVA_GRAPHIC_CLASS(TTestBitmap)
public:
    // Passing no properties record makes info derive every field from the bitmap, as
    // InfoDerivesTheFieldsOfOtherClassesFromTheBitmap checks.
    void LoadFromStream(TStream& stream) override { ReadTestPicture(stream, *this, nullptr); }
};
KESTROVA_DEFINE_GRAPHIC_CLASS(TTestBitmap, &TBitmap::Class())

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is one shared instance. TearDown removes both classes so that no later test
        // sees these extensions.
        PictureFormatRegistry::Instance().Add("kti", "Test images", TTestImage::Class());
        PictureFormatRegistry::Instance().Add("ktb", "Test bitmaps", TTestBitmap::Class());
    }
    void TearDown() override {
        PictureFormatRegistry::Instance().RemoveClass(TTestImage::Class());
        PictureFormatRegistry::Instance().RemoveClass(TTestBitmap::Class());
    }

    // Gives the file's full path as a string, ready to pass as an argument.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = Dir / name;
        test::WriteFile(path, bytes);
        return path;
    }

    test::TTempDir Dir;
};

// Each row is 6 bytes: 2 pixels × 24 bits / 8.
TTestPicture Rgb24Picture() {
    TTestPicture p;
    p.Width = 2;
    p.Height = 2;
    p.Properties.Scheme = ColorScheme::RGB;
    p.Properties.BitsPerSample = 8;
    p.Properties.SamplesPerPixel = 3;
    p.Properties.BitsPerPixel = 24;
    p.Properties.Compression = CompressionKind::RunLength;
    p.Properties.Gamma = 2.2f;
    p.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    return p;
}

}  // namespace

TEST_F(CommandLine, InfoPrintsThePropertiesOfAnImageClass) {
    std::string file = Write("p.kti", Rgb24Picture().File());
    test::TRunResult r = test::RunInProcess({"info", file});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    // The gamma line shows 2.2 because it comes from the stored 22 divided by 10.
    EXPECT_EQ(r.OutLines(), (std::vector<std::string>{
                                "class: TTestImage", "width: 2", "height: 2", "scheme: RGB", "bits-per-sample: 8",
                                "samples-per-pixel: 3", "bits-per-pixel: 24", "compression: RunLength",
                                "gamma: 2.2", "pixel-format: Rgb24", "palette-entries: 0"}));
}

// TTestBitmap keeps no properties, so each field comes from the pixel format. Compression
// Unspecified and gamma 1 are what info prints when there is no record.
TEST_F(CommandLine, InfoDerivesTheFieldsOfOtherClassesFromTheBitmap) {
    struct Case {
        BitmapFormat Format;
        const char* Scheme;
        const char* BitsPerSample;
        const char* SamplesPerPixel;
        const char* BitsPerPixel;
        const char* PaletteEntries;
    };
    for (const Case& c : {Case{BitmapFormat::Indexed4, "Indexed", "4", "1", "4", "3"},
                          Case{BitmapFormat::Rgb16, "BGR", "0", "3", "16", "0"},
                          Case{BitmapFormat::Rgb32, "BGRA", "8", "4", "32", "0"}}) {
        SCOPED_TRACE(BitmapFormatName(c.Format));
        TTestPicture p;
        p.Format = c.Format;
        // One 4-byte row is enough for each format here, since a 1-pixel row needs at most 4
        // bytes. Bytes past the row size are never read.
        p.Rows = {Bytes(4, 0)};
        // Only the Indexed4 case has a palette; its three entries give "palette-entries: 3".
        if (c.Format == BitmapFormat::Indexed4) p.Palette = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}};
        // Each case overwrites the same p.ktb.
        test::TRunResult r = test::RunInProcess({"info", Write("p.ktb", p.File())});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.OutLines(),
                  (std::vector<std::string>{"class: TTestBitmap", "width: 1", "height: 1",
                                            std::string("scheme: ") + c.Scheme,
                                            std::string("bits-per-sample: ") + c.BitsPerSample,
                                            std::string("samples-per-pixel: ") + c.SamplesPerPixel,
                                            std::string("bits-per-pixel: ") + c.BitsPerPixel,
                                            "compression: Unspecified", "gamma: 1",
                                            std::string("pixel-format: ") + BitmapFormatName(c.Format),
                                            std::string("palette-entries: ") + c.PaletteEntries}));
    }
}

TEST_F(CommandLine, ConvertWritesEachOutputFormat) {
    TTestPicture p;
    p.Format = BitmapFormat::Rgb15;
    p.Width = 2;
    // Read as 16-bit little-endian values, these give 0x7C00 (red 31) and 0x001F (blue 31). Both
    // 5-bit values of 31 are expected as 255 in every output.
    p.Rows = {{0x00, 0x7C, 0x1F, 0x00}};  // red 31; blue 31
    std::string file = Write("p.kti", p.File());
    Bytes rgb{255, 0, 0, 0, 0, 255};

    EXPECT_EQ(test::RunInProcess({"convert", file, Dir / "o.ppm"}).ExitCode, 0);
    Bytes ppm = test::ReadFile(Dir / "o.ppm");
    // The pixel data is at the end of the PPM and PAM files, so the last 6 bytes are the two RGB
    // pixels.
    EXPECT_EQ(Bytes(ppm.end() - 6, ppm.end()), rgb);
    // The upper-case ".PAM" is expected to convert as well.
    EXPECT_EQ(test::RunInProcess({"convert", file, Dir / "o.PAM"}).ExitCode, 0);
    Bytes pam = test::ReadFile(Dir / "o.PAM");
    EXPECT_EQ(Bytes(pam.end() - 6, pam.end()), rgb);
    EXPECT_EQ(test::RunInProcess({"convert", file, Dir / "o.png"}).ExitCode, 0);
    EXPECT_EQ(test::ReadPng(Dir / "o.png").Pixels, rgb);

    p.Format = BitmapFormat::Rgb32;
    p.Rows = {{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(test::RunInProcess({"convert", Write("a.kti", p.File()), Dir / "a.png"}).ExitCode, 0);
    test::TPngImage rgba = test::ReadPng(Dir / "a.png");
    EXPECT_EQ(rgba.Channels, 4);
    // Each Rgb32 pixel is stored blue, green, red, alpha, so {1,2,3,4} becomes RGBA {3,2,1,4} in
    // the PNG.
    EXPECT_EQ(rgba.Pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

// Each bad file goes through info, convert and bench. Every run must exit 1, print nothing to
// stdout, and start stderr with "error: <path>: <message>". Afterwards, no o.png may exist.
TEST_F(CommandLine, FailuresAreExitStatusOneWithAnErrorLineAndNoOutput) {
    TTestPicture empty;
    // Width 0 with the default height 1 and no rows gives "the file holds no picture".
    empty.Width = 0;
    Bytes truncated = Rgb24Picture().File();
    // Dropping the last byte cuts the final pixel row short.
    truncated.resize(truncated.size() - 1);
    struct Case {
        const char* Name;
        Bytes File;
        std::string Message;
    };
    for (const Case& c : {Case{"empty.kti", empty.File(), "the file holds no picture"},
                          Case{"short.kti", truncated, "Stream read error"},
                          Case{"bad.kti", Bytes(20, 'x'), "not a test picture"}}) {
        SCOPED_TRACE(c.Name);
        std::string file = Write(c.Name, c.File);
        for (std::vector<std::string> args : {std::vector<std::string>{"info", file},
                                              std::vector<std::string>{"convert", file, Dir / "o.png"},
                                              std::vector<std::string>{"bench", file, "--repeat", "2"}}) {
            test::TRunResult r = test::RunInProcess(args);
            EXPECT_EQ(r.ExitCode, 1) << args[0];
            EXPECT_EQ(r.Out, "") << args[0];
            EXPECT_EQ(r.ErrFirstLine(), "error: " + file + ": " + c.Message) << args[0];
        }
        EXPECT_FALSE(std::filesystem::exists(Dir / "o.png"));
    }
    EXPECT_EQ(test::RunInProcess({"info", (Dir / "none.kti").string()}).ErrFirstLine(),
              "error: " + (Dir / "none.kti").string() + ": Cannot open file " + (Dir / "none.kti").string());
}

TEST_F(CommandLine, WarningsGoToStderrAndProgressOnlyToATerminal) {
    TTestPicture p = Rgb24Picture();
    p.Flags = Warn | ReportProgress;
    std::string file = Write("p.kti", p.File());
    // errIsTerminal keeps its default of false, so stderr must hold only the warning and no
    // progress. info still prints its 11 lines.
    test::TRunResult r = test::RunInProcess({"info", file});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "warning: odd test header\n");
    EXPECT_EQ(r.OutLines().size(), 11u);
    // The hook is the command's only: it is gone afterwards.
    MessageBoxHook previous = SetMessageBoxHook({});
    EXPECT_FALSE(previous);
}

// A reader that keeps a picture whose file ends early says so: one warning line, exit 0.
TEST_F(CommandLine, APictureWhoseFileEndsEarlyLoadsWithAWarningLine) {
    // A run-length Targa file of 4 x 3 pixels whose one packet fills the first row.
    const Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0x20, 0x83, 1, 2, 3};
    TImageFormatsScope formats;  // the program's own registry, as kestrova-cli's main sets it up
    std::string file = Write("cut.tga", tga);
    // The Targa reader keeps the partial picture, so info succeeds and the warning is the only
    // stderr line.
    test::TRunResult r = test::RunInProcess({"info", file});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "warning: Targa file ends early; the rest of the picture is blank.\n");
}

TEST_F(CommandLine, BenchPrintsTimingsOfTheDecodedPicture) {
    std::string file = Write("p.ktb", Rgb24Picture().File());
    // With --repeat 3, bench prints exactly three key lines in a fixed order.
    test::TRunResult r = test::RunInProcess({"bench", file, "--repeat", "3"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> lines = r.OutLines();
    ASSERT_EQ(lines.size(), 3u);
    const char* keys[] = {"decode-ms-median: ", "decode-ms-min: ", "megapixels-per-s: "};
    double values[3];
    for (int i = 0; i < 3; ++i) {
        // rfind with position 0 matches only at the start, so this checks that the line begins
        // with the key.
        ASSERT_EQ(lines[i].rfind(keys[i], 0), 0u) << lines[i];
        values[i] = std::stod(lines[i].substr(std::strlen(keys[i])));
    }
    // The minimum may not exceed the median, and the throughput must be positive.
    EXPECT_LE(values[1], values[0]);
    EXPECT_GT(values[2], 0);
}
