#pragma once
// TTextStore: the whole Art.ini file kept as one text, searched for strings rather than
// parsed. Positions are 0-based character offsets; CR LF, a lone LF and a lone CR each end
// a line, count in positions and belong to no line's text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The characters that end a token, in the order the tokenizer tests them.
inline constexpr std::string_view TokenDelimiters{" ()[\t]:'\"=,;", 12};

class TTextStore {
public:
    // Files larger than this are refused with EOutOfResources.
    static constexpr int64_t MaxTextLength = int64_t{1} << 30;

    // Replaces the text with the file's content. Raises EFOpenError "Cannot open file %s"
    // when the file cannot be opened; on any failure the previous text stays.
    void LoadFromFile(const std::string& fileName);
    // Replaces the text.
    void SetText(std::string text);
    const std::string& Text() const { return FText; }

    int64_t TextLength() const { return static_cast<int64_t>(FText.size()); }
    // The position of the first occurrence of `s`, compared without regard to ASCII letter
    // case, that starts at or after `start` and ends before start + length (capped at the
    // end of the text); -1 when there is none or `s` is empty.
    int64_t SearchText(std::string_view s, int64_t start, int64_t length) const;
    // The number of the line that holds the character at `position`; a line break belongs
    // to the line it ends. Positions outside the text are clamped to it.
    int64_t LineAtPosition(int64_t position) const;
    // The text of a line without its line break; empty for a line that does not exist.
    std::string LineText(int64_t line) const { return std::string(LineView(line)); }
    std::string_view LineView(int64_t line) const;
    // Where the next line starts, or TextLength for the last line.
    int64_t NextLineStart(int64_t line) const;
    // The position one character before the "[" that begins the next section header at or
    // after `start`, or TextLength when none follows. A "[" begins a header when its line
    // starts with "[" and holds a "]".
    int64_t FindSectionEnd(int64_t start) const;

    // Splits off the first token of `s`: leading delimiters are skipped, the token runs up
    // to the next delimiter, and `rest` begins with that delimiter (or is empty).
    static std::string_view NextToken(std::string_view s, std::string_view& rest);

private:
    void IndexLines();

    std::string FText;
    std::string Folded;               // FText with A-Z lowered, for the case-blind search
    std::vector<uint32_t> LineStarts;  // position of the first character of each line
};

}  // namespace kestrova
