/*
 * Keeps a text together with an ASCII-lowercased copy of equal length and a table of line start
 * offsets, all rebuilt by SetText, so a position found in the folded copy is also a position in
 * the original. SearchText finds case-insensitive matches. LineAtPosition and LineView map a
 * position to its line and return that line without its break. FindSectionEnd and NextToken build
 * on these to read INI-style sections and tokens.
 */
#include "TextStore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "AnimatorStrings.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"
#include "Platform/Streams.h"

namespace kestrova {
namespace {

constexpr std::array<char, 256> MakeLowerTable() {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}

constexpr std::array<char, 256> LowerTable = MakeLowerTable();

void FoldInto(std::string_view source, std::string& target) {
    target.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i) target[i] = LowerTable[static_cast<unsigned char>(source[i])];
}

bool IsDelimiter(char c) { return TokenDelimiters.find(c) != std::string_view::npos; }

[[noreturn]] void RaiseTooLarge(const std::string& fileName) {
    throw EOutOfResources(Format(AnimatorStrings::TextTooLarge, {fileName, TTextStore::MaxTextLength}));
}

// Reads to the end rather than trusting the reported size, so pipes and devices work too.
std::string ReadWholeFile(const std::string& fileName) {
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error))
        throw EFOpenError(Format(AnimatorStrings::CannotOpenFile, {fileName}));
    TFileStream stream(fileName);
    std::string text;
    const int64_t size = stream.Size();
    // The reported size rejects an oversized file early; the running total below enforces the
    // limit when that size is wrong.
    if (size > TTextStore::MaxTextLength) RaiseTooLarge(fileName);
    if (size > 0) text.reserve(static_cast<size_t>(size));
    std::array<char, 65536> chunk;
    for (;;) {
        const int64_t n = stream.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
        if (n <= 0) break;
        if (static_cast<int64_t>(text.size()) + n > TTextStore::MaxTextLength) RaiseTooLarge(fileName);
        text.append(chunk.data(), static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

void TTextStore::LoadFromFile(const std::string& fileName) { SetText(ReadWholeFile(fileName)); }

void TTextStore::SetText(std::string text) {
    if (static_cast<int64_t>(text.size()) > MaxTextLength) RaiseTooLarge("the text");
    std::string folded;
    FoldInto(text, folded);
    FText = std::move(text);
    Folded = std::move(folded);
    IndexLines();
}

void TTextStore::IndexLines() {
    LineStarts.clear();
    LineStarts.push_back(0);
    const char* data = FText.data();
    const size_t size = FText.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r') continue;
        // CR LF counts as one break, and a lone CR or LF is one break too: "a\r\nb\rc" gives line
        // starts 0, 3 and 5.
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        LineStarts.push_back(static_cast<uint32_t>(i + 1));
    }
}

int64_t TTextStore::SearchText(std::string_view s, int64_t start, int64_t length) const {
    const int64_t textLength = TextLength();
    if (s.empty() || length <= 0 || start >= textLength) return -1;
    // The end is clamped to the text. A negative start is raised to 0 only after the end is worked
    // out, so start -5 with length 10 searches 0..5.
    int64_t end = length > textLength - start ? textLength : start + length;
    if (start < 0) start = 0;
    if (end - start < static_cast<int64_t>(s.size())) return -1;

    std::string needle;
    FoldInto(s, needle);
    const char* haystack = Folded.data() + start;
    // Both the text and the needle are folded, so "[SOLDIER]" matches "[soldier]".
    const void* hit = memmem(haystack, static_cast<size_t>(end - start), needle.data(), needle.size());
    return hit ? start + (static_cast<const char*>(hit) - haystack) : -1;
}

int64_t TTextStore::LineAtPosition(int64_t position) const {
    const int64_t clamped = std::clamp<int64_t>(position, 0, std::max<int64_t>(0, TextLength() - 1));
    const auto after = std::upper_bound(LineStarts.begin(), LineStarts.end(), static_cast<uint32_t>(clamped));
    return static_cast<int64_t>(after - LineStarts.begin()) - 1;
}

int64_t TTextStore::NextLineStart(int64_t line) const {
    if (line + 1 < static_cast<int64_t>(LineStarts.size()) && line >= 0)
        return LineStarts[static_cast<size_t>(line + 1)];
    // The last line, and any line number out of range, end at the text's length.
    return TextLength();
}

std::string_view TTextStore::LineView(int64_t line) const {
    if (line < 0 || line >= static_cast<int64_t>(LineStarts.size())) return {};
    const size_t start = LineStarts[static_cast<size_t>(line)];
    size_t end = static_cast<size_t>(NextLineStart(line));
    if (line + 1 < static_cast<int64_t>(LineStarts.size())) {
        // Exactly one line break lies before the next line: CR LF, LF or CR.
        const bool crlf = end - start >= 2 && FText[end - 1] == '\n' && FText[end - 2] == '\r';
        end -= crlf ? 2 : 1;
    }
    return std::string_view(FText).substr(start, end - start);
}

int64_t TTextStore::FindSectionEnd(int64_t start) const {
    const int64_t end = TextLength();
    for (;;) {
        const int64_t p = SearchText("[", start, TextLength());
        if (p < 0) return end;
        const int64_t line = LineAtPosition(p);
        const std::string_view text = LineView(line);
        // A header is a line that starts with "[" and also holds "]"; the answer is the position
        // just before its "[".
        if (text.starts_with('[') && text.find(']') != std::string_view::npos) return p - 1;
        // Every other "[" of this line gets the same answer: go on with the next line.
        start = NextLineStart(line);
    }
}

std::string_view TTextStore::NextToken(std::string_view s, std::string_view& rest) {
    size_t first = 0;
    while (first < s.size() && IsDelimiter(s[first])) ++first;
    size_t last = first;
    while (last < s.size() && !IsDelimiter(s[last])) ++last;
    rest = s.substr(last);
    return s.substr(first, last - first);
}

}  // namespace kestrova
