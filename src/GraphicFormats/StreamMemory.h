#pragma once
// The bytes behind an in-memory stream, so that readers can decode from them in place
// instead of copying them out through Read first.
#include <cstdint>

#include "Platform/Streams.h"

namespace kestrova {

// The first byte of the stream's memory, or nullptr for streams that are not held in memory
// (files). The stream's Size() bytes are readable from there.
inline const uint8_t* StreamMemory(TStream& stream) {
    if (auto* view = dynamic_cast<TReadOnlyMemoryStream*>(&stream)) return view->Memory();
    if (auto* owned = dynamic_cast<TMemoryStream*>(&stream)) return owned->Data().data();
    return nullptr;
}

}  // namespace kestrova
