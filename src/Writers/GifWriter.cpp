/*
 * Encodes a rendered action as a looping animated GIF through giflib. Each frame becomes an 8-bit
 * index image: indexed frames keep their palette, and true-colour frames keep their exact colours
 * when there are at most 256, otherwise going through libimagequant. The first frame's table
 * becomes the global colour map, and later frames carry a local table only when theirs differs.
 * TGifEncoder owns the giflib handle, turns each GIF_ERROR into EWriteError, and must be closed
 * with Close to report the final write.
 */
#include "GifWriter.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

// GIF logical screen sides are 16-bit fields.
constexpr int MaxGifSide = 65535;
constexpr size_t MaxColours = 256;

// One frame ready for giflib: its colour table (a power of two of entries) and its indices.
struct TGifFrame {
    std::vector<GifColorType> Colours;
    std::vector<uint8_t> Indices;
};

void PadToPowerOfTwo(std::vector<GifColorType>& colours) {
    // Starts at 2, the smallest GIF table: 0 or 1 colour pads to 2, 5 to 8, and 256 stays 256;
    // padding entries are black.
    size_t size = 2;
    while (size < colours.size()) size *= 2;
    colours.resize(size, GifColorType{0, 0, 0});
}

TGifFrame IndexedFrame(const TActionRender& render, size_t i) {
    TGifFrame frame;
    // Indices from CanvasIndexRow are used unchanged against this palette, so the two must agree.
    for (const TPaletteEntry& e : render.Frames[i].Palette) frame.Colours.push_back({e.Red, e.Green, e.Blue});
    const auto width = static_cast<size_t>(render.CanvasWidth);
    frame.Indices.resize(width * static_cast<size_t>(render.CanvasHeight));
    for (int32_t y = 0; y < render.CanvasHeight; ++y)
        render.CanvasIndexRow(i, y, frame.Indices.data() + static_cast<size_t>(y) * width);
    return frame;
}

// The colours in order of first appearance, while there are no more than 256 of them.
bool ExactColours(const std::vector<uint8_t>& rgb, TGifFrame& frame) {
    std::unordered_map<uint32_t, uint8_t> index;
    frame.Indices.resize(rgb.size() / 3);
    for (size_t p = 0; p < frame.Indices.size(); ++p) {
        const uint8_t* c = &rgb[3 * p];
        // Packs R, G and B into 24 bits, e.g. (1,2,3) becomes 0x010203.
        const uint32_t key = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
        // try_emplace inserts the next free index only for a new colour, so the first colour seen
        // gets 0 and the next new one 1.
        auto [it, added] = index.try_emplace(key, static_cast<uint8_t>(index.size()));
        if (added) {
            // A 257th distinct colour fails; Quantise then resizes Indices and clears Colours, so
            // the partial work is replaced.
            if (frame.Colours.size() == MaxColours) return false;
            frame.Colours.push_back({c[0], c[1], c[2]});
        }
        frame.Indices[p] = it->second;
    }
    return true;
}

// Lets unique_ptr release each libimagequant object with its own destroy function.
struct TLiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

void Quantise(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, TGifFrame& frame) {
    // libimagequant takes RGBA, so each pixel gets an opaque alpha of 255.
    std::vector<uint8_t> rgba(rgb.size() / 3 * 4);
    for (size_t p = 0, q = 0; p < rgb.size(); p += 3, q += 4) {
        std::memcpy(&rgba[q], &rgb[p], 3);
        rgba[q + 3] = 255;
    }
    std::unique_ptr<liq_attr, TLiqDeleter> attr(liq_attr_create());
    if (!attr) throw EOutOfResources("The colour quantiser cannot start");
    // rgba is declared first so it outlives image, which reads its pixels from that buffer; the
    // gamma argument 0 leaves the library's default.
    std::unique_ptr<liq_image, TLiqDeleter> image(liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
    liq_result* raw = nullptr;
    if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        throw EWriteError("GIF writing failed: the colours could not be quantised");
    std::unique_ptr<liq_result, TLiqDeleter> result(raw);
    frame.Indices.resize(rgb.size() / 3);
    if (liq_write_remapped_image(result.get(), image.get(), frame.Indices.data(), frame.Indices.size()) != LIQ_OK)
        throw EWriteError("GIF writing failed: the colours could not be quantised");
    const liq_palette* palette = liq_get_palette(result.get());
    frame.Colours.clear();
    // The palette may hold fewer than 256 entries; GifFrame pads it afterwards.
    for (unsigned k = 0; k < palette->count; ++k)
        frame.Colours.push_back({palette->entries[k].r, palette->entries[k].g, palette->entries[k].b});
}

TGifFrame TrueColourFrame(const TActionRender& render, size_t i) {
    const size_t rowBytes = static_cast<size_t>(render.CanvasWidth) * 3;
    std::vector<uint8_t> rgb(rowBytes * static_cast<size_t>(render.CanvasHeight));
    for (int32_t y = 0; y < render.CanvasHeight; ++y) render.CanvasRgbRow(i, y, rgb.data() + static_cast<size_t>(y) * rowBytes);
    TGifFrame frame;
    if (!ExactColours(rgb, frame)) Quantise(rgb, render.CanvasWidth, render.CanvasHeight, frame);
    return frame;
}

TGifFrame GifFrame(const TActionRender& render, size_t i) {
    TGifFrame frame = render.Frames[i].Indexed ? IndexedFrame(render, i) : TrueColourFrame(render, i);
    PadToPowerOfTwo(frame.Colours);
    return frame;
}

bool SameColours(const std::vector<GifColorType>& a, const std::vector<GifColorType>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const GifColorType& x, const GifColorType& y) {
               return x.Red == y.Red && x.Green == y.Green && x.Blue == y.Blue;
           });
}

