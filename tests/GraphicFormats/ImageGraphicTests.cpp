/*
 * Tests TImageGraphic, the base for image readers: property reset and copying, file probing,
 * row-driven progress reporting, and the byte-swap, difference-undo and error helpers.
 * TProbeGraphic is a minimal reader whose ReadImage calls ReadProperties, sets up the bitmap and
 * reports progress per row. This lets LoadFromStream be observed through OnProgress without any
 * file data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphicFormats/ImageGraphic.h"
#include "Platform/Exceptions.h"

using namespace kestrova;

namespace {

// A reader that fills a few properties and reports progress over `Rows` rows.
class TProbeGraphic : public TImageGraphic {
public:
    int Rows = 3;
    bool ReadProperties(TStream& stream, uint32_t index) override {
        // Calling the base first resets every property; the probe then fills width and height and
        // returns true to accept the stream.
        TImageGraphic::ReadProperties(stream, index);
        Properties.Width = 2;
        Properties.Height = Rows;
        return true;
    }
    void ReadImage(TStream& stream) override {
        // The probe reads no bytes, so an empty stream is enough to drive a whole load.
        ReadProperties(stream, 0);
        SetPixelFormat(BitmapFormat::Rgb24);
        SetSize(Properties.Width, Properties.Height);
        ProgressStart("Transfering...");
        for (int y = 0; y < Rows; ++y) ProgressRow(y, Rows);
        ProgressEnd();
    }
};

// One OnProgress notification as received, stored so it can be checked after the load ends.
struct Note {
    TProgressStage Stage;
    int Percent;
    bool Redraw;
    TRect Area;
    std::string Text;
};

}  // namespace

TEST(ImageGraphic, BaseReadPropertiesResetsEverythingWithoutReading) {
    TImageGraphic g;
    g.Properties.Width = 7;
    g.Properties.StripRowCounts = {1, 2, 3};
    g.Properties.Gamma = 0.45f;
    TMemoryStream s({1, 2, 3});
    // The base reads nothing and returns false, and the stream position stays at 0.
    EXPECT_FALSE(g.ReadProperties(s, 0));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(g.Properties.Width, 0);
    EXPECT_TRUE(g.Properties.StripRowCounts.empty());
    // After the reset, gamma is 1.0 and the colour scheme is unknown.
    EXPECT_FLOAT_EQ(g.Properties.Gamma, 1.0f);
    EXPECT_EQ(g.Properties.Scheme, ColorScheme::Unknown);
}

TEST(ImageGraphic, AssignmentCopiesPropertiesOnlyFromImageClasses) {
    TImageGraphic a;
    a.Properties.Width = 5;
    a.Properties.YCbCrSubSampling = {2, 2};
    a.SetPixelFormat(BitmapFormat::Rgb24);
    a.SetSize(5, 1);
    TImageGraphic b;
    // From another image graphic, both the properties and the bitmap are copied.
    b.Assign(a);
    EXPECT_EQ(b.Properties.Width, 5);
    EXPECT_EQ(b.Properties.YCbCrSubSampling, (TByteArray{2, 2}));
    EXPECT_EQ(b.Width(), 5);

    TBitmap plain;
    plain.SetPixelFormat(BitmapFormat::Indexed8);
    plain.SetSize(3, 3);
    // From a plain bitmap only the bitmap content is taken; Properties keep the values from the
    // last image-class assignment.
    b.Assign(plain);
    EXPECT_EQ(b.Properties.Width, 5);  // kept
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), BitmapFormat::Indexed8);
}

TEST(ImageGraphic, ProbeFileOnAMissingFileRaisesTheOpenError) {
    // Failing to open the file surfaces as EFOpenError before the probe function is ever reached.
    EXPECT_THROW(TImageGraphic::ProbeFile("/nonexistent/x.pcx", &TImageGraphic::ProbeStream), EFOpenError);
}

TEST(ImageGraphic, ProgressNotificationsFollowTheRows) {
    struct Case { int rows; std::vector<int> percents; };
    // Percent is row times 100 over the row count, rounded to nearest with halves going up. With 3
    // rows, row 2 gives 66.7 and is reported as 67; with 8 rows, row 1 gives 12.5 and is reported
    // as 13.
    const Case cases[] = {{1, {0}}, {3, {0, 33, 67}}, {8, {0, 13, 25, 38, 50, 63, 75, 88}}};
    for (const Case& c : cases) {
        TProbeGraphic g;
        g.Rows = c.rows;
        std::vector<Note> notes;
        g.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool redraw, const TRect& r,
                           const std::string& msg) { notes.push_back({stage, percent, redraw, r, msg}); };
        TMemoryStream s;
        g.LoadFromStream(s);
        // One starting note and one ending note around one running note per row.
        ASSERT_EQ(notes.size(), c.percents.size() + 2);
        EXPECT_EQ(notes.front().Stage, TProgressStage::ProgressStarting);
        EXPECT_EQ(notes.front().Text, "Transfering...");
        // The starting note covers the first row of the 2-pixel-wide image.
        EXPECT_EQ(notes.front().Area, (TRect{0, 0, 2, 1}));
        for (size_t i = 0; i < c.percents.size(); ++i) {
            const Note& n = notes[i + 1];
            EXPECT_EQ(n.Stage, TProgressStage::ProgressRunning);
            EXPECT_EQ(n.Percent, c.percents[i]) << "rows " << c.rows << " row " << i;
            EXPECT_TRUE(n.Redraw);
            EXPECT_EQ(n.Area.Top, static_cast<int>(i));
            EXPECT_EQ(n.Area.Bottom, static_cast<int>(i) + 1);
        }
        EXPECT_EQ(notes.back().Stage, TProgressStage::ProgressEnding);
        // The ending note asks for no redraw, unlike every running note.
        EXPECT_FALSE(notes.back().Redraw);
    }
}

TEST(ImageGraphic, SwapAndDifferenceHelpers) {
    uint8_t words[] = {1, 2, 3, 4};
    // The count is in 16-bit words, so 2 swaps four bytes pairwise.
    SwapBytes16(words, 2);
    EXPECT_EQ(std::vector<uint8_t>(words, words + 4), (std::vector<uint8_t>{2, 1, 4, 3}));
    uint8_t dwords[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes32(dwords, 2);
    EXPECT_EQ(std::vector<uint8_t>(dwords, dwords + 8), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(SwapValue32(0x11223344u), 0x44332211u);

    uint8_t row[] = {10, 5, 5, 250};
    // Each of the 3 samples after the first gets the preceding decoded value added, modulo 256:
    // 10, 15, 20, then 20 + 250 = 270 wraps to 14; the fourth input byte is the third sample after
    // the first.
    UndoHorizontalDifference1(row, 3);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{10, 15, 20, 14}));
    uint8_t rgb[] = {1, 2, 3, 1, 1, 1, 255, 0, 1};
    // Each channel runs separately over three-byte pixels; the third pixel's first sample is 2 +
    // 255, which wraps to 1.
    UndoHorizontalDifference3(rgb, 2);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), (std::vector<uint8_t>{1, 2, 3, 2, 3, 4, 1, 3, 5}));
    uint8_t rgba[] = {1, 2, 3, 4, 1, 1, 1, 1};
    UndoHorizontalDifference4(rgba, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{1, 2, 3, 4, 2, 3, 4, 5}));
    uint8_t untouched[] = {9, 9};
    // A count of 0 leaves the buffer as it was, for both helpers.
    UndoHorizontalDifference1(untouched, 0);
    SwapBytes16(untouched, 0);
    EXPECT_EQ(untouched[1], 9);
}

TEST(ImageGraphic, RaiseHelpersFormatTheirMessages) {
    try {
        // Each %s is replaced by the next argument of the list.
        RaiseInvalidImageFmt("Cannot load image. Invalid or unexpected %s image format.", {"PNG"});
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Cannot load image. Invalid or unexpected PNG image format.");
    }
    EXPECT_THROW(RaiseInvalidImage("x %s"), EInvalidGraphic);
}
