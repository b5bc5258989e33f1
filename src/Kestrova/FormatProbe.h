#pragma once
// Telling a picture's format from its first bytes.
#include <cstdint>
#include <string>

#include "Platform/Graphic.h"
#include "Platform/Streams.h"

namespace kestrova {

// The extension of the first format, from the strongest signature to the weakest, whose
// signature the stream carries at its position, or "" when none does. The position is kept.
std::string ProbeStreamFormat(TStream& stream);

// Whether ProbeStreamFormat can answer the class's formats.
bool HasSignature(const TGraphicClass& graphicClass);

// The first bytes of a longer content: reads stop where the bytes end, while Size() answers
// the whole content's length, which some signatures check offsets against.
class TPrefixStream : public TStream {
public:
    TPrefixStream(const void* data, uint64_t available, uint64_t totalSize);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return Total; }

private:
    TReadOnlyMemoryStream Bytes;
    int64_t Total;
    int64_t Pos = 0;
};

}  // namespace kestrova
