#pragma once
// The conversion of an Art.ini value to an integer.
#include <cstdint>
#include <string_view>

namespace kestrova {

// Accepts an optional "+" or "-", then either decimal digits whose value lies in
// -2147483648..2147483647, or "$", "0x" or "0X" and one to eight hexadecimal digits taken
// as a 32-bit pattern (a "-" before the prefix negates it modulo 2^32). Anything else,
// the empty text included, raises EConvertError "'%s' is not a valid integer value" (a long
// text quoted by its first characters and "...").
int32_t StrToInt(std::string_view text);

}  // namespace kestrova
