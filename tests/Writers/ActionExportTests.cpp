// Exported actions read back through other libraries (giflib, libwebp's demuxer, libpng and
// the JSON beside a sheet) and compared pixel for pixel with the frames' own decode.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FormMain/FrmMain.h"
#include "FormMain/PlaceholderBits.h"
#include "GraphicFormats/FileFormatList.h"
#include "Platform/Bitmap.h"
#include "Platform/Picture.h"
#include "Writers/ActionExport.h"
#include "support/PcxBuilder.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

namespace kestrova::test {
namespace {

// The button-face colour passed in every request. The expected placeholder frame paints its
// non-ink pixels with it, so a match shows the export took the placeholder's background from the
// request.
constexpr TColor Face = RGBColor(201, 202, 203);

// Entry i is (i*r, i*g, i*b) cast to bytes. With factors of 0 or 1, Ramp(1,1,1) is a grey ramp
// whose entry 200 is 200,200,200, and Ramp(1,0,1) has no green.
Bytes Ramp(int r, int g, int b) {
    Bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i * r), uint8_t(i * g), uint8_t(i * b)});
    return palette;
}

Bytes Indexed(int width, int height, int seed, const Bytes& palette) {
    Bytes indexes(static_cast<size_t>(width * height));
    // Only indexes 0 to 10 occur. For seed 0 the row starts 0,7,3,10,6, and the seed shifts this
    // so frames 0 and 4 differ while sharing a palette.
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) % 11);
    return PcxFile8(width, height, indexes, palette);
}

// A 24-bit PCX (three planes) whose colour at (x, y) is colour(x, y).
Bytes TrueColour(int width, int height, const std::function<Rgb(int, int)>& colour) {
    PcxHeader header;
    header.Layout(3, 8, width, height);
    // PcxRows asks for each plane of each pixel, and plane n takes element n of the Rgb.
    const Bytes rows = PcxRows(header, [&](int x, int y, int plane) { return colour(x, y)[size_t(plane)]; });
    return Concat({header.Build(), PcxRle(rows)});
}

// The canvas of one frame as the window would show it, from the frame's own decode: each pixel
// an m x m block, centred, the rest in its top-left colour; RGB triples.
Bytes ExpectedCanvas(const TBitmap* frame, int32_t width, int32_t height, int m) {
    // With no frame, it draws the placeholder: its ink in black, the rest in Face.
    auto pixel = [&](int x, int y) -> TColor {
        if (frame) return frame->Pixel(x, y);
        return PlaceholderInk(x, y) ? clBlack : Face;
    };
    // The placeholder counts as 64 by 64.
    const int32_t fw = frame ? frame->Width() : 64, fh = frame ? frame->Height() : 64;
    // Example at the default size: canvas 128, frame 0 is 6 by 4, m 2, so left = 64 - 6 = 58 and
    // top = 64 - 4 = 60. Frame 1 (3 by 5) gives left 61 and top 59, because fw*m is halved after
    // multiplying.
    const int32_t left = width / 2 - fw * m / 2, top = height / 2 - fh * m / 2;
    Bytes canvas;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool inside = x >= left && x < left + fw * m && y >= top && y < top + fh * m;
            // Inside, integer division by m maps each m x m block back to one frame pixel.
            // Outside, the canvas repeats pixel (0, 0).
            const TColor c = inside ? pixel((x - left) / m, (y - top) / m) : pixel(0, 0);
            canvas.insert(canvas.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
        }
    return canvas;
}

