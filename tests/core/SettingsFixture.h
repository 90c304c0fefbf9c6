#pragma once

// The parameter set as the program holds it, and a fixture of a fresh folder
// to save settings files into: the tests of the settings file format and of
// the atomic save share them.

#include "FirmwareFiles.h"

#include "parameters/ParameterSet.h"
#include "platform/ShownText.h"
#include "settings/Saveman.h"
#include "settings/SettingsLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settingstest {

namespace fs = std::filesystem;
using Actions = std::vector<SettingsAction>;

// The whole parameter set, with short ways to write it out and load into it.
struct Models : vemo::ParameterSet {
    std::string Text() const { return FormatSettings(*this); }
    void Apply(const Actions& actions) { ApplySettings(actions, *this); }
    void Load(std::string_view text) { Apply(ParseSettings(text).Actions); }
};

// The set as Models, for the comparisons below.
inline Models ModelsOf(const vemo::ParameterSet& parameters) {
    Models m;
    static_cast<vemo::ParameterSet&>(m) = parameters;
    return m;
}

inline void ExpectSameModels(const Models& a, const Models& b) {
    // Text covers the saved parameters; the tables are compared separately, because the text alone
    // would not show a difference in them.
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(a.X1.Table, b.X1.Table);
    EXPECT_EQ(a.Y1.Table, b.Y1.Table);
    EXPECT_EQ(a.X2.Table, b.X2.Table);
    EXPECT_EQ(a.Y2.Table, b.Y2.Table);
}

// A parameter set that differs from the start state in every value.
inline Models Varied() {
    Models m;
    m.X1.SetSquare(40, 7);
    m.Y1.SetLogLinear(5, 3);
    m.X2.SetDigital(100, 30);
    m.Y2.SetLog(12, 0);
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i)
        m.Buttons.SetButton(i, 15 - i);
    m.Buttons.SetSfx(0, 3);
    m.Buttons.SetSfx(1, 4);
    m.Controller.SetType(CtrlCtrl::Potis);
    m.FirmwareIndex = 1;
    return m;
}

// ---- Files ------------------------------------------------------------------

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vemo_settings_XXXXXX";
        ASSERT_TRUE(testfiles::MakeFreshFolder(pattern)) << pattern;
        dir_ = pattern;
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static void Write(const std::string& path, const std::string& text) {
        // The unnamed stream closes at the end of the statement, so the text is on disk when Write
        // returns.
        std::ofstream(path, std::ios::binary) << text;
    }
    static struct stat Stat(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names of the entries of the test folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // A directory iterator promises no order; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    void Save(const std::string& path, const Models& m, const FileWriter& writer = {}) {
        SaveSettings(path, m, writer);
    }
    // Runs the save that must fail; returns its message.
    std::string FailingSave(const std::string& path, const FileWriter& writer = {}) {
        try {
            Save(path, Varied(), writer);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Why(), Reason::Settings);
            return e.Message();
        }
        ADD_FAILURE() << "save of " << path << " did not fail";
        return {};
    }

    // The file as messages name it: a long name by its start and "...".
    static void ExpectNamesFileAndReason(const std::string& message, const std::string& path, int error) {
        EXPECT_NE(message.find(vemo::Shortened(path)), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(error)), std::string::npos) << message;
    }

    static constexpr fs::perms ReadOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    static constexpr fs::perms Writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    static constexpr fs::perms Traversable =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

    fs::path dir_;
};

} // namespace settingstest
