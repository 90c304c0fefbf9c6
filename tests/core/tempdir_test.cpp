// The shared temporary folder of the tests: it goes whole, whatever a failed
// test left in it, and takes nothing outside it along.

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Mount points at or below folder.
int MountsBelow(const fs::path& folder) {
    // The kernel lists one mount per line, with the mount point between spaces. The path followed
    // by a slash finds mounts below the folder, and followed by a space the folder itself; a
    // sibling whose name merely starts the same matches neither. The or makes a line count once at
    // most.
    std::ifstream table("/proc/self/mountinfo");
    int count = 0;
    for (std::string line; std::getline(table, line);)
        count += line.find(" " + folder.string() + "/") != std::string::npos ||
                 line.find(" " + folder.string() + " ") != std::string::npos;
    return count;
}

struct LeftOver {
    const char* name;
    bool needsRoot; // mounting is root's
    // Leaves something in tree; outside is a folder of other files.
    std::function<void(const fs::path& tree, const fs::path& outside)> leave;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const LeftOver& c, std::ostream* os) {
    *os << c.name;
}

class TempDirRemoval : public ::testing::TestWithParam<LeftOver> {};

TEST_P(TempDirRemoval, TakesTheWholeTreeAndNothingOutside) {
    const LeftOver& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    // Declared before the inner block, so it outlives the folder under test and can still be read
    // at the end.
    const testfiles::TempDir outside;
    outside.Write("keep.txt", "kept");
    fs::path tree;
    {
        // The removal under test is the destructor at the end of this block; tree keeps the path
        // for the checks after it.
        const testfiles::TempDir dir;
        tree = dir.Path;
        c.leave(dir.Path, outside.Path);
    }
    const int mountsLeft = MountsBelow(tree);
    // The count was taken beforehand, so cleaning up here cannot hide a failure from the check
    // below. Unmounting must come before RemoveTree, or the removal would reach through the mount.
    // Each mounting case uses the name "mounted".
    if (mountsLeft > 0) { // not ours to leave behind, whatever the test says
        ::umount2((tree / "mounted").c_str(), MNT_DETACH);
        testfiles::RemoveTree(tree);
    }
    EXPECT_EQ(mountsLeft, 0);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(testfiles::Read(outside.Path / "keep.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, TempDirRemoval,
    ::testing::Values(
        LeftOver{"folders_closed_to_their_owner", false,
                 [](const fs::path& tree, const fs::path&) {
                     testfiles::Write(tree / "closed" / "deeper" / "file", "x");
                     fs::permissions(tree / "closed" / "deeper", fs::perms::none);
                     // The outer folder is closed last: once it is, an ordinary user can no longer
                     // reach the inner one to change it.
                     fs::permissions(tree / "closed", fs::perms::none);
                 }},
        LeftOver{"a_file_system_mounted_inside", true,
                 [](const fs::path& tree, const fs::path&) {
                     fs::create_directory(tree / "mounted");
                     // A failed ASSERT only leaves the lambda; the test body goes on and still
                     // removes the folder.
                     ASSERT_EQ(::mount("tmpfs", (tree / "mounted").c_str(), "tmpfs", 0, "size=64k"), 0);
                     testfiles::Write(tree / "mounted" / "file", "x");
                 }},
        // A plain recursive removal would empty the bind mount's source.
        LeftOver{"a_folder_bind_mounted_inside", true,
                 [](const fs::path& tree, const fs::path& outside) {
                     fs::create_directory(tree / "mounted");
                     ASSERT_EQ(
                         ::mount(outside.c_str(), (tree / "mounted").c_str(), nullptr, MS_BIND, nullptr), 0);
                 }},
        LeftOver{"a_file_bind_mounted_inside", true,
                 [](const fs::path& tree, const fs::path& outside) {
                     // A file can only be bind mounted over something that exists, hence the empty
                     // file first.
                     testfiles::Write(tree / "mounted", "");
                     ASSERT_EQ(::mount((outside / "keep.txt").c_str(), (tree / "mounted").c_str(), nullptr,
                                       MS_BIND, nullptr),
                               0);
                 }}),
    [](const ::testing::TestParamInfo<LeftOver>& info) { return std::string(info.param.name); });

} // namespace
