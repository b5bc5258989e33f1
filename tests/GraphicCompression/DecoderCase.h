#pragma once
// A table row for the run-length decoders: packed bytes, the two sizes given to Unpack and the
// real size of the target, with the bytes the decoder must write and how far it must move the
// source pointer. The packed bytes and the target sit in heap buffers of exactly their sizes,
// so the sanitizers catch any step outside them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "GraphicCompression/Decoder.h"
#include "support/TestSupport.h"

namespace kestrova::test {

struct DecoderCase {
    std::string Name;
    std::function<std::unique_ptr<TDecoder>()> Make;
    Bytes Packed;
    int32_t PackedSize;
    int32_t UnpackedSize;
    size_t Capacity;     // bytes of target
    Bytes Written;       // the target's first bytes after the call; the rest stays untouched
    size_t Consumed = 0; // how far Source moves (0 for decoders that leave it alone)
};

inline void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.Name; }

class DecoderCaseTest : public ::testing::TestWithParam<DecoderCase> {};

inline std::string DecoderCaseName(const ::testing::TestParamInfo<DecoderCase>& info) { return info.param.Name; }

template <typename T, typename... Args>
std::function<std::unique_ptr<TDecoder>()> Maker(Args... args) {
    return [=] { return std::make_unique<T>(args...); };
}

// The byte a test target is filled with before decoding.
constexpr uint8_t Untouched = 0xEE;

}  // namespace kestrova::test
