/*
 * Converts an 8-bit PCX and a 24-bit BMP to .tga with kestrova-cli and checks the 18-byte Targa
 * header. Byte 2 is the image type: 9 is run-length colour-mapped, 10 is run-length true-colour.
 * Byte 16 is the bits per pixel, and byte 17 = 32 sets the top-to-bottom origin bit (0x20). Each
 * file is then read back with `TTargaGraphic`, and each pixel must equal the source's.
 */
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "GraphicFormats/PCXGraphic.h"
#include "GraphicFormats/TargaGraphic.h"
#include "Platform/Streams.h"

using namespace kestrova;
using kestrova::test::Bytes;

// kestrova-cli convert writes .tga through the Targa writer: run-length encoded, top row
// first, and reading the file back gives the picture it decoded.
TEST(Program, ConvertWritesRunLengthTarga) {
    test::TTempDir dir;
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)});
    test::WriteFile(dir / "a.pcx", test::PcxFile8(3, 2, {0, 1, 2, 2, 2, 200}, palette));
    test::WriteFile(dir / "b.bmp", test::Bmp24File(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    struct Case {
        const char* Input;
        uint8_t ImageType, Depth;
    };
    for (const Case& c : {Case{"a.pcx", 9, 8}, Case{"b.bmp", 10, 24}}) {
        SCOPED_TRACE(c.Input);
        // The upper-case extension must still select the Targa writer.
        test::TRunResult r = test::RunProgram({"convert", dir / c.Input, dir / "out.TGA"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        const Bytes file = test::ReadFile(dir / "out.TGA");
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[2], c.ImageType);
        EXPECT_EQ(file[16], c.Depth);
        EXPECT_EQ(file[17], 32);

        std::unique_ptr<TBitmap> source = std::make_unique<TBitmap>();
        // The PCX is decoded by `TPCXGraphic` and the BMP by `TBitmap`, the same classes the
        // program picks.
        if (c.ImageType == 9) source = std::make_unique<TPCXGraphic>();
        source->LoadFromFile(dir / c.Input);
        TTargaGraphic targa;
        targa.LoadFromFile(dir / "out.TGA");
        ASSERT_EQ(targa.Width(), source->Width());
        ASSERT_EQ(targa.Height(), source->Height());
        for (int y = 0; y < source->Height(); ++y)
            for (int x = 0; x < source->Width(); ++x) EXPECT_EQ(targa.Pixel(x, y), source->Pixel(x, y));
    }
}
