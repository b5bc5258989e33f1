// The Art.ini text store: case-blind bounded search, lines under every kind of line break,
// section ends, the tokenizer and the integer conversion.
#include <gtest/gtest.h>

#include <string>

#include "FormMain/IntegerConversion.h"
#include "FormMain/TextStore.h"
#include "Platform/Exceptions.h"

using namespace kestrova;

namespace {

TTextStore Store(std::string text) {
    TTextStore store;
    store.SetText(std::move(text));
    return store;
}

}  // namespace

TEST(TextStore, SearchIsCaseBlindInsideWordsAndBoundedAtBothEnds) {
    const TTextStore s = Store("[Unit]\r\nXSEQUENCE=1\r\nSequence=Abc\r\n");
    struct Case {
        const char* Needle;
        int64_t Start, Length, Expected;
    } cases[] = {
        {"sequence=", 0, 100, 9},    // inside a longer word, other case
        {"Sequence=", 10, 100, 21},  // start after the first hit
        {"Sequence=", 9, 9, 9},      // ends exactly at start + length - 1
        {"Sequence=", 9, 8, -1},     // one character short
        {"[unit]", 0, 6, 0},
        {"[unit]", 1, 100, -1},      // the start is after the occurrence's first character
        {"abc", 0, 1000, 30},        // length capped at the end of the text
        {"x", 35, 10, -1},           // start at the end of the text
        {"x", 36, 10, -1},           // start beyond it
        {"x", 0, 0, -1},
        {"x", 0, -5, -1},
        {"", 0, 100, -1},
        {"missing", 0, 100, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.SearchText(c.Needle, c.Start, c.Length), c.Expected)
            << c.Needle << " from " << c.Start << " length " << c.Length;
}

TEST(TextStore, SearchFoldsOnlyAsciiLettersAndKeepsNulBytes) {
    const TTextStore s = Store(std::string("a\0b\xC4Z", 5));
    EXPECT_EQ(s.SearchText(std::string("\0B", 2), 0, 5), 1);
    EXPECT_EQ(s.SearchText("\xC4z", 0, 5), 3);
    EXPECT_EQ(s.SearchText("\xE4z", 0, 5), -1);
}

TEST(TextStore, EveryKindOfLineBreakEndsOneLineAndCountsInPositions) {
    // Lines: "a", "bc", "", "d", "" (after CR LF, LF, CR, CR LF), "e" without a final break.
    const std::string text = "a\r\nbc\n\rd\r\n\re";
    const TTextStore s = Store(text);
    EXPECT_EQ(s.TextLength(), 12);
    const int64_t lineOf[] = {0, 0, 0, 1, 1, 1, 2, 3, 3, 3, 4, 5};
    for (int64_t p = 0; p < 12; ++p) EXPECT_EQ(s.LineAtPosition(p), lineOf[p]) << "position " << p;
    const char* lines[] = {"a", "bc", "", "d", "", "e"};
    for (int64_t n = 0; n < 6; ++n) EXPECT_EQ(s.LineText(n), lines[n]) << "line " << n;
    EXPECT_EQ(s.LineText(6), "");
    EXPECT_EQ(s.LineText(-1), "");
}

TEST(TextStore, UnixAndWindowsLineBreaksGiveTheSameLines) {
    const TTextStore crlf = Store("[A]\r\nSequence=B\r\nready=1,2,3");
    const TTextStore lf = Store("[A]\nSequence=B\nready=1,2,3");
    for (int64_t n = 0; n < 3; ++n) EXPECT_EQ(crlf.LineText(n), lf.LineText(n));
    EXPECT_EQ(lf.LineText(lf.LineAtPosition(lf.TextLength() - 1)), "ready=1,2,3");
}

TEST(TextStore, FindSectionEndStopsOnlyAtHeaderLines) {
    struct Case {
        const char* Text;
        int64_t Start, Expected;
    } cases[] = {
        {"[A]\nk=1\n[B]\n", 1, 7},          // one before the "[" of [B]
        {"[A]\nk=1\n", 1, 8},               // no further header: the text's length
        {"[A] ; [note]\nk=1\n[B]\n", 1, 5},  // a second "[" on the header's own line ends it
        {"[A]\nx=[B]\nk=1\n", 1, 14},       // "[" not first on its line
        {"[A]\n[B without\nk=1\n", 1, 19},  // line without "]"
        {"[A]\nz\n[B] [C]\n", 1, 5},
        {"[A]\nz\r\n [B]\n[C]\n", 1, 11},    // a space before the bracket
    };
    for (const Case& c : cases) EXPECT_EQ(Store(c.Text).FindSectionEnd(c.Start), c.Expected) << c.Text;
}

TEST(TextStore, NextTokenSkipsLeadingDelimitersAndLeavesTheEndingOne) {
    struct Case {
        const char* Input;
        const char* Token;
        const char* Rest;
    } cases[] = {
        {"Sequence=Abc", "Sequence", "=Abc"}, {"=Abc", "Abc", ""},   {"ready=0,1,1", "ready", "=0,1,1"},
        {"=0,1,1", "0", ",1,1"},              {",1,1", "1", ",1"},    {",1", "1", ""},
        {"abc", "abc", ""},                   {" ,;abc def", "abc", " def"},
        {"", "", ""},                         {" ()[\t]:'\"=,;", "", ""},
        {"-1.5+x/y", "-1.5+x/y", ""},         {"a(b", "a", "(b"},
    };
    for (const Case& c : cases) {
        std::string_view rest = "unchanged";
        EXPECT_EQ(TTextStore::NextToken(c.Input, rest), c.Token) << c.Input;
        EXPECT_EQ(rest, c.Rest) << c.Input;
    }
}

TEST(IntegerConversion, AcceptsSignedDecimalAndThirtyTwoBitHexPatterns) {
    struct Case {
        const char* Text;
        int32_t Value;
    } cases[] = {
        {"0", 0},           {"12", 12},           {"+7", 7},
        {"-7", -7},         {"007", 7},           {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"$10", 16},  {"0x1f", 31},
        {"0XFF", 255},      {"$FFFFFFFF", -1},    {"-$10", -16},
        {"+0x10", 16},      {"-$80000000", INT32_MIN}, {"0x00000000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
}

TEST(IntegerConversion, RefusesEverythingElseNamingTheToken) {
    for (const char* text : {"", "-", "+", "$", "0x", "x10", "1.5", "12a", " 1", "1 ", "2147483648",
                             "-2147483649", "99999999999999999999", "$123456789", "0x0000000001", "--1",
                             "+-1", "$-1", "0x+1", "1e3", "\xB9"}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + text + "' is not a valid integer value");
        }
    }
}

// A value of a million digits is named by its first 40 characters, not quoted whole.
TEST(IntegerConversion, NamesALongTokenByItsFirstCharacters) {
    try {
        StrToInt(std::string(1'000'000, '9'));
        ADD_FAILURE() << "accepted a million nines";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'" + std::string(40, '9') + "...' is not a valid integer value");
    }
}

TEST(TextStore, LoadingAMissingFileKeepsThePreviousText) {
    TTextStore s = Store("kept");
    try {
        s.LoadFromFile("/nonexistent/Art.ini");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file /nonexistent/Art.ini");
    }
    EXPECT_THROW(s.LoadFromFile("/"), EFOpenError);
    EXPECT_EQ(s.Text(), "kept");
}
