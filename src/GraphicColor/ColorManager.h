#pragma once
// TColorManager turns rows of samples in a file's layout into rows of a bitmap's layout,
// and builds the palettes of indexed bitmaps.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"

namespace kestrova {

enum class ColorScheme : uint8_t {
    Unknown = 0,
    Indexed = 1,
    Gray = 2,
    GrayAlpha = 3,
    RGB = 4,
    RGBA = 5,
    BGR = 6,
    BGRA = 7,
    CMY = 8,
    CMYK = 9,
    CIELab = 10,
    YCbCr = 11,
    PhotoYCC = 12,
};
const char* ColorSchemeName(ColorScheme scheme);

// A set of conversion flags held in one byte.
enum ConversionFlag : uint8_t {
    WithAlpha = 1,
    UseGammaTable = 2,
    SwapSampleBytes = 4,
    LabLightnessByte = 8,
    LabChromaUnsigned = 16,
    // In SourceFlags: 32-bit source samples are IEEE floating-point numbers. Only with it
    // does a source accept 32 bits per sample.
    FloatSamples = 32,
};
using ConversionFlags = uint8_t;

enum class PaletteLayout : uint8_t {
    Chunky8x3 = 0,
    Chunky8x4 = 1,
    Planar8x3 = 2,
    Planar8x4 = 3,
    Chunky16x3 = 4,
    Chunky16x4 = 5,
    Planar16x3 = 6,
    Planar16x4 = 7,
};

class EColorConversionError : public Exception { using Exception::Exception; };

// The row converter that the last selection bound.
enum class RowConverterKind : uint8_t {
    None,
    ConvertPacked,
    ConvertIndex16To16,
    ConvertIndex16ToPacked,
    ConvertPackedTo16,
    ConvertGrayWide,
    ConvertRgbToRgb,
    ConvertRgbToBgr,
    ConvertBgrToRgb,
    ConvertBgrToBgr,
    ConvertCmykToRgb,
    ConvertCmykToBgr,
    ConvertLabToRgb,
    ConvertLabToBgr,
    ConvertYCbCrToRgb,
    ConvertYCbCrToBgr,
    ConvertPhotoYccToRgb,
    ConvertPhotoYccToBgr,
    ConvertFloatGray,
    ConvertFloatRgbToRgb,
    ConvertFloatRgbToBgr,
};

class TColorManager {
public:
    TColorManager();
    TColorManager(const TColorManager&) = delete;
    TColorManager& operator=(const TColorManager&) = delete;

    // Layout setters: check the value (raising before anything changes), then store it and
    // ask for a new converter selection only when it differs from the stored one. Samples
    // have 1 to 16 bits; a source whose SourceFlags hold FloatSamples may also have 32.
    void SetSourceScheme(ColorScheme scheme);
    void SetSourceSampleBits(uint8_t bits);
    void SetSourceSampleCount(uint8_t count);
    void SetTargetScheme(ColorScheme scheme);
    void SetTargetSampleBits(uint8_t bits);
    void SetTargetSampleCount(uint8_t count);

    ColorScheme SourceScheme() const { return FSourceScheme; }
    ColorScheme TargetScheme() const { return FTargetScheme; }
    uint8_t SourceSampleBits() const { return FSourceSampleBits; }
    uint8_t TargetSampleBits() const { return FTargetSampleBits; }
    uint8_t SourceSampleCount() const { return FSourceSampleCount; }
    uint8_t TargetSampleCount() const { return FTargetSampleCount; }
    bool NeedsSelection() const { return FNeedsSelection; }
    RowConverterKind SelectedConverter() const { return FConverterKind; }

    // The bitmap format of the source layout (which = 0) or of the target layout.
    BitmapFormat BitmapFormatOf(uint8_t which) const;

    // Chooses the row converter for the declared layouts now, raising what the first
    // TranslateRow would raise, so that a reader can refuse a file before it sizes the bitmap.
    void PrepareConversion();
    // Converts one row: one source pointer for interleaved samples, one per sample for
    // planar data. Pixel i is converted when bit 7 - (i mod 8) of `mask` is set.
    void TranslateRow(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void TranslateRow(const uint8_t* source, uint8_t* target, uint32_t count, uint8_t mask = 0xFF) {
        const uint8_t* one[1] = {source};
        TranslateRow(std::span<const uint8_t* const>(one, 1), target, count, mask);
    }

    void ConfigureGamma(float sourceGamma, float monitorGamma);
    void ConfigureYCbCr(std::span<const float> weights, uint8_t horizontal, uint8_t vertical);

    // Palettes. The caller guarantees that each table holds `count` entries (at most 256
    // are read) in the given layout.
    TPalette BuildPalette(std::span<const uint8_t* const> data, PaletteLayout layout, uint32_t count, bool BgrOrder);
    TPalette BuildGrayPalette(bool InvertRamp);

    [[noreturn]] static void RaiseConversionError(const char* message);

    ConversionFlags SourceFlags = 0;
    ConversionFlags TargetFlags = 0;

    float SourceGamma = 1.0f;
    float MonitorGamma = 2.2f;
    std::array<uint8_t, 256> GammaLut{};
    std::array<float, 3> LumaWeights{0.299f, 0.587f, 0.114f};
    uint8_t SubsamplingH = 1;
    uint8_t SubsamplingV = 1;
    std::vector<int32_t> CrToRed, CbToBlue, CrToGreen, CbToGreen;

private:
    using RowConverterFn = void (TColorManager::*)(std::span<const uint8_t* const> source, uint8_t* target,
                                                    uint32_t count, uint8_t mask);
    void SelectConverter();
    RowConverterKind ChooseConverter();
    RowConverterKind ChooseIndexLikeConverter() const;
    void Bind(RowConverterKind kind);

    // Indexed and grey rows (ConvertIndexed.cpp).
    void ConvertPacked(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertIndex16To16(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertIndex16ToPacked(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                uint8_t mask);
    void ConvertPackedTo16(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertGrayWide(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);

    // RGB and BGR rows (ConvertRgb.cpp).
    void ConvertRgbToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertRgbToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertBgrToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertBgrToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertTruecolor(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                          bool reversed);

    // CMYK rows (ConvertCmyk.cpp).
    void ConvertCmykToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertCmykToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertCmyk(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                     bool bgr);

    // CIE L*a*b* rows (ConvertLab.cpp).
    void ConvertLabToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertLabToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertLab(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask, bool bgr);

    // YCbCr and Photo YCC rows and their chroma tables (ConvertYCbCr.cpp).
    void BuildChromaTables();
    void ConvertYCbCrToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertYCbCrToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertPhotoYccToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                              uint8_t mask);
    void ConvertPhotoYccToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                              uint8_t mask);
    void ConvertChroma(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                       bool bgr);

    // 32-bit floating-point grey and RGB rows into 8-bit rows (ConvertFloat.cpp).
    RowConverterKind ChooseFloatConverter() const;
    void ConvertFloatGray(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void ConvertFloatRgbToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                              uint8_t mask);
    void ConvertFloatRgbToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                              uint8_t mask);
    void ConvertFloatRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                         bool bgr);

    bool FNeedsSelection = true;
    uint8_t FSourceSampleBits = 8;
    uint8_t FTargetSampleBits = 8;
    uint8_t FSourceSampleCount = 3;
    uint8_t FTargetSampleCount = 3;
    ColorScheme FSourceScheme = ColorScheme::RGB;
    ColorScheme FTargetScheme = ColorScheme::BGR;
    RowConverterFn RowConverter = nullptr;
    RowConverterKind FConverterKind = RowConverterKind::None;
};

}  // namespace kestrova
