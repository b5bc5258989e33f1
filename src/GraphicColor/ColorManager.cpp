/*
 * Converts rows of samples from a source colour layout to a target one through a member-function
 * pointer chosen for the current settings. The setters for scheme, sample size and sample count
 * check their ranges and mark selection as needed only when a value actually changes. TranslateRow
 * goes through PrepareConversion, which reselects lazily and raises when no converter fits.
 * Selection first rejects mixing index-like and colour layouts, then makes the alpha flags match
 * the schemes, and finally binds one converter. Gamma and YCbCr settings fill tables and fields
 * that are kept apart from converter selection.
 */
#include "ColorManager.h"

#include <algorithm>
#include <cmath>

#include "GraphicStrings/GraphicStrings.h"

namespace kestrova {

namespace {

// GrayAlpha counts as index-like for a source but not for a target.
bool IsIndexLikeSource(ColorScheme s) {
    return s == ColorScheme::Indexed || s == ColorScheme::Gray || s == ColorScheme::GrayAlpha;
}
bool IsIndexLikeTarget(ColorScheme s) { return s == ColorScheme::Indexed || s == ColorScheme::Gray; }
bool CarriesAlpha(ColorScheme s) {
    return s == ColorScheme::GrayAlpha || s == ColorScheme::RGBA || s == ColorScheme::BGRA;
}
// The sample sizes that divide a byte, the only ones the packed converters handle.
bool IsPackedSize(unsigned bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }
bool IsWideSize(unsigned bits) { return bits == 8 || bits == 16; }
// Source samples of this size, with FloatSamples, are 32-bit IEEE floating-point numbers.
constexpr uint8_t FloatSampleBits = 32;

// Sets or clears only the WithAlpha bit to match the scheme; every other flag bit is kept.
ConversionFlags WithAlphaFrom(ColorScheme scheme, ConversionFlags flags) {
    return CarriesAlpha(scheme) ? static_cast<ConversionFlags>(flags | WithAlpha)
                                : static_cast<ConversionFlags>(flags & ~WithAlpha);
}

// An assignment of the same value keeps the bound converter, so no reselection is triggered.
template <typename T>
void StoreSetting(T& field, T value, bool& needsSelection) {
    if (field != value) {
        field = value;
        needsSelection = true;
    }
}

}  // namespace

// Indexed by the enum value; anything past the table's end reads "Unknown".
const char* ColorSchemeName(ColorScheme scheme) {
    static constexpr const char* names[] = {"Unknown", "Indexed", "Gray",  "GrayAlpha", "RGB",    "RGBA",    "BGR",
                                            "BGRA",    "CMY",     "CMYK",  "CIELab",    "YCbCr",  "PhotoYCC"};
    auto i = static_cast<size_t>(scheme);
    return i < std::size(names) ? names[i] : "Unknown";
}

namespace {

// GammaLut[i] := round((i / highest) ^ exponent x scale) for i = 0..highest, halves to even.
void FillGammaTable(std::array<uint8_t, 256>& table, float exponent, unsigned highest, double scale) {
    // Entry 0 is always 0, and entries above highest are left as they were. With exponent 1/2.2,
    // highest 255 and scale 255, i = 128 gives (128/255)^0.4545 ≈ 0.731, times 255 ≈ 186.4, stored
    // as 186.
    table[0] = 0;
    for (unsigned i = 1; i <= highest; ++i) {
        const double level = std::pow(static_cast<double>(i) / highest, static_cast<double>(exponent));
        table[i] = static_cast<uint8_t>(std::nearbyint(level * scale));
    }
}

}  // namespace

// The static table is worked out on the first construction and copied into every later manager.
// Its exponent uses the same float arithmetic as ConfigureGamma(1.0, 2.2) does.
TColorManager::TColorManager() {
    // The table of gamma 1.0 on a 2.2 display over 8-bit samples, as ConfigureGamma(1.0, 2.2)
    // fills it; worked out once, since an image object (and its manager) is made per frame.
    static const std::array<uint8_t, 256> initialTable = [] {
        std::array<uint8_t, 256> table{};
        FillGammaTable(table, 1.0f / (1.0f * 2.2f), 255, 255.0);
        return table;
    }();
    SourceGamma = 1.0f;
    MonitorGamma = 2.2f;
    GammaLut = initialTable;
}

void TColorManager::RaiseConversionError(const char* message) { throw EColorConversionError(message); }

void TColorManager::SetSourceScheme(ColorScheme scheme) { StoreSetting(FSourceScheme, scheme, FNeedsSelection); }
void TColorManager::SetTargetScheme(ColorScheme scheme) { StoreSetting(FTargetScheme, scheme, FNeedsSelection); }

// 32 bits is accepted only when FloatSamples is already set in SourceFlags, so that flag has to be
// set before the bits; otherwise the range is 1 to 16.
void TColorManager::SetSourceSampleBits(uint8_t bits) {
    const bool floatingPoint = bits == FloatSampleBits && (SourceFlags & FloatSamples) != 0;
    if ((bits < 1 || bits > 16) && !floatingPoint) RaiseConversionError(GraphicStrings::gesInvalidSampleDepth);
    StoreSetting(FSourceSampleBits, bits, FNeedsSelection);
}

void TColorManager::SetTargetSampleBits(uint8_t bits) {
    if (bits < 1 || bits > 16) RaiseConversionError(GraphicStrings::gesInvalidSampleDepth);
    StoreSetting(FTargetSampleBits, bits, FNeedsSelection);
}

// A sample count outside 1 to 4 raises before anything is stored.
void TColorManager::SetSourceSampleCount(uint8_t count) {
    if (count < 1 || count > 4) RaiseConversionError(GraphicStrings::gesInvalidPixelDepth);
    StoreSetting(FSourceSampleCount, count, FNeedsSelection);
}

void TColorManager::SetTargetSampleCount(uint8_t count) {
    if (count < 1 || count > 4) RaiseConversionError(GraphicStrings::gesInvalidPixelDepth);
    StoreSetting(FTargetSampleCount, count, FNeedsSelection);
}

// which 0 reads the source settings; any other value reads the target settings. One sample: 1 bit
// is Indexed1, 2 to 4 bits Indexed4, 5 to 7 bits CustomFormat, 8 or more Indexed8. Three samples
// of 5 bits or fewer are Rgb15. Two samples are always CustomFormat.
BitmapFormat TColorManager::BitmapFormatOf(uint8_t which) const {
    const unsigned bits = which == 0 ? FSourceSampleBits : FTargetSampleBits;
    const unsigned samples = which == 0 ? FSourceSampleCount : FTargetSampleCount;
    switch (samples) {
        case 1:
            if (bits == 1) return BitmapFormat::Indexed1;
            if (bits <= 4) return BitmapFormat::Indexed4;
            if (bits >= 8) return BitmapFormat::Indexed8;
            return BitmapFormat::CustomFormat;
        case 3:
            return bits <= 5 ? BitmapFormat::Rgb15 : BitmapFormat::Rgb24;
        case 4:
            return bits >= 8 ? BitmapFormat::Rgb32 : BitmapFormat::CustomFormat;
        default:
            return BitmapFormat::CustomFormat;
    }
}

void TColorManager::TranslateRow(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    // Runs before the early return, so a pending selection happens, or an unsupported setup
    // raises, even for an empty row.
    PrepareConversion();
    if (mask == 0 || count == 0 || source.empty()) return;
    (this->*RowConverter)(source, target, count, mask);
}

void TColorManager::PrepareConversion() {
    if (FNeedsSelection) SelectConverter();
    if (RowConverter == nullptr) RaiseConversionError(GraphicStrings::gesConversionUnsupported);
}

void TColorManager::SelectConverter() {
    // Unbinding first means a raise below leaves RowConverter null and FNeedsSelection set, so the
    // next call selects again and raises again.
    Bind(RowConverterKind::None);
    if (IsIndexLikeSource(FSourceScheme) != IsIndexLikeTarget(FTargetScheme))
        RaiseConversionError(GraphicStrings::gesIndexedNotSupported);
    // The alpha flags are brought into line with the schemes before a converter is chosen.
    SourceFlags = WithAlphaFrom(FSourceScheme, SourceFlags);
    TargetFlags = WithAlphaFrom(FTargetScheme, TargetFlags);
    Bind(ChooseConverter());
    FNeedsSelection = false;
}

RowConverterKind TColorManager::ChooseConverter() {
    // A target outside the RGB and BGR families gets None from byTarget, for example CMYK to CMYK,
    // and PrepareConversion then raises gesConversionUnsupported.
    const bool toRgb = FTargetScheme == ColorScheme::RGB || FTargetScheme == ColorScheme::RGBA;
    const bool toBgr = FTargetScheme == ColorScheme::BGR || FTargetScheme == ColorScheme::BGRA;
    auto byTarget = [&](RowConverterKind rgb, RowConverterKind bgr) {
        return toRgb ? rgb : toBgr ? bgr : RowConverterKind::None;
    };
    // Tested before the scheme, so 32-bit sources never reach the integer converters.
    if (FSourceSampleBits == FloatSampleBits) return ChooseFloatConverter();
    switch (FSourceScheme) {
        case ColorScheme::Indexed:
        case ColorScheme::Gray:
        case ColorScheme::GrayAlpha:
            return ChooseIndexLikeConverter();
        case ColorScheme::RGB:
        case ColorScheme::RGBA:
            return byTarget(RowConverterKind::ConvertRgbToRgb, RowConverterKind::ConvertRgbToBgr);
        case ColorScheme::BGR:
        case ColorScheme::BGRA:
            return byTarget(RowConverterKind::ConvertBgrToRgb, RowConverterKind::ConvertBgrToBgr);
        case ColorScheme::CMYK:
            return byTarget(RowConverterKind::ConvertCmykToRgb, RowConverterKind::ConvertCmykToBgr);
        case ColorScheme::CIELab:
            return byTarget(RowConverterKind::ConvertLabToRgb, RowConverterKind::ConvertLabToBgr);
        // The chroma tables are built whatever the target.
        case ColorScheme::YCbCr:
            // Built as soon as the source is YCbCr, even when the target then gets no converter.
            BuildChromaTables();
            return byTarget(RowConverterKind::ConvertYCbCrToRgb, RowConverterKind::ConvertYCbCrToBgr);
        case ColorScheme::PhotoYCC:
            BuildChromaTables();
            return byTarget(RowConverterKind::ConvertPhotoYccToRgb, RowConverterKind::ConvertPhotoYccToBgr);
        default:  // Unknown, CMY and values past PhotoYCC
            return RowConverterKind::None;
    }
}

// The packed converters handle sizes that divide a byte; other sizes below 16 get no
// converter rather than a row of misplaced bits.
RowConverterKind TColorManager::ChooseIndexLikeConverter() const {
    // Examples: Indexed 16 to 4 is Index16ToPacked, Indexed 4 to 16 is PackedTo16, and Indexed 12
    // to 16 is None. Gray 8 to 16 is GrayWide while Gray 4 to 16 is None; GrayAlpha needs 8 or 16
    // on both sides. Gray 3 to 8 falls through to the packed test and gets None.
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    switch (FSourceScheme) {
        case ColorScheme::Indexed:
            if (s == 16 && t == 16) return RowConverterKind::ConvertIndex16To16;
            if (s == 16) return IsPackedSize(t) ? RowConverterKind::ConvertIndex16ToPacked : RowConverterKind::None;
            if (t == 16) return IsPackedSize(s) ? RowConverterKind::ConvertPackedTo16 : RowConverterKind::None;
            break;
        case ColorScheme::Gray:
            if (s == 16 || t == 16)
                return s >= 8 && t >= 8 ? RowConverterKind::ConvertGrayWide : RowConverterKind::None;
            break;
        case ColorScheme::GrayAlpha:
            return IsWideSize(s) && IsWideSize(t) ? RowConverterKind::ConvertGrayWide : RowConverterKind::None;
        default:
            return RowConverterKind::None;
    }
    return IsPackedSize(s) && IsPackedSize(t) ? RowConverterKind::ConvertPacked : RowConverterKind::None;
}

// Floating-point samples become 8-bit grey, RGB or BGR rows; other schemes and target sizes
// have no converter, nor 32-bit samples whose FloatSamples flag has been taken away since.
RowConverterKind TColorManager::ChooseFloatConverter() const {
    // Only 8-bit targets are served, and only while the float flag is still set.
    if (FTargetSampleBits != 8 || (SourceFlags & FloatSamples) == 0) return RowConverterKind::None;
    switch (FSourceScheme) {
        case ColorScheme::Gray:
            return RowConverterKind::ConvertFloatGray;
        case ColorScheme::RGB:
        case ColorScheme::RGBA:
            if (FTargetScheme == ColorScheme::RGB || FTargetScheme == ColorScheme::RGBA)
                return RowConverterKind::ConvertFloatRgbToRgb;
            if (FTargetScheme == ColorScheme::BGR || FTargetScheme == ColorScheme::BGRA)
                return RowConverterKind::ConvertFloatRgbToBgr;
            return RowConverterKind::None;
        default:
            return RowConverterKind::None;
    }
}

// Records the kind together with the matching member function. None clears the pointer, which
// PrepareConversion reports as unsupported.
void TColorManager::Bind(RowConverterKind kind) {
    FConverterKind = kind;
    switch (kind) {
        case RowConverterKind::ConvertPacked: RowConverter = &TColorManager::ConvertPacked; break;
        case RowConverterKind::ConvertIndex16To16: RowConverter = &TColorManager::ConvertIndex16To16; break;
        case RowConverterKind::ConvertIndex16ToPacked: RowConverter = &TColorManager::ConvertIndex16ToPacked; break;
        case RowConverterKind::ConvertPackedTo16: RowConverter = &TColorManager::ConvertPackedTo16; break;
        case RowConverterKind::ConvertGrayWide: RowConverter = &TColorManager::ConvertGrayWide; break;
        case RowConverterKind::ConvertRgbToRgb: RowConverter = &TColorManager::ConvertRgbToRgb; break;
        case RowConverterKind::ConvertRgbToBgr: RowConverter = &TColorManager::ConvertRgbToBgr; break;
        case RowConverterKind::ConvertBgrToRgb: RowConverter = &TColorManager::ConvertBgrToRgb; break;
        case RowConverterKind::ConvertBgrToBgr: RowConverter = &TColorManager::ConvertBgrToBgr; break;
        case RowConverterKind::ConvertCmykToRgb: RowConverter = &TColorManager::ConvertCmykToRgb; break;
        case RowConverterKind::ConvertCmykToBgr: RowConverter = &TColorManager::ConvertCmykToBgr; break;
        case RowConverterKind::ConvertLabToRgb: RowConverter = &TColorManager::ConvertLabToRgb; break;
        case RowConverterKind::ConvertLabToBgr: RowConverter = &TColorManager::ConvertLabToBgr; break;
        case RowConverterKind::ConvertYCbCrToRgb: RowConverter = &TColorManager::ConvertYCbCrToRgb; break;
        case RowConverterKind::ConvertYCbCrToBgr: RowConverter = &TColorManager::ConvertYCbCrToBgr; break;
        case RowConverterKind::ConvertPhotoYccToRgb: RowConverter = &TColorManager::ConvertPhotoYccToRgb; break;
        case RowConverterKind::ConvertPhotoYccToBgr: RowConverter = &TColorManager::ConvertPhotoYccToBgr; break;
        case RowConverterKind::ConvertFloatGray: RowConverter = &TColorManager::ConvertFloatGray; break;
        case RowConverterKind::ConvertFloatRgbToRgb: RowConverter = &TColorManager::ConvertFloatRgbToRgb; break;
        case RowConverterKind::ConvertFloatRgbToBgr: RowConverter = &TColorManager::ConvertFloatRgbToBgr; break;
        case RowConverterKind::None: RowConverter = nullptr; break;
    }
}

void TColorManager::ConfigureGamma(float sourceGamma, float monitorGamma) {
    // A gamma of zero or below falls back to 1.0 for the source and 2.2 for the monitor.
    SourceGamma = sourceGamma > 0 ? sourceGamma : 1.0f;
    MonitorGamma = monitorGamma > 0 ? monitorGamma : 2.2f;
    const float exponent = 1.0f / (SourceGamma * MonitorGamma);
    // The highest input value is taken from the target size when the source has fewer than
    // 8 bits; the table has 256 entries, so it never passes 255.
    const unsigned targetMax = (1u << FTargetSampleBits) - 1;
    // The table reflects the sample sizes at the time of this call; the bit setters do not refill
    // it. A 4-bit source with a 4-bit target gives highest 15 and scale 15. An 8-bit source with a
    // 4-bit target gives highest 255 and scale 15.
    const unsigned highest = std::min(FSourceSampleBits >= 8 ? 255u : targetMax, 255u);
    FillGammaTable(GammaLut, exponent, highest, FTargetSampleBits >= 8 ? 255.0 : targetMax);
}

void TColorManager::ConfigureYCbCr(std::span<const float> weights, uint8_t horizontal, uint8_t vertical) {
    // Copies at most as many weights as LumaWeights holds; with fewer given, the rest keep their
    // earlier values. The weights are stored even when the subsampling below is then refused.
    std::copy_n(weights.begin(), std::min<size_t>(weights.size(), LumaWeights.size()), LumaWeights.begin());
    auto allowed = [](uint8_t v) { return v == 1 || v == 2 || v == 4; };
    if (!allowed(horizontal) || !allowed(vertical)) RaiseConversionError(GraphicStrings::gesInvalidSubSampling);
    // Each factor must be 1, 2 or 4, and the horizontal one must be at least the vertical one:
    // (2,1) is accepted, (1,2) raises.
    if (horizontal < vertical) RaiseConversionError(GraphicStrings::gesVerticalSubSamplingError);
    SubsamplingH = horizontal;
    SubsamplingV = vertical;
}

}  // namespace kestrova
