/*
 * Unit checks of the text conversion helpers. They cover UTF-8 validation in both program-text
 * directions, UTF-16 from char16_t strings and to and from little-endian byte strings, and bounded
 * replacement with filtraqualcosa. They also cover the Windows-1252 fallback for bytes that are
 * not valid UTF-8. Most tests run a table of inputs and expected outputs through one loop.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "support/text.h"

namespace tolvaro {
namespace {

using namespace std::string_literals;

// One input and its expected output, shared by the tables whose function maps one string to
// another.
struct Conversion {
    std::string input;
    std::string expected;
};

// Program text is UTF-8, so both directions validate the same way.
TEST(DecodeAndEncodeUTF8, ValidateCutAtZeroAndDropBlankOnlyText) {
    // The text is cut at its first zero byte, and text left with only spaces becomes empty while
    // spaces around other text stay. Each byte of an invalid sequence becomes one '_'. A lead and
    // continuation byte cut short by a following ASCII byte give a single '_'.
    const Conversion cases[] = {
        {"", ""},
        {"   ", ""},
        {"  \0tail"s, ""},
        {"  a b  ", "  a b  "},
        {"ab\0cd"s, "ab"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},              // CJK: representable in program text
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},      // outside the BMP
        {"a\xFF" "b", "a_b"},                          // a byte that starts nothing
        {"caf\xE9", "caf_"},                           // Windows-1252 text is not UTF-8
        {"\xC3", "_"},                                 // cut short at the end
        {"\xE2\x82" "A", "_A"},                        // cut short before ASCII: one mark
        {"\xE0\x80\x80", "___"},                       // overlong form
        {"\xED\xA0\x80", "___"},                       // encoded surrogate
        {"\xF4\x90\x80\x80", "____"},                  // above U+10FFFF
        {"\x80\x80", "__"},                            // stray continuation bytes
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(DecodeUTF8(c.input), c.expected) << "input: " << c.input;
        EXPECT_EQ(EncodeUTF8(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(Decodews, ReadsUTF16UpToItsTerminator) {
    // A null pointer gives an empty string. Decoding stops at the first zero unit, so the "cd"
    // after it is never read.
    EXPECT_EQ(Decodews(nullptr), "");
    EXPECT_EQ(Decodews(u""), "");
    EXPECT_EQ(Decodews(u"Title"), "Title");
    EXPECT_EQ(Decodews(u"caf\u00E9 \u4E2D"), "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_EQ(Decodews(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Decodews(u"ab\0cd"), "ab");
    // Unpaired surrogates become the default character U+FFFD.
    const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(Decodews(loneHigh), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Decodews(loneLow), "\xEF\xBF\xBD");
}

TEST(Wide, GivesUTF16LEBytesWithAnOptionalTerminator) {
    struct Case {
        std::string value;
        bool terminator;
        std::string expected;
    };
    // Each UTF-16 unit becomes two bytes, low byte first, and the terminator adds two zero bytes,
    // so " " with a terminator is four bytes. A code point beyond the BMP becomes a surrogate
    // pair, and the invalid byte is widened as '_'.
    const Case cases[] = {
        {" ", true, " \0\0\0"s},
        {" ", false, " \0"s},
        {"", false, ""},
        {"", true, "\0\0"s},
        {"\xC3\xA9", false, "\xE9\0"s},
        {"\xE2\x82\xAC", false, "\xAC\x20"s},
        {"\xF0\x9F\x98\x80", false, "\x3D\xD8\x00\xDE"s},
        {"a\xFF", false, "a\0_\0"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wide(c.value, c.terminator), c.expected) << "value: " << c.value;
    }
}

TEST(FromWideBytes, ReadsUTF16LEBytes) {
    // An odd byte count empties the whole result rather than dropping the last byte. Otherwise
    // bytes pair up low byte first, and only one trailing zero unit is removed.
    const Conversion cases[] = {
        {"", ""},
        {"a", ""},                         // odd length
        {"a\0b"s, ""},                     // odd length
        {"a\0"s, "a"},
        {"a\0\0\0"s, "a"},                 // one trailing zero character is dropped
        {"\0\0"s, ""},
        {"a\0\0\0b\0"s, "a\0b"s},          // an inner zero stays
        {"\xE9\0"s, "\xC3\xA9"},
        {"\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"\x00\xD8"s, "\xEF\xBF\xBD"},     // unpaired surrogate
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(FromWideBytes(c.input), c.expected);
    }
    const std::string text = "R\xC3\xA1" "dio \xE4\xB8\xAD \xF0\x9F\x8E\xB5";
    // Wide with a terminator followed by FromWideBytes returns the original text. The single
    // trailing zero unit Wide adds is exactly the one FromWideBytes drops.
    EXPECT_EQ(FromWideBytes(Wide(text, true)), text);
}

TEST(Filtraqualcosa, ReplacesUpToMaxCountOccurrences) {
    struct Case {
        std::string text, search, replacement;
        std::int32_t maxCount;
        std::string expected;
    };
    // Matches are replaced left to right without overlap, so "aaa" with "aa" yields "ba". A
    // maxCount of 2 replaces both dashes, while 1, 0 and -5 all stop after one.
    const Case cases[] = {
        {"0.41-598-g1", "-", ".", INT32_MAX, "0.41.598.g1"},
        {"0.41-598-g1", "-", ".", 2, "0.41.598.g1"},
        {"0.41-598-g1", "-", ".", 1, "0.41.598-g1"},
        {"0.41-598-g1", "-", ".", 0, "0.41.598-g1"},   // the first one is always replaced
        {"0.41-598-g1", "-", ".", -5, "0.41.598-g1"},
        {"a-b", "-", "--", INT32_MAX, "a--b"},         // the replacement is not searched again
        {"aaa", "aa", "b", INT32_MAX, "ba"},
        {"Aa", "a", "x", INT32_MAX, "Ax"},             // case-sensitive
        {"1.0.0", ".", "", INT32_MAX, "100"},
        {"none", "-", ".", INT32_MAX, "none"},
        {"text", "", ".", INT32_MAX, "text"},          // empty search: unchanged
        {"", "-", ".", INT32_MAX, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filtraqualcosa(c.text, c.search, c.replacement, c.maxCount), c.expected)
            << c.text << " / " << c.search << " / " << c.maxCount;
    }
}

TEST(Windows1252, ValidUTF8StaysAndAnythingElseIsReadAsWindows1252) {
    // Rejected are a lone Windows-1252 byte, the overlong two-byte form and an encoded surrogate
    // half.
    EXPECT_TRUE(IsValidUTF8(""));
    EXPECT_TRUE(IsValidUTF8("plain"));
    EXPECT_TRUE(IsValidUTF8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUTF8("caf\xE9"));
    EXPECT_FALSE(IsValidUTF8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUTF8("\xED\xB0\x80"));

    // Each byte becomes one code point. Bytes from 0x80 to 0x9F go through the Windows-1252
    // mapping, while undefined ones and bytes from 0xA0 up become the code point of the same
    // value, two bytes in UTF-8.
    const Conversion cases[] = {
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x9F", "\xC5\xB8"},
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},   // undefined bytes keep their value
        {"\xFF", "\xC3\xBF"},
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(Windows1252ToUTF8(c.input), c.expected);
    }
    // Valid UTF-8 comes back unchanged and anything else is converted as a whole, so an already
    // encoded letter is never encoded twice.
    EXPECT_EQ(TextFromUTF8OrWindows1252("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(TextFromUTF8OrWindows1252("Caf\xE9 \x93Jazz\x94"), "Caf\xC3\xA9 \xE2\x80\x9CJazz\xE2\x80\x9D");
}

}  // namespace
}  // namespace tolvaro