// A unit whose Walk plays frames 0 to 4: two 8-bit frames on one palette, one on another, a
// 24-bit frame of few colours, and frame 2, which is not there (the placeholder).
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests bear out that an entry's first two numbers are a first frame and a count: walk
        // covers 0 to 4, and idle1's 10001 frames are refused. Guard plays frame 7, which is no
        // picture. No file is written for frame 2, so Walk meets the placeholder there.
        Ini("[Soldier]\nSequence=S\n[S]\nready=0,1,1\nwalk=0,5,1\nguard=7,1,1\nidle1=0,10001,1\n");
        Frame(0, Indexed(6, 4, 0, Ramp(1, 1, 1)));
        Frame(1, Indexed(3, 5, 3, Ramp(1, 0, 1)));
        // Five by three pixels with a distinct colour each: 15 colours, which the GIF test expects
        // in a 16-entry table.
        Frame(3, TrueColour(5, 3, [](int x, int y) { return Rgb{uint8_t(40 * x), uint8_t(60 * y), 7}; }));
        Frame(4, Indexed(6, 4, 5, Ramp(1, 1, 1)));
        Frame(7, PcxNotAPicture());
    }
    // Replaces Art.ini, so a test can override SetUp's version.
    void Ini(const std::string& text) { WriteFile(Dir / "Art.ini", Bytes(text.begin(), text.end())); }
    void Frame(int number, const Bytes& bytes) {
        // Names follow the window's frame numbering, giving "Soldier 0000.pcx" as Request uses and
        // "Soldier 0002.pcx" as the warning names.
        WriteFile(Dir / ("Soldier " + TFrmMain::FrameNumberText(uint32_t(number)) + ".pcx"), bytes);
    }
    // The default action is the lower-case "walk", while the sheet's JSON reports "Walk", so the
    // name is expected to match regardless of case.
    TExportRequest Request(const std::string& output, const std::string& action = "walk") {
        TExportRequest request;
        request.ArtIni = Dir / "Art.ini";
        request.FrameFile = Dir / "Soldier 0000.pcx";
        request.Action = action;
        request.Magnify = 2;
        // 120 ms becomes a GIF delay of 12 hundredths and WebP end times of 120, 240 and so on.
        request.DelayMs = 120;
        request.Output = Dir / output;
        request.ButtonFace = Face;
        return request;
    }
    // The expected canvases of frames 0 to 4 and their size.
    std::vector<Bytes> Expected(int32_t& width, int32_t& height, int m = 2) {
        // The pictures own the decoded bitmaps, and they must stay alive until the canvases are
        // drawn.
        std::vector<std::unique_ptr<TPicture>> pictures;
        std::vector<const TBitmap*> frames;
        // For the five-frame Walk, the canvas is expected to be a square of 64*m whatever the
        // frame sizes: 128 by 128 at magnification 2.
        width = height = 64 * m;
        for (int n = 0; n < 5; ++n) {
            const std::filesystem::path path = Dir / ("Soldier " + TFrmMain::FrameNumberText(uint32_t(n)) + ".pcx");
            if (!std::filesystem::exists(path)) {
                // A missing file, frame 2 here, becomes the placeholder.
                frames.push_back(nullptr);
                continue;
            }
            pictures.push_back(std::make_unique<TPicture>());
            pictures.back()->LoadFromFile(path);
            frames.push_back(dynamic_cast<const TBitmap*>(pictures.back()->Graphic()));
        }
        std::vector<Bytes> canvases;
        for (const TBitmap* frame : frames) canvases.push_back(ExpectedCanvas(frame, width, height, m));
        return canvases;
    }

    TImageFormatsScope Formats;
    TTempDir Dir;
};

// The one warning each Walk export returns, because frame 2 has no file.
const std::vector<std::string> PlaceholderWarning{
    "Soldier 0002.pcx is not listed: the Missing Frame placeholder takes its place"};

// Deleter that closes the giflib handle. The null error pointer discards the close's error code.
struct TGifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::unique_ptr<GifFileType, TGifCloser> ReadGif(const std::filesystem::path& path) {
    int error = 0;
    // The handle is wrapped before the checks, so a failed DGifSlurp still closes it. Slurping
    // reads every image and its extension blocks into SavedImages.
    std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) throw std::runtime_error("giflib cannot read " + path.string());
    return gif;
}

Bytes GifFrameRgb(const GifFileType* gif, int i) {
    const SavedImage& image = gif->SavedImages[i];
    // A frame's local colour table wins over the global one.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    Bytes rgb;
    // Assumes the frame covers Width by Height in row order. The test checks that the width equals
    // the canvas width before comparing.
    const size_t count = size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height);
    for (size_t p = 0; p < count; ++p) {
        const GifColorType& c = map->Colors[image.RasterBits[p]];
        rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
    }
    return rgb;
}

}  // namespace

