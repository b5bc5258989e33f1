/*
 * Encodes the rendered frames as a lossless, endlessly looping animated WebP through libwebp's
 * animation encoder. Each frame's canvas is gathered into one reused RGB buffer, imported into a
 * WebPPicture and added at its index times delayMs. A final empty add closes the timeline, and the
 * assembled file is written in one call. Guards free the encoder, each picture and the data on
 * every exit.
 */
#include "WebPWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

constexpr int32_t MaxWebPSide = WEBP_MAX_DIMENSION;

struct TEncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

// Frees a picture's pixels on every way out.
struct TPictureGuard {
    WebPPicture Picture;
    TPictureGuard() { WebPPictureInit(&Picture); }
    ~TPictureGuard() { WebPPictureFree(&Picture); }
    TPictureGuard(const TPictureGuard&) = delete;
    TPictureGuard& operator=(const TPictureGuard&) = delete;
};

struct TDataGuard {
    WebPData Data;
    TDataGuard() { WebPDataInit(&Data); }
    ~TDataGuard() { WebPDataClear(&Data); }
    TDataGuard(const TDataGuard&) = delete;
    TDataGuard& operator=(const TDataGuard&) = delete;
};

[[noreturn]] void Fail(WebPAnimEncoder* encoder) {
    // The encoder's own message is used when there is one; otherwise a fixed text.
    const char* text = encoder ? WebPAnimEncoderGetError(encoder) : nullptr;
    throw EWriteError(Format("WebP writing failed: %s", {text && *text ? text : "the encoder refused the frames"}));
}

}  // namespace

void WriteAnimatedWebP(const TActionRender& render, int delayMs, std::FILE* file) {
    if (render.CanvasWidth > MaxWebPSide || render.CanvasHeight > MaxWebPSide)
        throw EWriteError(Format("A WebP cannot hold a canvas of %d x %d pixels (at most %d on a side)",
                                 {render.CanvasWidth, render.CanvasHeight, MaxWebPSide}));
    // Timestamps are int milliseconds, and the closing one equals delayMs × frames, so that
    // product must fit in INT32_MAX. With 100 ms frames this allows about 21 million frames.
    if (int64_t{delayMs} * static_cast<int64_t>(render.Frames.size()) > INT32_MAX)
        throw EWriteError("A WebP animation cannot last that long");
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) Fail(nullptr);
    // A loop count of 0 makes the animation repeat forever. allow_mixed 0 keeps every frame in the
    // single mode that config selects, here lossless.
    options.anim_params.loop_count = 0;
    options.allow_mixed = 0;
    WebPConfig config;
    if (!WebPConfigInit(&config)) Fail(nullptr);
    config.lossless = 1;
    // exact keeps the RGB values under fully transparent pixels instead of letting the encoder
    // change them.
    config.exact = 1;
    std::unique_ptr<WebPAnimEncoder, TEncoderDeleter> encoder(
        WebPAnimEncoderNew(render.CanvasWidth, render.CanvasHeight, &options));
    if (!encoder) Fail(nullptr);

    const size_t rowBytes = static_cast<size_t>(render.CanvasWidth) * 3;
    // The whole canvas is held at once, rowBytes apart, because WebPPictureImportRGB takes a full
    // picture.
    std::vector<uint8_t> rgb(rowBytes * static_cast<size_t>(render.CanvasHeight));
    int timestamp = 0;
    for (size_t i = 0; i < render.Frames.size(); ++i, timestamp += delayMs) {
        for (int32_t y = 0; y < render.CanvasHeight; ++y)
            render.CanvasRgbRow(i, y, rgb.data() + static_cast<size_t>(y) * rowBytes);
        // Declaring the picture inside the loop frees each frame's pixels before the next frame is
        // imported.
        TPictureGuard picture;
        picture.Picture.use_argb = 1;
        picture.Picture.width = render.CanvasWidth;
        picture.Picture.height = render.CanvasHeight;
        if (!WebPPictureImportRGB(&picture.Picture, rgb.data(), static_cast<int>(rowBytes)))
            throw EOutOfResources("Not enough memory for a WebP frame");
        if (!WebPAnimEncoderAdd(encoder.get(), &picture.Picture, timestamp, &config)) Fail(encoder.get());
    }
    // The closing add with no picture gives the last frame its end time. With 3 frames of 100 ms,
    // the frames go in at 0, 100 and 200, and this call at 300.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr)) Fail(encoder.get());
    TDataGuard data;
    if (!WebPAnimEncoderAssemble(encoder.get(), &data.Data)) Fail(encoder.get());
    if (std::fwrite(data.Data.bytes, 1, data.Data.size, file) != data.Data.size) throw EWriteError(std::strerror(errno));
}

}  // namespace kestrova