// giflib writes through this; a failed write is kept for the error message.
struct TGifOutput {
    std::FILE* File = nullptr;
    int Error = 0;
};

int WriteGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* output = static_cast<TGifOutput*>(gif->UserData);
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(length), output->File);
    // EIO is used when errno is 0, so a short write always leaves Error non-zero, which Fail
    // checks first.
    if (written != static_cast<size_t>(length)) output->Error = errno ? errno : EIO;
    return static_cast<int>(written);
}

class TGifEncoder {
public:
    explicit TGifEncoder(std::FILE* file) {
        Output.File = file;
        int error = 0;
        Gif = EGifOpen(&Output, WriteGifBytes, &error);
        if (!Gif) Fail(error);
        // true selects GIF89a, which the loop and delay extensions need.
        EGifSetGifVersion(Gif, true);
    }
    ~TGifEncoder() {
        // When Close was never reached, as on an exception, the handle is closed here and its
        // errors are ignored.
        if (Gif) EGifCloseFile(Gif, nullptr);
    }
    TGifEncoder(const TGifEncoder&) = delete;
    TGifEncoder& operator=(const TGifEncoder&) = delete;

    void Check(int result) {
        if (result == GIF_ERROR) Fail(Gif->Error);
    }
    void Close() {
        int error = 0;
        GifFileType* gif = Gif;
        // Gif is cleared before closing so the destructor never closes it twice, even when Fail
        // throws.
        Gif = nullptr;
        if (EGifCloseFile(gif, &error) == GIF_ERROR) Fail(error);
    }
    [[noreturn]] void Fail(int error) const {
        // A failed write in WriteGifBytes is reported ahead of giflib's own code, as the system's
        // error text.
        if (Output.Error) throw EWriteError(std::strerror(Output.Error));
        const char* text = GifErrorString(error);
        throw EWriteError(Format("GIF writing failed: %s", {text ? text : "unknown error"}));
    }

    GifFileType* Gif = nullptr;

private:
    TGifOutput Output;
};

struct TColourMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using TColourMap = std::unique_ptr<ColorMapObject, TColourMapDeleter>;

TColourMap MakeColourMap(const std::vector<GifColorType>& colours) {
    // GifMakeMapObject needs a power-of-two count, which GifFrame's padding provides.
    TColourMap map(GifMakeMapObject(static_cast<int>(colours.size()), colours.data()));
    if (!map) throw EOutOfResources("Not enough memory for a GIF colour table");
    return map;
}

void PutLoopForever(TGifEncoder& encoder) {
    static const GifByteType Netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The NETSCAPE2.0 application extension is what viewers read for repetition.
    static const GifByteType Forever[] = {1, 0, 0};  // sub-block 1, loop count 0
    encoder.Check(EGifPutExtensionLeader(encoder.Gif, APPLICATION_EXT_FUNC_CODE));
    encoder.Check(EGifPutExtensionBlock(encoder.Gif, sizeof Netscape, Netscape));
    encoder.Check(EGifPutExtensionBlock(encoder.Gif, sizeof Forever, Forever));
    encoder.Check(EGifPutExtensionTrailer(encoder.Gif));
}

void PutDelay(TGifEncoder& encoder, int centiseconds) {
    GraphicsControlBlock control{};
    // Each frame covers the whole canvas with no transparency, so nothing needs disposing between
    // frames.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // Four bytes hold a graphics control extension body.
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    encoder.Check(EGifPutExtension(encoder.Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
}

}  // namespace

void WriteAnimatedGif(const TActionRender& render, int delayMs, std::FILE* file) {
    if (render.CanvasWidth > MaxGifSide || render.CanvasHeight > MaxGifSide)
        throw EWriteError(Format("A GIF cannot hold a canvas of %d x %d pixels (at most %d on a side)",
                                 {render.CanvasWidth, render.CanvasHeight, MaxGifSide}));
    // Rounds to the nearest centisecond: 100 ms gives 10, 4 ms gives 0 and is raised to 1, and
    // 655350 ms gives 65535.
    const int centiseconds = std::clamp((delayMs + 5) / 10, 1, 65535);
    TGifEncoder encoder(file);
    std::vector<GifColorType> global;
    for (size_t i = 0; i < render.Frames.size(); ++i) {
        TGifFrame frame = GifFrame(render, i);
        if (i == 0) {
            // The first frame fixes the screen size, the global table and the loop block, all
            // written before its own delay.
            global = frame.Colours;
            encoder.Check(EGifPutScreenDesc(encoder.Gif, render.CanvasWidth, render.CanvasHeight, 8, 0,
                                            MakeColourMap(global).get()));
            PutLoopForever(encoder);
        }
        PutDelay(encoder, centiseconds);
        // A frame whose padded table equals the global one writes no table of its own.
        const TColourMap local = SameColours(frame.Colours, global) ? nullptr : MakeColourMap(frame.Colours);
        // giflib 5.2 forgets, without freeing it, the previous frame's local table when a frame
        // has none.
        if (!local && encoder.Gif->Image.ColorMap) {
            GifFreeMapObject(encoder.Gif->Image.ColorMap);
            encoder.Gif->Image.ColorMap = nullptr;
        }
        encoder.Check(EGifPutImageDesc(encoder.Gif, 0, 0, render.CanvasWidth, render.CanvasHeight, false, local.get()));
        // Rows are written one at a time from the frame's row-major index buffer.
        for (int32_t y = 0; y < render.CanvasHeight; ++y)
            encoder.Check(EGifPutLine(encoder.Gif, frame.Indices.data() + static_cast<size_t>(y) * render.CanvasWidth,
                                      render.CanvasWidth));
    }
    // Close reports a failed final flush; leaving it to the destructor would hide that error.
    encoder.Close();
}

}  // namespace kestrova