TEST_F(ExportTest, GifFramesMatchTheFramesOwnDecode) {
    // The upper-case ".GIF" must still select GIF.
    EXPECT_EQ(ExportAction(Request("walk.GIF")), PlaceholderWarning);
    int32_t width = 0, height = 0;
    const std::vector<Bytes> expected = Expected(width, height);
    auto gif = ReadGif(Dir / "walk.GIF");
    ASSERT_EQ(gif->SWidth, width);
    ASSERT_EQ(gif->SHeight, height);
    ASSERT_EQ(gif->ImageCount, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Each frame must span the whole canvas for its raster to be comparable with the expected
        // canvas.
        EXPECT_EQ(gif->SavedImages[i].ImageDesc.Width, width);
        EXPECT_EQ(GifFrameRgb(gif.get(), i), expected[size_t(i)]);
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 12);
        // The export writes every frame opaque, with no transparent index.
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
    }
    // The first frame's palette is the global table, kept whole; frame 4 shares it, the others
    // carry their own.
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    // Frame 0 uses only indexes 0 to 10, so entry 200 still holding grey 200 shows the table was
    // not trimmed.
    EXPECT_EQ(gif->SColorMap->Colors[200].Red, 200);
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.ColorMap, nullptr);
    EXPECT_NE(gif->SavedImages[1].ImageDesc.ColorMap, nullptr);
    EXPECT_NE(gif->SavedImages[2].ImageDesc.ColorMap, nullptr);
    EXPECT_NE(gif->SavedImages[3].ImageDesc.ColorMap, nullptr);
    EXPECT_EQ(gif->SavedImages[4].ImageDesc.ColorMap, nullptr);
    // The placeholder has two colours, the 24-bit frame fifteen: exact tables of 2 and 16.
    EXPECT_EQ(gif->SavedImages[2].ImageDesc.ColorMap->ColorCount, 2);
    // Fifteen colours round up to 16, the next power of two a GIF table can hold.
    EXPECT_EQ(gif->SavedImages[3].ImageDesc.ColorMap->ColorCount, 16);

    // Loops forever: NETSCAPE2.0 with a loop count of 0, before the first frame.
    const SavedImage& first = gif->SavedImages[0];
    bool loops = false;
    // The bound b + 1 < count keeps the following block in range. Giflib stores the application
    // identifier and its data sub-block as consecutive blocks, and the data 1,0,0 is sub-block id
    // 1 followed by a little-endian loop count of 0.
    for (int b = 0; b + 1 < first.ExtensionBlockCount; ++b) {
        const ExtensionBlock& app = first.ExtensionBlocks[b];
        const ExtensionBlock& data = first.ExtensionBlocks[b + 1];
        loops |= app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                 std::string(reinterpret_cast<const char*>(app.Bytes), 11) == "NETSCAPE2.0" && data.ByteCount == 3 &&
                 data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    EXPECT_TRUE(loops);
}

// A frame of more than 256 colours goes through libimagequant: at most 256 colours, close.
TEST_F(ExportTest, GifFramesOfManyColoursAreQuantised) {
    // Red steps by 6 over 40 columns and green by 8 over 30 rows, so all 1200 pixels differ in
    // colour, far beyond 256.
    Frame(0, TrueColour(40, 30, [](int x, int y) { return Rgb{uint8_t(6 * x), uint8_t(8 * y), uint8_t(3 * (x + y))}; }));
    // Ready plays frame 0 alone. The export is expected to make a one-frame canvas the frame's own
    // 40 by 30 size, as the ExpectedCanvas call below assumes.
    TExportRequest request = Request("ready.gif", "Ready");
    request.Magnify = 1;
    EXPECT_TRUE(ExportAction(request).empty());
    auto gif = ReadGif(Dir / "ready.gif");
    ASSERT_EQ(gif->ImageCount, 1);
    const Bytes rgb = GifFrameRgb(gif.get(), 0);
    TPicture picture;
    picture.LoadFromFile(Dir / "Soldier 0000.pcx");
    const Bytes exact = ExpectedCanvas(dynamic_cast<const TBitmap*>(picture.Graphic()), 40, 30, 1);
    ASSERT_EQ(rgb.size(), exact.size());
    std::set<uint32_t> colours;
    double error = 0;
    for (size_t p = 0; p < rgb.size(); p += 3) {
        // Packs the triple into one 24-bit key to count distinct colours.
        colours.insert(uint32_t(rgb[p]) << 16 | uint32_t(rgb[p + 1]) << 8 | rgb[p + 2]);
        for (size_t k = 0; k < 3; ++k) error += std::abs(int(rgb[p + k]) - int(exact[p + k]));
    }
    EXPECT_GT(colours.size(), 64u);
    EXPECT_LE(colours.size(), 256u);
    // Mean absolute error per channel byte, across all 3600 bytes.
    EXPECT_LT(error / double(rgb.size()), 4.0);
}

