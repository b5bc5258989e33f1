/*
 * Converts text to a 32-bit integer by hand. StrToInt strips one sign, HexDigitsAfterPrefix
 * chooses hexadecimal or decimal, and ParseHex or ParseDecimal reads the digits without overflow.
 * Every rejection goes through RaiseNotInteger, so the error quotes the whole original input, sign
 * included.
 */
#include "IntegerConversion.h"

#include <string>

#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

constexpr size_t MaxHexDigits = 8;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void RaiseNotInteger(std::string_view text) {
    throw EConvertError(Format("'%s' is not a valid integer value", {QuotedExcerpt(text)}));
}

bool ParseHex(std::string_view digits, uint32_t& value) {
    if (digits.empty() || digits.size() > MaxHexDigits) return false;
    value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return false;
        // Eight digits fill exactly 32 bits, so the shift never drops a set bit: "$FFFFFFFF" gives
        // 0xFFFFFFFF.
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// Magnitudes up to 2^31 (the negative limit); anything larger fails.
bool ParseDecimal(std::string_view digits, uint64_t& value) {
    constexpr uint64_t Limit = uint64_t{1} << 31;
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value stays far from overflow and a long digit
        // run fails at the first excess.
        if (value > Limit) return false;
    }
    return true;
}

std::string_view HexDigitsAfterPrefix(std::string_view s, bool& isHex) {
    isHex = true;
    if (s.starts_with('$')) return s.substr(1);
    if (s.starts_with("0x") || s.starts_with("0X")) return s.substr(2);
    isHex = false;
    return s;
}

}  // namespace

int32_t StrToInt(std::string_view text) {
    std::string_view s = text;
    const bool negative = s.starts_with('-');
    if (negative || s.starts_with('+')) s.remove_prefix(1);

    bool isHex = false;
    const std::string_view digits = HexDigitsAfterPrefix(s, isHex);
    if (isHex) {
        uint32_t pattern = 0;
        if (!ParseHex(digits, pattern)) RaiseNotInteger(text);
        // Negation is modulo 2^32: "-$1" gives 0xFFFFFFFF, returned as -1.
        if (negative) pattern = 0u - pattern;
        return static_cast<int32_t>(pattern);
    }
    uint64_t magnitude = 0;
    if (!ParseDecimal(digits, magnitude)) RaiseNotInteger(text);
    if (negative) return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    // 2147483648 passes ParseDecimal only so that the negative case can reach -2147483648.
    if (magnitude > INT32_MAX) RaiseNotInteger(text);
    return static_cast<int32_t>(magnitude);
}

}  // namespace kestrova
