/*
 * The base Unpack and Pack throw EAbstractError, so a decoder that overrides neither fails when
 * one is called.
 */
#include "Decoder.h"

namespace kestrova {

void TDecoder::Unpack(const uint8_t*&, size_t, uint8_t*&, size_t, int32_t, int32_t) {
    throw EAbstractError("Abstract Error");
}

void TDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t&) { throw EAbstractError("Abstract Error"); }

}  // namespace kestrova
