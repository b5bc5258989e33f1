#include "ColorManager.h"

#include "GraphicStrings/GraphicStrings.h"

namespace kestrova {

const char* ColorSchemeName(ColorScheme scheme) {
    static constexpr const char* names[] = {"Unknown", "Indexed", "Gray",  "GrayAlpha", "RGB",    "RGBA",    "BGR",
                                            "BGRA",    "CMY",     "CMYK",  "CIELab",    "YCbCr",  "PhotoYCC"};
    auto i = static_cast<size_t>(scheme);
    return i < std::size(names) ? names[i] : "Unknown";
}

TColorManager::TColorManager() {}

void TColorManager::RaiseConversionError(const char* message) { throw EColorConversionError(message); }

}  // namespace kestrova
