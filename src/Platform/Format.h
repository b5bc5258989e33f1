#pragma once
// The message formatter: %s %d %u %x %% and index specifiers such as %1:s, as in
// "%s%s (*.%s)|*.%2:s". Every message of the library goes through it.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova {

class FormatArg {
public:
    FormatArg(const char* s) : Value(std::string(s ? s : "")) {}
    FormatArg(std::string s) : Value(std::move(s)) {}
    FormatArg(std::string_view s) : Value(std::string(s)) {}
    FormatArg(int v) : Value(static_cast<int64_t>(v)) {}
    FormatArg(long v) : Value(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : Value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : Value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long v) : Value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long long v) : Value(static_cast<uint64_t>(v)) {}
    std::variant<std::string, int64_t, uint64_t> Value;
};

// Formats `pattern` with `args`. A specifier whose argument is missing or of the wrong
// kind is written as the argument's text where possible, never read out of range.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args = {});

// File content quoted in a message, cut to a readable length: a text of more than
// `MaxQuotedLength` bytes keeps its first ones (never half a UTF-8 character) and "...".
inline constexpr size_t MaxQuotedLength = 40;
std::string QuotedExcerpt(std::string_view text);

}  // namespace kestrova
