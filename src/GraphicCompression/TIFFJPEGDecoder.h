#pragma once
// TTIFFJPEGDecoder: the JPEG strips and tiles of TIFF files (compression 7) through libjpeg.
// One libjpeg decompression object serves the whole image: the tables that the JPEGTables
// tag shares between strips are loaded once, then every strip or tile is an abbreviated or
// complete JPEG stream of its own. YCbCr data comes out as blue, green, red samples; grey,
// RGB and CMYK data come out as they were before compression, in the order TIFF stores them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Decoder.h"

namespace kestrova {

// What the JPEG decoder needs of the picture it decodes. The reader fills it before decoding
// begins and sets the geometry of each strip or tile before unpacking it; the decoder keeps a
// reference to it.
struct TTIFFJPEGParameters {
    // The image's PhotometricInterpretation, which tells libjpeg how the colours are coded.
    enum class TColors : uint8_t { Other, Gray, RGB, Separated, YCbCr };
    TColors Photometric = TColors::YCbCr;
    uint32_t SamplesPerPixel = 3;
    uint32_t BitsPerSample = 8;
    // PlanarConfiguration 2: each strip or tile holds one sample of every pixel.
    bool Planar = false;
    // YCbCrSubSampling, used for YCbCr images only.
    uint8_t SubsamplingH = 2;
    uint8_t SubsamplingV = 2;
    // The JPEGTables stream shared by the strips; empty when the file has none.
    std::vector<uint8_t> Tables;
    // The strip or tile about to be decoded: the pixels per row and the rows its JPEG stream
    // must have, and the bytes of one decoded row in the target.
    uint32_t SegmentWidth = 0;
    uint32_t SegmentRows = 0;
    uint32_t LineBytes = 0;
};

class TTIFFJPEGDecoder : public TDecoder {
public:
    // Keeps `parameters` (not owned; it must outlive the decoder).
    explicit TTIFFJPEGDecoder(const TTIFFJPEGParameters& parameters);
    ~TTIFFJPEGDecoder() override;
    TTIFFJPEGDecoder(const TTIFFJPEGDecoder&) = delete;
    TTIFFJPEGDecoder& operator=(const TTIFFJPEGDecoder&) = delete;

    void BeginUnpack() override;
    // Decodes one strip or tile: `PackedSize` bytes of JPEG data into the rows that
    // `UnpackedSize` holds (LineBytes each). Rows of the JPEG stream beyond them, such as
    // those of a tile reaching past the picture, are decoded and dropped.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    void EndUnpack() override;

    // The libjpeg object with its error and source managers; defined in the source file.
    struct TDecompressor;

private:
    void ReadTables();
    void CheckStrip();
    void SetColorSpaces();
    void ReadLines(uint8_t* target, size_t lines);
    void DropRemainingLines();

    std::unique_ptr<TDecompressor> JpegDecompressor;
    uint16_t ChromaH = 1;
    uint16_t ChromaV = 1;
    uint32_t LineBytes = 0;
    const uint8_t* SegmentData = nullptr;
    size_t SegmentSize = 0;
    const uint8_t* TablesData = nullptr;
    size_t TablesSize = 0;
    // Adobe applications store CMYK inverted; libjpeg tells by their marker.
    bool InvertSamples = false;
    std::vector<uint8_t> DroppedLine;
    const TTIFFJPEGParameters& Parameters;
};

}  // namespace kestrova
