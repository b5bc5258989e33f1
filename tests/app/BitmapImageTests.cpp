#include <gtest/gtest.h>

#include "BitmapImage.h"
#include "Platform/Bitmap.h"
#include "Platform/Metafile.h"

namespace kestrova::app {
namespace {

// Every pixel of the Qt copy has the colour the bitmap itself answers for it.
TEST(BitmapImageTest, ConvertsEveryFormatAsTheBitmapReadsIt) {
    for (BitmapFormat format : {BitmapFormat::Indexed1, BitmapFormat::Indexed4, BitmapFormat::Indexed8,
                                BitmapFormat::Rgb15, BitmapFormat::Rgb16, BitmapFormat::Rgb24, BitmapFormat::Rgb32,
                                BitmapFormat::DeviceDependent}) {
        SCOPED_TRACE(BitmapFormatName(format));
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(13, 5);  // odd width: padded rows, a half-used last byte
        // A short palette: indices past its end must show black.
        if (format == BitmapFormat::Indexed4 || format == BitmapFormat::Indexed8)
            bitmap.SetPalette({{255, 0, 0, 0}, {0, 255, 0, 0}, {10, 20, 30, 0}});
        for (int y = 0; y < 5; ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            for (size_t i = 0; i < bitmap.RowStride(); ++i) row[i] = static_cast<uint8_t>(i * 37 + y * 101 + 5);
        }
        const QImage image = ImageOfBitmap(bitmap);
        ASSERT_EQ(image.size(), QSize(13, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) {
                const TColor c = bitmap.Pixel(x, y);
                EXPECT_EQ(image.pixel(x, y), qRgb(RedOf(c), GreenOf(c), BlueOf(c))) << x << "," << y;
            }
    }
}

TEST(BitmapImageTest, EmptyPicturesAndNonBitmapsGiveNullImages) {
    TBitmap empty;
    EXPECT_TRUE(ImageOfBitmap(empty).isNull());
    TMetafile metafile;
    EXPECT_TRUE(ImageOfGraphic(&metafile).isNull());
    EXPECT_TRUE(ImageOfGraphic(nullptr).isNull());
}

TEST(BitmapImageTest, HugePicturesAreSampledDown) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(BitmapFormat::Indexed1);
    bitmap.SetSize(9000, 8000);  // 72 million pixels in 9 MB
    const QImage image = ImageOfBitmap(bitmap);
    EXPECT_EQ(image.size(), QSize(4500, 4000));
}

}  // namespace
}  // namespace kestrova::app
