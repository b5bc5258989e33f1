/*
 * Implements Format's specifier parser and the text of each argument. Format walks the pattern
 * once, copying plain characters. For each % it reads an optional index, a left flag, width and
 * precision, then the type letter. A counter `next` picks the argument and advances after every
 * specifier, and an index specifier resets it, so later specifiers continue from there.
 */
#include "Format.h"

#include <cctype>
#include <vector>

namespace kestrova {
namespace {

// A string argument comes out unchanged under any type letter.
std::string ArgText(const FormatArg& arg, char kind) {
    if (const auto* s = std::get_if<std::string>(&arg.Value)) return *s;
    uint64_t magnitude;
    bool negative = false;
    if (const auto* i = std::get_if<int64_t>(&arg.Value)) {
        negative = *i < 0 && kind != 'x' && kind != 'X';
        // Subtracting from 0 in unsigned arithmetic gives the magnitude even for the most negative
        // int64_t.
        magnitude = negative ? 0 - static_cast<uint64_t>(*i) : static_cast<uint64_t>(*i);
        // -1 under %x gives ffffffff and under %u gives 4294967295, while %d gives -1.
        if (*i < 0 && !negative) magnitude = static_cast<uint32_t>(*i);  // hex of a negative: 32-bit pattern
        if (*i < 0 && kind == 'u') { negative = false; magnitude = static_cast<uint32_t>(*i); }
    } else {
        magnitude = std::get<uint64_t>(arg.Value);
    }
    if (kind == 'x' || kind == 'X') {
        const char* digits = kind == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string out;
        // A do-while loop, so zero still yields "0".
        do { out.insert(out.begin(), digits[magnitude & 15]); magnitude >>= 4; } while (magnitude);
        return out;
    }
    std::string out = std::to_string(magnitude);
    return negative ? "-" + out : out;
}

}  // namespace

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> argList) {
    const std::vector<FormatArg> args(argList);
    std::string out;
    out.reserve(pattern.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') { out += c; continue; }
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') { out += '%'; i = j; continue; }
        // %[index:][-][width][.precision]type
        size_t start = j;
        long number = -1;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
            number = (number < 0 ? 0 : number) * 10 + (pattern[j] - '0');
            if (number > 1000000) number = 1000000;
            ++j;
        }
        // Digits followed by ':' set the argument index, as in "%1:s"; otherwise j rewinds and the
        // digits are read again as the width, as in "%5d".
        if (j < pattern.size() && pattern[j] == ':' && number >= 0) {
            next = static_cast<size_t>(number);
            ++j;
            number = -1;
        } else {
            j = start;
        }
        bool left = false;
        if (j < pattern.size() && pattern[j] == '-') { left = true; ++j; }
        size_t width = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
            // The cap keeps the width from overflowing and bounds padding at 4096 characters.
            width = std::min<size_t>(width * 10 + (pattern[j] - '0'), 4096);
            ++j;
        }
        size_t precision = 0;
        bool hasPrecision = false;
        if (j < pattern.size() && pattern[j] == '.') {
            hasPrecision = true;
            ++j;
            while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
                precision = std::min<size_t>(precision * 10 + (pattern[j] - '0'), 4096);
                ++j;
            }
        }
        // A pattern that ends inside a specifier is copied from its % onward unchanged.
        if (j >= pattern.size()) { out.append(pattern.substr(i)); break; }
        char kind = static_cast<char>(pattern[j]);
        std::string text;
        if (next < args.size()) {
            char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(kind)));
            // Type letters are lowered, except that x and X keep their case to choose the digit
            // case; any other letter takes the decimal path.
            text = ArgText(args[next], lower == 'x' ? kind : lower);
            if (hasPrecision) {
                // Precision cuts strings and zero-pads numbers after the sign: "%.3d" of -7 gives
                // "-007".
                if (lower == 's' && text.size() > precision) text.resize(precision);
                if (lower != 's') {
                    bool neg = !text.empty() && text[0] == '-';
                    size_t digits = text.size() - (neg ? 1 : 0);
                    if (digits < precision) text.insert(neg ? 1 : 0, precision - digits, '0');
                }
            }
        }
        // A missing argument yields empty text, which is still padded to the width, and the
        // counter advances anyway.
        ++next;
        if (text.size() < width) {
            if (left) text.append(width - text.size(), ' ');
            else text.insert(0, width - text.size(), ' ');
        }
        out += text;
        i = j;
    }
    return out;
}

std::string QuotedExcerpt(std::string_view text) {
    if (text.size() <= MaxQuotedLength) return std::string(text);
    size_t kept = MaxQuotedLength;
    // A UTF-8 character is not split: continuation bytes (10xxxxxx) go with the one they follow.
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
    return std::string(text.substr(0, kept)) + "...";
}

}  // namespace kestrova
