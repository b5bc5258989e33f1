#pragma once
// TSGIGraphic: SGI image files (SGI, RGB, RGBA, BW): grey, RGB and RGBA images of 8 or 16
// bits per channel, verbatim or run-length encoded, stored channel by channel from the
// bottom row up.
#include <cstdint>
#include <memory>
#include <vector>

#include "GraphicCompression/SGIRLEDecoder.h"
#include "ImageGraphic.h"

namespace kestrova {

class TSGIGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TSGIGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

    // Fills each given plane buffer (Width samples) with row y of its channel: red 0,
    // green 1, blue 2, alpha 3. Grey images pass their one plane as `red`.
    void FetchSgiRow(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha, int32_t y,
                     uint32_t bytesPerChannel);

    // Start offsets and stored lengths of every encoded row, at index y + channel x Height.
    TCardinalArray RowOffsets;
    TCardinalArray RowLengths;
    std::unique_ptr<TSGIRLEDecoder> RowDecoder;

    // The most packed bytes a run-length row of `width` samples can take: no more than this
    // is read for a row, whatever length its table claims.
    static uint64_t MaxPackedRowBytes(uint32_t width, uint32_t bytesPerChannel);

private:
    void ReadRowTables(TStream& stream);
    void DeclareLayouts();
    void TransferRows(uint32_t bytesPerChannel);
    bool FetchChannelRow(uint8_t* plane, uint32_t channel, int32_t y, uint32_t bytesPerChannel);
    void ProgressFinish();

    // The rows' bytes during a load.
    std::unique_ptr<TStreamWindow> Window;
    // Whether the file ended before a row it holds was complete.
    bool EndedEarly = false;
};

}  // namespace kestrova