TEST_F(ExportTest, WebPFramesMatchTheFramesOwnDecode) {
    EXPECT_EQ(ExportAction(Request("walk.webp")), PlaceholderWarning);
    int32_t width = 0, height = 0;
    const std::vector<Bytes> expected = Expected(width, height);
    const Bytes file = ReadFile(Dir / "walk.webp");
    // Points into file, which outlives the decoder because it is declared before it.
    WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                         WebPAnimDecoderDelete);
    ASSERT_TRUE(decoder);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
    EXPECT_EQ(int32_t(info.canvas_width), width);
    EXPECT_EQ(int32_t(info.canvas_height), height);
    // A loop count of 0 means the animation repeats forever.
    EXPECT_EQ(info.loop_count, 0u);
    ASSERT_EQ(info.frame_count, 5u);
    for (size_t i = 0; WebPAnimDecoderHasMoreFrames(decoder.get()); ++i) {
        SCOPED_TRACE(i);
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp));
        // The decoder reports each frame's end time, so frame i ends at 120*(i+1).
        EXPECT_EQ(timestamp, int(120 * (i + 1)));
        Bytes rgb;
        for (size_t p = 0; p < size_t(width) * size_t(height); ++p) {
            rgb.insert(rgb.end(), rgba + 4 * p, rgba + 4 * p + 3);
            // Every pixel must be opaque, as the sheet and GIF exports are.
            ASSERT_EQ(rgba[4 * p + 3], 255);
        }
        // at() fails cleanly if the decoder yields more frames than expected.
        EXPECT_EQ(rgb, expected.at(i));
    }
}

TEST_F(ExportTest, SpriteSheetCellsAndJsonMatchTheFrames) {
    TExportRequest request = Request("sheet.png");
    // Five frames in 2 columns need 3 rows, so the sixth cell is empty.
    request.Columns = 2;
    EXPECT_EQ(ExportAction(request), PlaceholderWarning);
    int32_t width = 0, height = 0;
    const std::vector<Bytes> expected = Expected(width, height);
    const TPngImage sheet = ReadPng(Dir / "sheet.png");
    // Three channels: the sheet carries no alpha.
    ASSERT_EQ(sheet.Channels, 3);
    ASSERT_EQ(sheet.Width, 2 * width);
    ASSERT_EQ(sheet.Height, 3 * height);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Bytes cell;
        // Cell i sits at column i % 2 and row i / 2. For example, cell 3 starts at (width,
        // height), which is (128, 128).
        const size_t x0 = i % 2 * size_t(width), y0 = i / 2 * size_t(height);
        for (size_t y = y0; y < y0 + size_t(height); ++y) {
            // The sheet's pixels are packed RGB rows, 3 bytes per pixel.
            const auto row = sheet.Pixels.begin() + std::ptrdiff_t((y * size_t(sheet.Width) + x0) * 3);
            cell.insert(cell.end(), row, row + width * 3);
        }
        // The cell past the last frame is black.
        EXPECT_EQ(cell, i < 5 ? expected[i] : Bytes(cell.size(), 0));
    }

    const Bytes text = ReadFile(Dir / "sheet.json");
    // ordered_json keeps the file's key order, so the order check below means something.
    const auto json = nlohmann::ordered_json::parse(text.begin(), text.end());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"action", "delay_ms", "cell_width", "cell_height", "frames"}));
    EXPECT_EQ(json["action"], "Walk");
    EXPECT_EQ(json["delay_ms"], 120);
    EXPECT_EQ(json["cell_width"], width);
    EXPECT_EQ(json["cell_height"], height);
    ASSERT_EQ(json["frames"].size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& frame = json["frames"][size_t(i)];
        std::vector<std::string> frameKeys;
        for (const auto& [key, value] : frame.items()) frameKeys.push_back(key);
        EXPECT_EQ(frameKeys, (std::vector<std::string>{"frame", "file", "x", "y"}));
        EXPECT_EQ(frame["frame"], i);
        // The placeholder has no file, so its entry holds null.
        if (i == 2)
            EXPECT_TRUE(frame["file"].is_null());
        else
            EXPECT_EQ(frame["file"], "Soldier " + TFrmMain::FrameNumberText(uint32_t(i)) + ".pcx");
        // The JSON positions follow the same column and row rule as the cells.
        EXPECT_EQ(frame["x"], i % 2 * width);
        EXPECT_EQ(frame["y"], i / 2 * height);
    }
}

