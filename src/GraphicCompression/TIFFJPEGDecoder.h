#pragma once
// TTIFFJPEGDecoder: the JPEG strips of TIFF files (compression 7) through libjpeg. One libjpeg
// decompression object serves the whole image: the tables that the JPEGTables tag shares
// between strips are loaded once, then every strip is an abbreviated or complete JPEG stream
// of its own. Colour strips come out as blue, green, red samples.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Decoder.h"

namespace kestrova {

struct TImageProperties;

class TTIFFJPEGDecoder : public TDecoder {
public:
    // Keeps `properties` (not owned; it must outlive the decoder) and refers to its JPEGTables.
    explicit TTIFFJPEGDecoder(TImageProperties& properties);
    ~TTIFFJPEGDecoder() override;
    TTIFFJPEGDecoder(const TTIFFJPEGDecoder&) = delete;
    TTIFFJPEGDecoder& operator=(const TTIFFJPEGDecoder&) = delete;

    void BeginUnpack() override;
    // Decodes one strip: `PackedSize` bytes of JPEG data into `UnpackedSize` bytes of rows of
    // the properties' RowBytes each.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    void EndUnpack() override;

    // The libjpeg object with its error and source managers; defined in the source file.
    struct TDecompressor;

private:
    void ReadTables();
    void CheckStrip();
    void ReadLines(uint8_t* target, size_t lines);

    std::unique_ptr<TDecompressor> JpegDecompressor;
    uint16_t ChromaH = 1;
    uint16_t ChromaV = 1;
    uint32_t LineBytes = 0;
    const uint8_t* SegmentData = nullptr;
    size_t SegmentSize = 0;
    const uint8_t* TablesData = nullptr;
    size_t TablesSize = 0;
    TImageProperties& OwnerProperties;
};

}  // namespace kestrova
