// The JSON writer: string escaping and the commas between members.
#include "cli/Json.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace vemo::cli {
namespace {

// A case feeds Text to the writer and expects Literal, which is the whole result with its
// surrounding quotes, so a missing or doubled quote fails as well.
struct Escape {
    const char* Name;
    // A std::string, because a case may hold a NUL byte: OtherControls passes the length 3, so its
    // final \x00 is kept instead of ending the text.
    std::string Text;
    std::string Literal;
    // The case's name in test listings.
    friend void PrintTo(const Escape& c, std::ostream* os) { *os << c.Name; }
};

class JsonString : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonString, IsWrittenAsItsLiteral) {
    std::string out;
    // AppendString adds to what the string already holds; starting from an empty one leaves the
    // literal alone in it.
    JsonWriter::AppendString(out, GetParam().Text);
    EXPECT_EQ(out, GetParam().Literal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonString,
    ::testing::Values(Escape{"Plain", "LOG LINEAR", "\"LOG LINEAR\""}, Escape{"Empty", "", "\"\""},
                      Escape{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      Escape{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
                      Escape{"OtherControls", std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
                      Escape{"DeleteAndSlashStay", "\x7f/", "\"\x7f/\""},
                      Escape{"EscapeSequence", "\x1b[31m", "\"\\u001b[31m\""},
                      Escape{"C1Controls", "\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0",
                             "\"\\u0080\\u009b\\u009f\xc2\xa0\""},
                      Escape{"Utf8Kept", "Gr\xc3\xbc\xc3\x9f \xe2\x96\x81 \xf0\x9f\x8e\xae",
                             "\"Gr\xc3\xbc\xc3\x9f \xe2\x96\x81 \xf0\x9f\x8e\xae\""},
                      Escape{"Latin1ByteAsItsCharacter", "Gr\xfc\xdf", "\"Gr\\u00fc\\u00df\""},
                      Escape{"TruncatedSequence", "\xe2\x96", "\"\\u00e2\\u0096\""},
                      Escape{"OverlongForm", "\xc0\xaf", "\"\\u00c0\\u00af\""},
                      Escape{"Surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
                      Escape{"BeyondUnicode", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
                      Escape{"LoneContinuation", "a\x80z", "\"a\\u0080z\""}),
    [](const ::testing::TestParamInfo<Escape>& info) { return std::string(info.param.Name); });

// A name that is not UTF-8 comes with its bytes; one that is, alone.
struct NamedCase {
    const char* Name;
    std::string Path;
    // What stands between the braces: one member for a valid name, two when the bytes are added.
    std::string Members;
    friend void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.Name; }
};

class JsonName : public ::testing::TestWithParam<NamedCase> {};

TEST_P(JsonName, KeepsItsBytesRecoverable) {
    std::string out;
    JsonWriter(out).BeginObject().Name("file", GetParam().Path).EndObject();
    EXPECT_EQ(out, "{" + GetParam().Members + "}");
}

// An invalid byte shows as U+FFFD, which alone would make different names look alike, so the hex
// of the whole name follows: "/t\xe9" gives 2f74e9, with the valid 2f and 74 included.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonName,
    ::testing::Values(NamedCase{"Ascii", "/tmp/a.cfg", "\"file\":\"/tmp/a.cfg\""},
                      NamedCase{"Utf8", "/tmp/\xc3\xa9.cfg", "\"file\":\"/tmp/\xc3\xa9.cfg\""},
                      NamedCase{"Latin1Byte", "/t\xe9",
                                "\"file\":\"/t\xef\xbf\xbd\",\"fileBytes\":\"2f74e9\""},
                      // Not the same name as the valid U+00E9 above, nor as U+FFFD.
                      NamedCase{"TruncatedSequenceAndControl", "\xc3\x1b",
                                "\"file\":\"\xef\xbf\xbd\\u001b\",\"fileBytes\":\"c31b\""}),
    [](const ::testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.Name); });

// The bytes array runs parallel to the names, with null where the name was valid, so an index fits
// both. "more" holds only a valid name and gets no such array.
TEST(JsonName, ArrayOfNamesGetsItsBytesOnlyWhereNeeded) {
    std::string out;
    JsonWriter json(out);
    json.BeginObject().Names("searched", {"/usr", "/x\xff"}).Names("more", {"/a"}).NameOrNull("path", "");
    json.EndObject();
    EXPECT_EQ(out, "{\"searched\":[\"/usr\",\"/x\xef\xbf\xbd\"],\"searchedBytes\":[null,\"2f78ff\"],"
                   "\"more\":[\"/a\"],\"path\":null}");
}

// The nested empty object and array check that closing a container makes the next element or
// member take a comma, and that opening one makes the first take none.
TEST(JsonWriter, PutsCommasBetweenMembersAndElementsOnly) {
    std::string out;
    JsonWriter json(out);
    json.BeginObject()
        .Field("a", 1)
        .Field("b", "x")
        .Key("c")
        .BeginArray()
        .Number(-2)
        .Bool(true)
        .Null()
        .BeginObject()
        .EndObject()
        .BeginArray()
        .EndArray()
        .EndArray()
        .Field("d", false)
        .Field("e", std::size_t{18446744073709551615u} >> 1)
        .EndObject();
    // The last number is 2^64-1 shifted right once, 2^63-1. A double could not hold it exactly, so
    // the digits show that it is written as an integer.
    EXPECT_EQ(out, "{\"a\":1,\"b\":\"x\",\"c\":[-2,true,null,{},[]],\"d\":false,\"e\":9223372036854775807}");
}

} // namespace
} // namespace vemo::cli
