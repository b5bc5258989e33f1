#pragma once
// Shared by the TIFF and EPS tests: loading a file from memory, the reference decodes, and
// a reference without its alpha.
#include <memory>

#include "Platform/ReferencePicture.h"
#include "ReferencePng.h"
#include "Platform/Streams.h"
#include "support/TestSupport.h"

namespace kestrova::test {

template <typename Graphic>
std::unique_ptr<Graphic> LoadFrom(const Bytes& file) {
    auto image = std::make_unique<Graphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

// The same picture without its alpha: for bitmaps that keep no alpha.
inline ReferencePicture Opaque(ReferencePicture r) {
    if (r.Depth != 4) return r;
    std::vector<uint8_t> rgb;
    rgb.reserve(r.Samples.size() / 4 * 3);
    for (size_t i = 0; i < r.Samples.size(); i += 4) rgb.insert(rgb.end(), &r.Samples[i], &r.Samples[i] + 3);
    r.Samples = std::move(rgb);
    r.Depth = 3;
    return r;
}

}  // namespace kestrova::test
