// What vemoctl prints of text from outside (file names, settings lines,
// sysfs, string descriptors): control characters escaped, everything else as
// it is.
#include "cli/Text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vemo::cli {
namespace {

struct Shown {
    const char* Name;
    std::string Text;
    std::string Printed;
    bool Unicode = true;
    bool KeepLineEnds = false;
    // The case's name in test listings.
    friend void PrintTo(const Shown& c, std::ostream* os) { *os << c.Name; }
};

class EscapedText : public ::testing::TestWithParam<Shown> {};

TEST_P(EscapedText, IsPrintedSo) {
    const Shown& c = GetParam();
    EXPECT_EQ(EscapeControls(c.Text, c.Unicode, c.KeepLineEnds), c.Printed);
    // A value escaped where it is put into a text goes through the printer
    // again: the second pass leaves it as it is.
    EXPECT_EQ(EscapeControls(c.Printed, c.Unicode, c.KeepLineEnds), c.Printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedText,
    ::testing::Values(
        Shown{"PlainStays", "1-1.4 /tmp/a b.cfg", "1-1.4 /tmp/a b.cfg"},
        Shown{"EscapeSequence", "VEMO\x1b[2J\x1b]0;x\x07", "VEMO\\x1b[2J\\x1b]0;x\\x07"},
        Shown{"OtherC0AndDelete", std::string("a\x00\t\r\x7f", 5), "a\\x00\\t\\r\\x7f"},
        Shown{"LineEndEscapedInOneLine", "a\nb", "a\\nb"},
        Shown{"CarriageReturn", "1-1\rvemoctl: ok", "1-1\\rvemoctl: ok"}, Shown{"Tab", "a\tb", "a\\tb"},
        Shown{"Bell", "Pad\a", "Pad\\x07"}, Shown{"DeleteAlone", "Pad\x7f", "Pad\\x7f"},
        Shown{"CrLfInText", "a\r\nb", "a\\r\nb", true, true},
        // The escapes are not made unambiguous by doubling backslashes: a
        // backslash stays as it is, as in a path "C:\x1b" that names no
        // control character at all.
        Shown{"BackslashStays", "C:\\x1b\\n", "C:\\x1b\\n"},
        Shown{"LineEndKeptInText", "a\nb\x1b", "a\nb\\x1b", true, true},
        Shown{"C1AsUtf8",
              "a\xc2\x9b"
              "31m",
              "a\\xc2\\x9b31m"},
        Shown{"C1AsLoneByte",
              "a\x9b"
              "31m",
              "a\\x9b31m"},
        Shown{"Utf8Stays", "Gr\xc3\xbc\xc3\x9f \xe2\x96\x81", "Gr\xc3\xbc\xc3\x9f \xe2\x96\x81"},
        Shown{"GermanStays",
              "Gr\xc3\xb6\xc3\x9f"
              "e",
              "Gr\xc3\xb6\xc3\x9f"
              "e"},
        Shown{"JapaneseStays", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0",
              "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"},
        // Not UTF-8: a lead byte without its continuation stays (a Latin-1
        // character), the C1 byte after it does not; an overlong form of a
        // line end is no line end, but its second byte is a C1 control.
        Shown{"TruncatedSequence", "a\xe2\x96", "a\xe2\\x96"},
        Shown{"OverlongLineEnd",
              "a\xc0\x8a"
              "b",
              "a\xc0\\x8a"
              "b"},
        Shown{"LoneContinuationBeforeLineEnd", "\xbf\n", "\xbf\\n"},
        Shown{"NoBreakSpaceStays",
              "a\xc2\xa0"
              "b",
              "a\xc2\xa0"
              "b"},
        Shown{"Latin1ByteStays", "Gr\xfc\xdf", "Gr\xfc\xdf"},
        // A terminal that does not take UTF-8 reads 0x80-0x9F as C1 controls
        // wherever they stand.
        Shown{"EightBitTerminalGetsNoC1Byte", "Gr\xc3\xbc\xc3\x9f", "Gr\xc3\xbc\\xc3\\x9f", false},
        Shown{"EightBitTerminalLatin1Stays", "Gr\xfc\xdf", "Gr\xfc\xdf", false}),
    [](const ::testing::TestParamInfo<Shown>& info) { return std::string(info.param.Name); });

TEST(EscapedText, TextWithNothingToEscapeIsNotCopied) {
    const std::string text = "Adapter 1-1, 0547:2131 programmed\n";
    std::string storage;
    EXPECT_EQ(EscapeControls(text, true, true, storage).data(), text.data());
    EXPECT_NE(EscapeControls("a\x1b", true, true, storage).data(), text.data());
}

} // namespace
} // namespace vemo::cli
