// Paint Shop Pro pictures made of several layers, and files that carry their composite: each
// fixture a few layers of a few pixels built byte by byte.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GraphicFormats/PSPBuilder.h"
#include "GraphicFormats/PSPGraphic.h"
#include "Platform/Colors.h"
#include "Platform/Exceptions.h"
#include "Platform/MessageBox.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using namespace test::psp;

void Load(TPSPGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

// Red, green, blue and alpha of a pixel; alpha 255 for a 24-bit picture.
struct Rgba {
    int R, G, B, A;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << p.R << "," << p.G << "," << p.B << "," << p.A << ")";
}

Rgba At(const TPSPGraphic& image, int x, int y) {
    const uint8_t* p = image.ScanLine(y);
    if (image.PixelFormat() == BitmapFormat::Rgb32) return {p[4 * x + 2], p[4 * x + 1], p[4 * x], p[4 * x + 3]};
    return {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255};
}

int Width(const Rect& r) { return r.Right - r.Left; }
int Height(const Rect& r) { return r.Bottom - r.Top; }

// A colour layer covering `image`, its samples from `sample` (channel 1 red, 2 green, 3 blue,
// at the layer's own x and y), with a transparency mask when `mask` is given.
using SampleFn = std::function<uint8_t(unsigned channel, int x, int y)>;
Layer ColourLayer(Rect image, const SampleFn& sample, const SampleFn& mask = nullptr) {
    Layer layer{.Type = 1, .Image = image};
    for (uint16_t type : {1, 2, 3, 0}) {
        if (type == 0 && !mask) break;
        Bytes data;
        for (int y = 0; y < Height(image); ++y)
            for (int x = 0; x < Width(image); ++x) data.push_back(type == 0 ? mask(0, x, y) : sample(type, x, y));
        layer.Channels.push_back({.Type = type, .Data = data, .BitmapType = uint16_t(type == 0 ? 1 : 0)});
    }
    return layer;
}

Layer Solid(Rect image, Rgba c) {
    return ColourLayer(image, [c](unsigned ch, int, int) { return uint8_t(ch == 1 ? c.R : ch == 2 ? c.G : c.B); });
}

constexpr int W = 4, H = 3;
const Rect Whole{0, 0, W, H};
const Rgba Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255};

template <class Change>
Layer With(Layer layer, Change change) {
    change(layer);
    return layer;
}

struct Expected {
    int X, Y;
    Rgba Pixel;
};

struct StackCase {
    const char* Name;
    std::vector<Layer> Layers;  // bottom first
    BitmapFormat Format;
    std::vector<Expected> Pixels;
};

