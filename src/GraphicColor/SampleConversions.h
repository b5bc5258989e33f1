#pragma once
// The small arithmetic and the per-sample conversions shared by the row converters and the
// palette builders. Samples of 16 bits are read and written in the machine's byte order
// through memcpy, so rows need no alignment.
#include <cstdint>
#include <cstring>

namespace kestrova {

inline uint8_t SaturateByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v); }

// a x b div c with a 32-bit product; callers keep the quotient below 65536 and c above 0.
inline uint16_t WordMulDiv(uint16_t a, uint16_t b, uint16_t c) {
    return static_cast<uint16_t>(uint32_t{a} * b / c);
}

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
inline uint32_t Swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

// v x 255 div 65535, which equals v div 257.
inline uint32_t Reduce16(uint32_t v) { return v / 257; }

// v x (2^b - 1) div (2^a - 1): the value v of an a-bit sample on the scale of b bits.
constexpr uint32_t ScaleSample(uint32_t v, unsigned a, unsigned b) {
    return v * ((1u << b) - 1) / ((1u << a) - 1);
}

// Each conversion takes one sample value and returns the target sample value.
struct SamplePass8 {
    uint32_t operator()(uint32_t v) const { return v; }
};
struct SamplePass16 {
    uint32_t operator()(uint32_t v) const { return v; }
};
struct SampleGamma8 {
    const uint8_t* Lut;
    uint32_t operator()(uint32_t v) const { return Lut[v & 0xFF]; }
};
struct SampleReduce16 {
    uint32_t operator()(uint32_t v) const { return Reduce16(v); }
};
struct SampleReduce16Gamma {
    const uint8_t* Lut;
    uint32_t operator()(uint32_t v) const { return Lut[Reduce16(v)]; }
};
struct SampleSwapReduce16 {
    uint32_t operator()(uint32_t v) const { return Reduce16(Swap16(v)); }
};
struct SampleSwapReduce16Gamma {
    const uint8_t* Lut;
    uint32_t operator()(uint32_t v) const { return Lut[Reduce16(Swap16(v))]; }
};
struct SampleSwap16 {
    uint32_t operator()(uint32_t v) const { return Swap16(v); }
};
// 8 to 16 bits: x 257. Both bytes of the result are equal, so exchanging them for
// SwapSampleBytes changes nothing and is left out.
struct SampleWiden8 {
    uint32_t operator()(uint32_t v) const { return v * 257; }
};
struct SampleGammaWiden8 {
    const uint8_t* Lut;
    uint32_t operator()(uint32_t v) const { return Lut[v & 0xFF] * 257u; }
};

}  // namespace kestrova
