// What the rich-text box shows of RTF and of plain texts.
#include "installer/frontends/RtfText.h"

#include <gtest/gtest.h>

namespace {

using wizard::richTextContent;

TEST(RtfText, RtfBecomesItsTextWithStyles) {
    struct Case {
        const char* rtf;
        const char* text;
        const char* styles; // null: not checked
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld", "AAAAAAAAAAA"},
        {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc", nullptr},
        {"{\\rtf1 Caf\\'e9 \\'80}", "Caf\xc3\xa9 \xe2\x82\xac", nullptr},
        {"{\\rtf1 \\{x\\} a\\\\b}", "{x} a\\b", nullptr},
        {"{\\rtf1 {\\b bold} {\\i it}\\b0  x}", "bold it x", "BBBBACCAA"},
        {"{\\rtf1 \\b b\\i bi\\plain  p}", "bbi p", "BDDAA"},
        {"{\\rtf1{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "{\\*\\generator Writer;}{\\info{\\title T}}\\f0\\fs24 Text}",
         "Text", nullptr},
        {"{\\rtf1 \\unknownword42 kept \\zz-7 too}", "kept too", nullptr},
        {"{\\rtf1 \\u8364?euro \\uc2\\u8220\\'93\\'93q}",
         "\xe2\x82\xac"
         "euro \xe2\x80\x9cq",
         nullptr},
        {"{\\rtf1 line one\r\nline two}", "line oneline two", nullptr},
        {"{\\rtf1 unclosed {\\b group", "unclosed group", "AAAAAAAAABBBBB"},
        {"{\\rtf1 trailing backslash\\", "trailing backslash", nullptr},
        {"{\\rtf1 \\'4", "", nullptr},
    };
    for (const Case& c : cases) {
        const wizard::RichTextContent shown = richTextContent(c.rtf);
        EXPECT_EQ(shown.text, c.text) << c.rtf;
        EXPECT_EQ(shown.styles.size(), shown.text.size()) << c.rtf;
        if (c.styles != nullptr) {
            EXPECT_EQ(shown.styles, c.styles) << c.rtf;
        }
    }
}

// "\uN" gives UTF-16 units, turned into valid UTF-8: a surrogate pair becomes one four-byte
// sequence, a lone surrogate or a value that is no UTF-16 unit becomes U+FFFD, and a NUL that
// an escape makes does not cut the licence.
TEST(RtfText, UnicodeUnitsBecomeValidUtf8) {
    struct Case {
        std::string rtf;
        std::string text;
    };
    const Case cases[] = {
        {"{\\rtf1 \\u-10179?\\u-8704?!}", "\xF0\x9F\x98\x80!"},
        {"{\\rtf1 \\u55357?\\u56832?}", "\xF0\x9F\x98\x80"},
        {"{\\rtf1 \\uc0\\u-10179\\u-8704 x}", "\xF0\x9F\x98\x80x"},
        // Surrogates without their partner, and values that are no UTF-16 unit.
        {"{\\rtf1 \\u-10179?x}", "\xEF\xBF\xBDx"},
        {"{\\rtf1 \\u-10179?\\u-10179?\\u-8704?}", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"{\\rtf1 \\u-8704?y}", "\xEF\xBF\xBDy"},
        {"{\\rtf1 a\\u-10179?}", "a\xEF\xBF\xBD"},
        {"{\\rtf1 \\u99999999?z}", "\xEF\xBF\xBDz"},
        {"{\\rtf1 \\u-99999?\\u65536?}", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"{\\rtf1 \\u99999999999999999999999?}", "\xEF\xBF\xBD"},
        {"{\\rtf1 \\u65535?\\u-1?}", "\xEF\xBF\xBF\xEF\xBF\xBF"},
        // A NUL that an escape makes is left out, so the text goes on after it; a NUL byte in
        // the entry itself ends the text there, as the box's own text ends.
        {"{\\rtf1 a\\u0?b\\'00c}", "abc"},
        {std::string("{\\rtf1 a\0b}", 11), "a"},
    };
    for (const Case& c : cases) {
        const wizard::RichTextContent shown = richTextContent(c.rtf);
        EXPECT_EQ(shown.text, c.text) << c.rtf;
        EXPECT_EQ(shown.styles.size(), shown.text.size()) << c.rtf;
    }
}

TEST(RtfText, PlainTextStaysAsItIsWithToolkitLineEnds) {
    const wizard::RichTextContent shown = richTextContent("a {\\b x}\r\nb\rc\n");
    EXPECT_EQ(shown.text, "a {\\b x}\nb\nc\n");
    EXPECT_TRUE(shown.styles.empty());
    EXPECT_EQ(richTextContent("").text, "");
}

// A plain licence is UTF-8 or Windows-1252: well-formed UTF-8 stays, every other byte is read
// as Windows-1252, so the box always gets UTF-8.
TEST(RtfText, PlainTextBecomesUtf8FromEitherCodePage) {
    const struct {
        const char* in;
        const char* shown;
    } cases[] = {
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"Caf\xe9 \x80 \x93q\x94", "Caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d"},
        {"\x81", "?"},                                             // no character in the code page
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // overlong form of '/'
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},          // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4?\xe2\x82\xac\xe2\x82\xac"}, // past U+10FFFF
        {"end \xe2\x82", "end \xc3\xa2\xe2\x80\x9a"},              // cut short at the end
        {"\xc3\r\n", "\xc3\x83\n"}, // a lead byte before the line end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(richTextContent(c.in).text, c.shown) << c.in;
    }
}

// What editors save a LICENSE.txt as: UTF-16 either way round with its byte-order mark
// (surrogate pairs joined, a lone one replaced), UTF-8 with one; anything else ends at a NUL.
TEST(RtfText, PlainTextWithAByteOrderMark) {
    using namespace std::string_literals;
    const struct {
        std::string in;
        const char* shown;
    } cases[] = {
        {"\xff\xfe"
         "C\0a\0f\0\xe9\0\r\0\n\0=\xd8\0\xde"s,
         "Caf\xc3\xa9\n\xf0\x9f\x98\x80"},
        {"\xfe\xff\0C\0\xe9\xd8\x3d\0x"s, "C\xc3\xa9\xef\xbf\xbdx"},
        {"\xff\xfe"
         "A\0\0\0B\0"s,
         "A"},
        {"\xff\xfe"
         "A\0B"s,
         "A"}, // an odd byte at the end
        {"\xef\xbb\xbfLicence\r\n"s, "Licence\n"},
        {"Licence\0hidden"s, "Licence"},
        {"{\\rtf1 Terms\\par}\0{\\b x}"s, "Terms\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(richTextContent(c.in).text, c.shown);
    }
}

} // namespace