// Layers laid bottom to top at their rectangles, clipped to the picture, with opacity and
// transparency; the picture is 32-bit where it is transparent or a layer carries a
// transparency channel.
TEST(PSPComposite, LaysVisibleRasterLayersBottomToTopAtTheirRectangles) {
    const auto position = [](unsigned ch, int x, int y) { return uint8_t(ch == 1 ? x : ch == 2 ? y : 77); };
    // Mask by column: 0, 255, 128, 64.
    const auto columns = [](unsigned, int x, int) { return uint8_t(x == 0 ? 0 : x == 1 ? 255 : x == 2 ? 128 : 64); };
    const std::vector<StackCase> cases = {
        {"an opaque layer over part of another",
         {Solid(Whole, Red), Solid({1, 1, 3, 3}, Green)},
         BitmapFormat::Rgb24,
         {{0, 0, Red}, {1, 1, Green}, {2, 2, Green}, {3, 2, Red}, {0, 2, Red}, {2, 0, Red}}},
        // 128 of 255 blue over red: red 255 x 127 / 255 and blue 255 x 128 / 255.
        {"half opacity",
         {Solid(Whole, Red), With(Solid(Whole, Blue), [](Layer& l) { l.Opacity = 128; })},
         BitmapFormat::Rgb24,
         {{0, 0, {127, 0, 128, 255}}, {3, 2, {127, 0, 128, 255}}}},
        {"a hidden layer",
         {Solid(Whole, Red), With(Solid(Whole, Green), [](Layer& l) { l.Visible = false; })},
         BitmapFormat::Rgb24,
         {{0, 0, Red}, {3, 2, Red}}},
        {"a transparency mask",
         {Solid(Whole, Red), ColourLayer(
                                 Whole, [](unsigned ch, int, int) { return uint8_t(ch == 2 ? 255 : 0); }, columns)},
         BitmapFormat::Rgb32,
         {{0, 1, Red}, {1, 1, Green}, {2, 1, {127, 128, 0, 255}}, {3, 1, {191, 64, 0, 255}}}},
        {"mask and opacity multiply",
         {Solid(Whole, Red), With(ColourLayer(
                                      Whole, [](unsigned ch, int, int) { return uint8_t(ch == 2 ? 255 : 0); }, columns),
                                  [](Layer& l) { l.Opacity = 128; })},
         BitmapFormat::Rgb32,
         {{0, 0, Red}, {1, 0, {127, 128, 0, 255}}, {2, 0, {191, 64, 0, 255}}}},
        // Layer pixel (x + 2, y + 1) lands on picture pixel (x, y).
        {"a layer larger than the picture",
         {ColourLayer({-2, -1, 6, 5}, position)},
         BitmapFormat::Rgb24,
         {{0, 0, {2, 1, 77, 255}}, {3, 0, {5, 1, 77, 255}}, {0, 2, {2, 3, 77, 255}}, {3, 2, {5, 3, 77, 255}}}},
        {"nothing below: transparent around the layer",
         {Solid({1, 0, 3, 2}, Blue)},
         BitmapFormat::Rgb32,
         {{0, 0, {0, 0, 0, 0}}, {1, 0, Blue}, {2, 1, Blue}, {3, 2, {0, 0, 0, 0}}, {1, 2, {0, 0, 0, 0}}}},
        // Stored pixels 2 x 2 at (2, 1) of a layer covering the picture.
        {"stored pixels within the layer's rectangle",
         {Solid(Whole, Red), With(Solid({0, 0, 2, 2}, Blue),
                                  [](Layer& l) {
                                      l.Image = Whole;
                                      l.Saved = Rect{2, 1, 4, 3};
                                  })},
         BitmapFormat::Rgb24,
         {{1, 1, Red}, {2, 1, Blue}, {3, 2, Blue}, {2, 0, Red}}},
        {"a layer outside the picture",
         {Solid(Whole, Red), Solid({4, 0, 8, 3}, Green), Solid({-4, -3, 0, 0}, Green)},
         BitmapFormat::Rgb24,
         {{3, 0, Red}, {0, 0, Red}, {3, 2, Red}}},
        // A half-transparent layer over a half-transparent one: alpha 128 + 128 x 127 / 255.
        {"transparent over transparent",
         {With(Solid(Whole, Red), [](Layer& l) { l.Opacity = 128; }),
          With(Solid(Whole, Blue), [](Layer& l) { l.Opacity = 128; })},
         BitmapFormat::Rgb32,
         {{0, 0, {85, 0, 170, 192}}}},
    };
    for (uint16_t major : {3, 5})
        for (const StackCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", version " << major);
            const Attributes a{.Width = W, .Height = H, .Compression = 2, .BitDepth = 24};
            std::vector<Layer> layers = c.Layers;
            if (major == 3)
                for (Layer& l : layers) l.Type = 0;
            TPSPGraphic image;
            Load(image, File(major, a, {LayerBank(major, a, layers)}));
            ASSERT_EQ(image.PixelFormat(), c.Format);
            for (const Expected& e : c.Pixels) EXPECT_EQ(At(image, e.X, e.Y), e.Pixel) << "at " << e.X << "," << e.Y;
        }
}

