// The docs say what the program does: every passage of the README, the man
// pages and the firmware folder's README that tells where a firmware file is
// looked for lists the folders in the order the lookup searches them.
#include "firmware/FirmwareLookup.h"
#include "platform/UserDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

namespace fs = std::filesystem;

std::string ReadSource(const std::string& path) {
    std::ifstream in(fs::path(VEMO_SOURCE_DIR) / path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words by which the docs name each part of the search: the
// executable's folder, the user's own, those under the data folders, the
// installed one (a man page configured at build time names it by its
// variable).
struct Part {
    fs::path Folder; // as FirmwareDirsOf gives it for the parts below
    std::vector<std::string> Words;
};

// The parts in the order the lookup searches them: FirmwareDirsOf of one
// folder of each kind.
std::vector<Part> SearchOrder() {
    const fs::path exe = "/exe", home = "/home-data", data = "/data", installed = "/installed";
    const std::vector<Part> parts = {
        {exe, {"executable"}},
        {FirmwareDirUnder(home), {"XDG_DATA_HOME"}},
        {FirmwareDirUnder(data), {"XDG_DATA_DIRS"}},
        {installed, {"<prefix>/share/vemo/firmware", "@VEMO_FIRMWARE_FULL_DIR@"}},
    };
    UserDirs user;
    user.DataHome = home;
    user.DataDirs = {data};
    std::vector<Part> ordered;
    for (const fs::path& folder : FirmwareDirsOf(exe, user, installed))
        for (const Part& part : parts)
            if (part.Folder == folder)
                ordered.push_back(part);
    EXPECT_EQ(ordered.size(), parts.size()) << "a part of the search the docs do not name";
    return ordered;
}

// Where the first of part's words stands in text from start on; npos when
// none does before end.
std::size_t Find(const std::string& text, const Part& part, std::size_t start, std::size_t end) {
    std::size_t first = std::string::npos;
    for (const std::string& word : part.Words)
        if (const std::size_t at = text.find(word, start); at < end && at < first)
            first = at;
    return first;
}

struct Doc {
    const char* Path;
    std::size_t Passages; // the passages that tell the search
    friend void PrintTo(const Doc& d, std::ostream* os) { *os << d.Path; }
};

class FirmwareSearchInTheDocs : public ::testing::TestWithParam<Doc> {};

TEST_P(FirmwareSearchInTheDocs, ListsTheFoldersInTheOrderSearched) {
    const std::string text = ReadSource(GetParam().Path);
    const std::vector<Part> order = SearchOrder();
    const std::string phrase = "looked for in";
    std::size_t passages = 0;
    for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + 1)) {
        ++passages;
        // The passage: up to the next one, or some lines on.
        const std::size_t end = std::min(text.find(phrase, at + 1), at + 1200);
        SCOPED_TRACE(text.substr(at, std::min<std::size_t>(end - at, 400)));
        std::size_t from = at;
        for (const Part& part : order) {
            const std::size_t found = Find(text, part, at, end);
            ASSERT_NE(found, std::string::npos) << part.Words.front() << " not named";
            EXPECT_GE(found, from) << part.Words.front() << " named out of the search's order";
            from = found;
        }
    }
    EXPECT_EQ(passages, GetParam().Passages);
}

INSTANTIATE_TEST_SUITE_P(Docs, FirmwareSearchInTheDocs,
                         ::testing::Values(Doc{"README.md", 1}, Doc{"src/cli/vemoctl.1.scd", 2},
                                           Doc{"packaging/man/vemo.1.scd", 1},
                                           Doc{"packaging/firmware/README", 1}),
                         [](const ::testing::TestParamInfo<Doc>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.Path))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
} // namespace vemo::test
