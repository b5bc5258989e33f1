/*
 * Decodes and encodes Targa run-length pixels. Unpack first finishes a packet left over by the
 * previous call (only when packets are carried), then reads new headers until the requested pixels
 * are written or the source runs out. The leftover is held in PendingPixels, PendingRun and
 * RunPixel, so calls on one decoder must follow the order of the packed data. Pack splits the
 * pixels into raw packets of distinct neighbours and run packets of equal ones, comparing pixels
 * by PixelKey.
 */
#include "TargaRLEDecoder.h"

#include <algorithm>

#include "RunLength.h"

namespace kestrova {

namespace {

// A header's seven count bits give at most 127 + 1 pixels.
constexpr uint32_t MaxPacketPixels = 128;

}  // namespace

// 15- and 16-bit pixels are both two bytes; any other depth gives 0, and Unpack then writes
// nothing.
size_t TTargaRLEDecoder::UnpackPixelSize() const {
    switch (PixelBits) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

// The writer gives 8 x bytes per pixel; any size that a pixel key cannot hold packs nothing.
size_t TTargaRLEDecoder::PackPixelSize() const {
    // For example 15 gives 16 / 8 = 2, 24 gives 25 / 8 = 3, and 40 gives 41 / 8 = 5, which is
    // refused.
    const size_t size = (static_cast<size_t>(PixelBits) + 1) / 8;
    return size <= 4 ? size : 0;
}

void TTargaRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                              int32_t, int32_t UnpackedSize) {
    const size_t p = UnpackPixelSize();
    FBytesWritten = 0;
    // Source is left where it was.
    if (p == 0) return;
    const uint8_t* in = Source;
    const uint8_t* const inEnd = in + SourceAvailable;
    uint8_t* out = Dest;
    const uint8_t* const outEnd = out + DestAvailable;
    size_t remaining = UnpackedSize > 0 ? static_cast<size_t>(UnpackedSize) : 0;
    bool cut = false;
    // The rest of a packet the last call began.
    if (PendingPixels > 0 && remaining > 0) {
        const size_t wanted = std::min(PendingPixels, remaining);
        if (PendingRun) {
            out = rle::FillPatternClipped(out, outEnd, RunPixel, p, wanted);
        } else {
            const size_t stored = std::min(wanted * p, rle::Room(in, inEnd));
            out = rle::CopyClipped(out, outEnd, in, stored);
            in += stored;
            // When the source ends inside the stored pixels, the leftover is dropped and the main
            // loop does not run.
            cut = stored < wanted * p;
        }
        // For example 5 pending pixels and 3 requested leave 2 for the next call.
        PendingPixels = cut ? 0 : PendingPixels - wanted;
        remaining -= wanted;
    }
    while (!cut && remaining > 0 && in != inEnd) {
        const uint8_t header = *in++;
        // For example header 0x85 is a run of 6 pixels, 0x05 six stored pixels.
        const size_t count = (header & 0x7F) + 1;
        const size_t wanted = std::min(count, remaining);
        const size_t left = rle::Room(in, inEnd);
        if (header & 0x80) {
            if (left < p) {  // the run's pixel is cut off
                in = inEnd;
                break;
            }
            // One-byte pixels use a plain fill.
            out = p == 1 ? rle::FillClipped(out, outEnd, *in, wanted)
                         : rle::FillPatternClipped(out, outEnd, in, p, wanted);
            // Without carrying, the run's extra pixels are simply dropped.
            if (CarryPackets && count > wanted) {
                std::copy_n(in, p, RunPixel);
                PendingRun = true;
                PendingPixels = count - wanted;
            }
            in += p;
        } else {
            // Carried packets leave the stored pixels they do not use for the next call.
            const size_t taken = CarryPackets ? wanted : count;
            // Without carrying, all the packet's stored bytes are consumed even though only wanted
            // pixels are written.
            const size_t stored = std::min(taken * p, left);
            out = rle::CopyClipped(out, outEnd, in, std::min(wanted * p, stored));
            in += stored;
            // A raw packet cut short by the source ends decoding with nothing left pending.
            if (stored < taken * p) break;
            if (CarryPackets && count > wanted) {
                PendingRun = false;
                PendingPixels = count - wanted;
            }
        }
        remaining -= wanted;
    }
    // Dest is not moved; callers read the written length through BytesWritten.
    Source = in;
    FBytesWritten = static_cast<size_t>(out - Dest);
}

uint32_t TTargaRLEDecoder::PixelKey(const uint8_t* Pixel) const {
    const size_t p = PackPixelSize();
    uint32_t key = 0;
    // For example the bytes 0x12, 0x34, 0x56 give the key 0x123456.
    for (size_t i = 0; i < p; ++i) key = (key << 8) | Pixel[i];
    return key;
}

uint32_t TTargaRLEDecoder::LeadingDistinctPixels(const uint8_t* Pixels, uint32_t Count) const {
    if (Count <= 1) return Count;
    const size_t p = PackPixelSize();
    for (uint32_t i = 0; i + 1 < Count; ++i) {
        // For pixels A B C C this returns 2, leaving C C to start a run.
        if (PixelKey(Pixels + i * p) == PixelKey(Pixels + (i + 1) * p)) return i;
    }
    return Count - 1;  // the last pixel may start a run in the next packet
}

uint32_t TTargaRLEDecoder::LeadingEqualPixels(const uint8_t* Pixels, uint32_t Count) const {
    if (Count == 0) return 0;
    const size_t p = PackPixelSize();
    const uint32_t first = PixelKey(Pixels);
    uint32_t n = 1;
    while (n < Count && PixelKey(Pixels + n * p) == first) ++n;
    return n;
}

void TTargaRLEDecoder::Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
                            uint32_t& StoredBytes) {
    StoredBytes = 0;
    const size_t p = PackPixelSize();
    if (p == 0) return;
    // StoredBytes cannot count past 32 bits.
    const size_t capacity = std::min<size_t>(DestAvailable, UINT32_MAX);
    const uint8_t* in = Source;
    size_t stored = 0;
    while (Count > 0) {
        // Looking at one pixel more than a packet holds gives the same answer as looking at
        // the whole rest, without walking it again for every packet.
        const uint32_t distinct = std::min(LeadingDistinctPixels(in, std::min(Count, MaxPacketPixels + 1)),
                                           MaxPacketPixels);
        // distinct is 0 only when the first two pixels are equal; a single last pixel gets a raw
        // packet of one.
        if (distinct > 0) {
            const size_t bytes = distinct * p;
            // A packet that does not fit ends packing, so StoredBytes counts only whole packets.
            if (capacity - stored < bytes + 1) break;
            Dest[stored] = static_cast<uint8_t>(distinct - 1);
            std::memcpy(Dest + stored + 1, in, bytes);
            stored += bytes + 1;
            in += bytes;
            Count -= distinct;
        } else {
            // At least two pixels match here, so a run always holds two or more.
            const uint32_t equal = LeadingEqualPixels(in, std::min(Count, MaxPacketPixels));
            if (capacity - stored < p + 1) break;
            Dest[stored] = static_cast<uint8_t>(0x80 | (equal - 1));
            // Every pixel of the run has the same key, so the last one stands for all.
            std::memcpy(Dest + stored + 1, in + (equal - 1) * p, p);
            stored += p + 1;
            in += equal * p;
            Count -= equal;
        }
    }
    StoredBytes = static_cast<uint32_t>(stored);
}

}  // namespace kestrova