// Without --columns every frame stands in one row; a range whose FirstFrame is past its
// LastFrame exports FirstFrame alone.
TEST_F(ExportTest, SheetLayoutsAndOneFrameLoops) {
    // ready=4,0,1 has a count of 0, so its last frame (3) falls before its first (4).
    Ini("[Soldier]\nSequence=S\n[S]\nwalk=0,5,1\nready=4,0,1\n");
    struct Case {
        const char* Action;
        int Columns, Width, Height;
    };
    // With 0 columns the five cells form one row. Nine columns, more than the frames, still give
    // five cells, not nine. Ready gives 6 by 4, frame 4's own size at magnification 1.
    for (const Case& c : {Case{"Walk", 0, 5 * 64, 64}, Case{"Walk", 9, 5 * 64, 64}, Case{"Ready", 0, 6, 4}}) {
        TExportRequest request = Request("s.png", c.Action);
        request.Columns = c.Columns;
        request.Magnify = 1;
        ExportAction(request);
        const TPngImage sheet = ReadPng(Dir / "s.png");
        EXPECT_EQ(sheet.Width, c.Width) << c.Action << c.Columns;
        EXPECT_EQ(sheet.Height, c.Height) << c.Action << c.Columns;
    }
    // s.json is last written by the Ready case, so its first frame entry is frame 4.
    const Bytes text = ReadFile(Dir / "s.json");
    EXPECT_EQ(nlohmann::json::parse(text.begin(), text.end())["frames"][0]["frame"], 4);
}

// Refused requests and failures raise and leave the folder as it was.
TEST_F(ExportTest, FailuresWriteNothing) {
    const std::vector<std::string> before = Dir.Files();
    struct Case {
        const char* Label;
        TExportRequest Request;
        bool Refused;  // EActionRequest: wrong usage
        const char* Message;
    };
    // Starts from the default request for output and action, then applies one change.
    auto with = [this](const char* output, const char* action, const std::function<void(TExportRequest&)>& change) {
        TExportRequest r = Request(output, action);
        change(r);
        return r;
    };
    const auto none = [](TExportRequest&) {};
    const std::vector<Case> cases{
        {"unknown action", Request("a.gif", "Jump"), true, "unknown action: Jump"},
        {"huge loop", Request("a.gif", "Idle1"), true, "Idle1 has 10001 frames in one loop (0 to 10000)"},
        {"extension", Request("a.bmp"), true, "OUT must end in .gif, .webp or .png"},
        {"magnification", with("a.gif", "Walk", [](TExportRequest& r) { r.Magnify = 3; }), true, "magnification"},
        {"delay", with("a.gif", "Walk", [](TExportRequest& r) { r.DelayMs = 0; }), true, "delay"},
        {"undecodable frame", Request("a.webp", "Guard"), false, "Soldier 0007.pcx: The frame holds no picture"},
        {"unreadable Art.ini", with("a.gif", "Walk", [](TExportRequest& r) { r.ArtIni += ".none"; }), false,
         "Cannot open file"},
        {"no frames", with("a.gif", "Walk", [](TExportRequest& r) { r.FrameFile = "/nonexistent/X 0000.pcx"; }),
         false, "Cannot open folder"},
        {"missing folder for OUT", with("none/a.png", "Walk", none), false, "Cannot write"},
    };
    // A refusal and a failure are told apart by the handler that catches them. An exception of any
    // other type escapes and fails the test.
    for (const Case& c : cases) {
        try {
            ExportAction(c.Request);
            // Reached only if nothing was thrown, so every case must throw.
            ADD_FAILURE() << c.Label << ": wrote";
        } catch (const EActionRequest& e) {
            EXPECT_TRUE(c.Refused) << c.Label << ": " << e.Message;
            EXPECT_NE(e.Message.find(c.Message), std::string::npos) << c.Label << ": " << e.Message;
        } catch (const Exception& e) {
            EXPECT_FALSE(c.Refused) << c.Label << ": " << e.Message;
            EXPECT_NE(e.Message.find(c.Message), std::string::npos) << c.Label << ": " << e.Message;
        }
        // Even failures found mid-export, such as the undecodable frame 7, must leave no file, not
        // even a temporary.
        EXPECT_EQ(Dir.Files(), before) << c.Label;
    }
}

// With its sequence missing the unit plays every listed frame as Ready and nothing else.
TEST_F(ExportTest, AMissingSequencePlaysReadyAloneWithAWarning) {
    Ini("[Soldier]\nSequence=Gone\n");
    TExportRequest request = Request("r.png", "Ready");
    // The escaped \\r in the literal means the message holds a backslash and r, not carriage
    // returns.
    EXPECT_EQ(ExportAction(request),
              (std::vector<std::string>{"Ini Error \"Error: Sequence [Gone] Missing\\r\\rPlaying All Frames\"",
                                        "Soldier 0002.pcx is not listed: the Missing Frame placeholder takes its place"}));
    // Walk has no range without the sequence, so its export must raise.
    EXPECT_THROW(ExportAction(Request("w.png", "Walk")), Exception);
}

}  // namespace kestrova::test