// Grey layers stay grey while the picture is opaque; a transparent grey picture is 32-bit in
// its palette's colours.
TEST(PSPComposite, GreyLayersStayGreyUnlessTransparent) {
    const Attributes a{.Width = 3, .Height = 1, .Compression = 1, .BitDepth = 8, .Grey = true};
    const Layer bottom{.Type = 1, .Channels = {{.Type = 0, .Data = {10, 20, 30}}}};
    const Layer half{.Type = 1, .Channels = {{.Type = 0, .Data = {200, 200, 200}}}, .Opacity = 128};
    TPSPGraphic opaque;
    Load(opaque, File(4, a, {LayerBank(4, a, {bottom, half})}));
    ASSERT_EQ(opaque.PixelFormat(), BitmapFormat::Indexed8);
    // 200 x 128 / 255 + 10 x 127 / 255 = 105.4
    EXPECT_EQ(Bytes(opaque.ScanLine(0), opaque.ScanLine(0) + 3), (Bytes{105, 110, 115}));

    const Layer masked{.Type = 1,
                       .Channels = {{.Type = 0, .Data = {1, 2, 3}}, {.Type = 0, .Data = {255, 0, 90}, .BitmapType = 1}},
                       .Image = Rect{0, 0, 3, 1}};
    const std::vector<Rgb> palette = {{0, 0, 0}, {200, 100, 50}, {0, 10, 20}, {7, 8, 9}};
    TPSPGraphic transparent;
    Load(transparent, File(4, a, {PaletteBlock(4, palette), LayerBank(4, a, {masked})}));
    ASSERT_EQ(transparent.PixelFormat(), BitmapFormat::Rgb32);
    EXPECT_EQ(At(transparent, 0, 0), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(At(transparent, 1, 0).A, 0);
    EXPECT_EQ(At(transparent, 2, 0), (Rgba{7, 8, 9, 90}));
}

// Other blend modes are laid as normal, with one warning per load, and none when the only
// such layer is hidden.
TEST(PSPComposite, OtherBlendModesAreShownAsNormalWithOneWarning) {
    std::vector<std::string> shown;
    MessageBoxHook previous =
        SetMessageBoxHook([&](const std::string& caption, const std::string& text, MessageBoxKind kind) {
            shown.push_back(caption + "|" + text + (kind == MessageBoxKind::Warning ? "|warning" : "|other"));
        });
    const Attributes a{.Width = W, .Height = H, .BitDepth = 24};
    const Layer multiply = With(Solid(Whole, Green), [](Layer& l) { l.Blend = 7; });
    const Layer screen = With(Solid({0, 0, 1, 1}, Blue), [](Layer& l) { l.Blend = 8; });
    TPSPGraphic image;
    Load(image, File(5, a, {LayerBank(5, a, {Solid(Whole, Red), multiply, screen})}));
    EXPECT_EQ(At(image, 1, 1), Green);
    EXPECT_EQ(At(image, 0, 0), Blue);
    EXPECT_EQ(shown, (std::vector<std::string>{"Warning|Some layers of this PSP image use blend modes other than "
                                               "Normal; they are shown as Normal.|warning"}));
    shown.clear();
    Load(image,
         File(5, a, {LayerBank(5, a, {Solid(Whole, Red), With(multiply, [](Layer& l) { l.Visible = false; })})}));
    EXPECT_TRUE(shown.empty());
    SetMessageBoxHook(previous);
}

// The picture is the bank's composite when one has the picture's size and depth and is not
// JPEG; thumbnails and other composites are passed over, and then the layers show.
TEST(PSPComposite, AFullSizeCompositeIsShownInsteadOfTheLayers) {
    const Attributes a{.Width = W, .Height = H, .Compression = 2, .BitDepth = 24};
    auto composite = [](int w, int h, uint16_t depth, uint16_t compression, uint16_t type, bool mask = false) {
        Composite c{.Width = w, .Height = h, .BitDepth = depth, .Compression = compression, .Type = type};
        for (uint16_t t : {1, 2, 3})
            c.Channels.push_back({.Type = t, .Data = Bytes(size_t(w) * h, t == 3 ? 200 : 0), .BitmapType = 8});
        if (mask) c.Channels.push_back({.Type = 0, .Data = Bytes(size_t(w) * h, 99), .BitmapType = 9});
        return c;
    };
    const Bytes layers = LayerBank(8, a, {Solid(Whole, Red)});
    const Rgba shownComposite{0, 0, 200, 255};
    struct Case {
        const char* Name;
        std::vector<Composite> Bank;
        Rgba Pixel;
    } cases[] = {
        {"a JPEG thumbnail, then the composite",
         {composite(2, 1, 24, 3, 1), composite(W, H, 24, 2, 0)},
         shownComposite},
        {"the composite stored verbatim", {composite(W, H, 24, 0, 0)}, shownComposite},
        {"the composite run-length encoded", {composite(W, H, 24, 1, 0)}, shownComposite},
        {"the composite with its transparency", {composite(W, H, 24, 2, 0, true)}, {0, 0, 200, 99}},
        {"a thumbnail alone", {composite(W, H, 24, 2, 1)}, Red},
        {"a composite of another size", {composite(W, H - 1, 24, 2, 0)}, Red},
        {"a composite of another depth", {composite(W, H, 8, 2, 0)}, Red},
        {"a JPEG composite", {composite(W, H, 24, 3, 0)}, Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPSPGraphic image;
        Load(image, File(8, a, {CompositeBank(8, c.Bank), layers}));
        EXPECT_EQ(At(image, 3, 2), c.Pixel);
    }
}

// Paletted pictures hold one layer: the first visible raster layer shows, and a composite of
// the picture's size is taken in its place.
TEST(PSPComposite, PalettedPicturesShowOneLayerOrTheirComposite) {
    const Attributes a{.Width = 2, .Height = 1, .BitDepth = 8};
    const Layer hidden{.Type = 1, .Channels = {{.Type = 0, .Data = {1, 1}}}, .Visible = false};
    const Layer shown{.Type = 1, .Channels = {{.Type = 0, .Data = {2, 3}}}};
    TPSPGraphic image;
    Load(image, File(8, a, {LayerBank(8, a, {hidden, shown})}));
    EXPECT_EQ(image.PixelFormat(), BitmapFormat::Indexed8);
    EXPECT_EQ(Bytes(image.ScanLine(0), image.ScanLine(0) + 2), (Bytes{2, 3}));
    const Composite composite{
        .Width = 2, .Height = 1, .BitDepth = 8, .Channels = {{.Type = 0, .Data = {5, 6}, .BitmapType = 8}}};
    Load(image, File(8, a, {CompositeBank(8, {composite}), LayerBank(8, a, {shown})}));
    EXPECT_EQ(Bytes(image.ScanLine(0), image.ScanLine(0) + 2), (Bytes{5, 6}));
}

// Only channel blocks are channels: another block among them, even one laid out like a
// channel, is passed over and does not take the place of the channel after it.
TEST(PSPComposite, BlocksAmongTheChannelsThatAreNotChannelsArePassedOver) {
    const Channel impostor{.Type = 0, .Data = {9}, .BlockID = 6};
    const Attributes paletted{.Width = 2, .Height = 1, .BitDepth = 8};
    const Composite composite{.Width = 2,
                              .Height = 1,
                              .BitDepth = 8,
                              .Channels = {impostor, {.Type = 0, .Data = {5, 6}, .BitmapType = 8}}};
    TPSPGraphic image;
    Load(image, File(8, paletted, {CompositeBank(8, {composite})}));
    EXPECT_EQ(Bytes(image.ScanLine(0), image.ScanLine(0) + 2), (Bytes{5, 6}));
    const Layer indexed{.Type = 1, .Channels = {impostor, {.Type = 0, .Data = {7, 8}}}};
    Load(image, File(8, paletted, {LayerBank(8, paletted, {indexed})}));
    EXPECT_EQ(Bytes(image.ScanLine(0), image.ScanLine(0) + 2), (Bytes{7, 8}));
    const Attributes colour{.Width = 1, .Height = 1, .BitDepth = 24};
    const Layer masked{.Type = 1,
                       .Channels = {{.Type = 1, .Data = {10}}, {.Type = 2, .Data = {20}}, {.Type = 3, .Data = {30}},
                                    impostor, {.Type = 0, .Data = {40}, .BitmapType = 1}}};
    Load(image, File(8, colour, {LayerBank(8, colour, {masked})}));
    EXPECT_EQ(At(image, 0, 0), (Rgba{10, 20, 30, 40}));
}

// Layer rectangles come from the file: enormous ones cost only what the stored bytes can
// unpack to (the pixels past them read as 0, opaque black here), rectangles at the ends of
// the number range do not overflow, and a layer that its packed bytes could fill beyond the
// image units' limit is refused before anything is allocated.
TEST(PSPComposite, HugeLayerRectanglesCostOnlyWhatTheirBytesUnpackTo) {
    const Attributes a{.Width = W, .Height = H, .Compression = 2, .BitDepth = 24};
    auto huge = [](Rect image, Rect saved) {
        return With(Solid({0, 0, 1, 1}, Blue), [&](Layer& l) {
            l.Image = image;
            l.Saved = saved;
            for (Channel& c : l.Channels) c.UnpackedSize = 0xFFFFFFFF;
        });
    };
    constexpr int32_t Low = -0x7FFFFFFF - 1, High = 0x7FFFFFFF;
    const Layer covering = huge({-1000, -1000, High, High}, {0, 0, High, High});
    const Layer extreme = huge({Low, Low, High, High}, {Low, Low, High, High});
    const Layer corner = huge({High, High, High, High}, {0, 0, High, High});
    TPSPGraphic image;
    Load(image, File(5, a, {LayerBank(5, a, {Solid(Whole, Red), extreme, corner})}));
    EXPECT_EQ(At(image, 3, 2), Red);
    Load(image, File(5, a, {LayerBank(5, a, {Solid(Whole, Red), covering})}));
    EXPECT_EQ(At(image, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(image, 3, 2), (Rgba{0, 0, 0, 255}));

    // A megabyte read as deflated bytes could unpack past 1 GiB into a tall picture's layer.
    const Attributes tall{.Width = 1, .Height = 40000, .Compression = 2, .BitDepth = 24};
    const Attributes verbatim{.Width = 1, .Height = 40000, .Compression = 0, .BitDepth = 24};
    Layer wide{.Type = 1, .Image = Rect{0, 0, 40000, 40000}};
    wide.Channels.push_back({.Type = 1, .Data = Bytes(1 << 20, 0), .UnpackedSize = 0xFFFFFFFF});
    EXPECT_THROW(Load(image, File(5, tall, {LayerBank(5, verbatim, {wide})})), EOutOfResources);
}

}  // namespace
}  // namespace kestrova
