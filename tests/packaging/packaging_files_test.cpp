// The files an install puts beside the programs, against the USB ID table
// the programs were built with (usb/AdapterIds.h) and against each other.

#include "TextLines.h"
#include "autoload/Autoload.h"
#include "usb/AdapterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened records a failure and yields an empty text; the calling test then
// goes on and fails on what it does not find.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using test::Lines;

// Pads to four digits, so 0x547 becomes "0547". The case matters because the results are compared
// as text: sysfs writes IDs in lower case, the kernel's modalias in upper case.
std::string Hex4(unsigned value, bool upper) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value);
    return text;
}

// ---- The udev rule ----------------------------------------------------------

// One rule line: its matches and assignments, "KEY{attr}" -> (operator, value).
using Rule = std::map<std::string, std::pair<std::string, std::string>>;

Rule ParseRule(const std::string& line) {
    // The groups are the key with its optional {attribute}, the operator, and the value without
    // its quotes. The whole part has to match, so stray text around a pair is a failure.
    static const std::regex pair(R"(^\s*([A-Z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*\"([^\"]*)\"\s*$)");
    Rule rule;
    std::istringstream in(line);
    // Splits at each comma, quoted or not, so a value with a comma inside would be cut in two and
    // fail the match. The same goes for a line continued with a backslash. A comma at the very end
    // does no harm, as getline yields no empty last part.
    for (std::string part; std::getline(in, part, ',');) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(part, m, pair)) << "not a key, operator and value: \"" << part << "\"";
        if (!m.empty()) {
            // The map holds a key once per line. A second TAG, for example, is not inserted and is
            // reported here, so that it cannot vanish from the comparison.
            EXPECT_TRUE(rule.emplace(m[1], std::make_pair(m[2], m[3])).second) << "twice: " << m[1];
        }
    }
    return rule;
}

std::vector<Rule> RulesOf(const fs::path& file) {
    std::vector<Rule> rules;
    // Comments have to start in the first column. A line of nothing but blanks is not skipped and
    // fails in ParseRule.
    for (const std::string& line : Lines(Read(file)))
        if (!line.empty() && line[0] != '#')
            rules.push_back(ParseRule(line));
    return rules;
}

// The rule a line must be, for one ID.
Rule AccessRule(const UsbId& id) {
    // The operators are part of the comparison: TAG with "=" would replace the tags set by earlier
    // rules, and it does not equal this rule.
    return {{"SUBSYSTEM", {"==", "usb"}},
            {"ATTR{idVendor}", {"==", Hex4(id.Vendor, false)}},
            {"ATTR{idProduct}", {"==", Hex4(id.Product, false)}},
            {"TAG", {"+=", "uaccess"}}};
}
Rule AutoloadRule(const UsbId& id) {
    // The DEVTYPE match keeps the rule to the device itself, as its interfaces are added under the
    // same subsystem. udev replaces %k with the kernel name, so a device 1-2.3 asks for
    // vemo-autoload@1-2.3.service.
    return {{"ACTION", {"==", "add"}},
            {"SUBSYSTEM", {"==", "usb"}},
            {"ENV{DEVTYPE}", {"==", "usb_device"}},
            {"ATTR{idVendor}", {"==", Hex4(id.Vendor, false)}},
            {"ATTR{idProduct}", {"==", Hex4(id.Product, false)}},
            {"TAG", {"+=", "systemd"}},
            {"ENV{SYSTEMD_USER_WANTS}", {"+=", "vemo-autoload@%k.service"}}};
}

// The pairs come in the order of the map's keys, which need not be their order in the file.
std::string Describe(const Rule& rule) {
    std::string text;
    for (const auto& [key, value] : rule)
        text += (text.empty() ? "" : ", ") + key + value.first + "\"" + value.second + "\"";
    return text;
}

TEST(UdevRule, HasForEveryIdOfTheTableOneAccessAndOneAutoloadLineAndNothingElse) {
    // A working copy: each expected line is crossed off below, and what remains at the end belongs
    // to no ID.
    std::vector<Rule> rules = RulesOf(VEMO_BUILT_UDEV_RULE);
    for (const UsbId& id : AdapterUsbIds) {
        for (const Rule& wanted : {AccessRule(id), AutoloadRule(id)}) {
            // Whole rules are compared, so a line with one more match, or one fewer, counts as
            // missing here and turns up among the leftovers as well.
            const auto found = std::find(rules.begin(), rules.end(), wanted);
            ASSERT_NE(found, rules.end()) << "missing: " << Describe(wanted);
            // Erased before the second search, so that anything still found is a true duplicate.
            rules.erase(found);
            EXPECT_EQ(std::find(rules.begin(), rules.end(), wanted), rules.end())
                << "twice: " << Describe(wanted);
        }
    }
    for (const Rule& rule : rules)
        ADD_FAILURE() << "a line for no ID of the table: " << Describe(rule);
}

TEST(UdevRule, GivesAccessWithoutAnyModeOrGroup) {
    for (const Rule& rule : RulesOf(VEMO_BUILT_UDEV_RULE)) {
        EXPECT_EQ(rule.count("MODE"), 0u) << Describe(rule);
        EXPECT_EQ(rule.count("GROUP"), 0u) << Describe(rule);
        EXPECT_EQ(rule.count("OWNER"), 0u) << Describe(rule);
    }
}

TEST(UdevRule, SortsBeforeTheSeatRulesThatTurnTheTagIntoAnAcl) {
    const std::string name = fs::path(VEMO_BUILT_UDEV_RULE).filename().string();
    EXPECT_EQ(name, UdevRuleName);
    // udev works through its rules files in the order of their names, and the uaccess tag has to
    // be set before 73-seat-late.rules acts on it. stoi reads just the leading digits, so a name
    // starting with "60-" gives 60.
    EXPECT_LT(std::stoi(name), 73) << name;
}

TEST(UdevRule, StartsTheUnitThatIsInstalled) {
    const std::string unit = fs::path(VEMO_AUTOLOAD_UNIT).filename().string();
    EXPECT_EQ(unit, AutoloadUnitName);
    for (const Rule& rule : RulesOf(VEMO_BUILT_UDEV_RULE)) {
        // The access lines carry no such key and are passed over.
        const auto wants = rule.find("ENV{SYSTEMD_USER_WANTS}");
        if (wants == rule.end())
            continue;
        // The template, instantiated with the device's kernel name.
        std::string name = wants->second.second;
        const std::size_t instance = name.find("%k");
        ASSERT_NE(instance, std::string::npos) << name;
        // Cutting the two characters of %k out of vemo-autoload@%k.service leaves
        // vemo-autoload@.service, the name under which a template unit is installed.
        EXPECT_EQ(name.erase(instance, 2), unit);
    }
}

// ---- The user unit ----------------------------------------------------------

// "[Section]" -> key -> values, in file order.
using UnitFile = std::map<std::string, std::multimap<std::string, std::string>>;

UnitFile ParseUnit(const fs::path& file) {
    UnitFile unit;
    // Stays empty until the first header, so a setting above it would land in a section without a
    // name.
    std::string section;
    for (const std::string& line : Lines(Read(file))) {
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // The brackets are kept, which is why the tests ask for "[Service]" and not "Service".
            section = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        // Split at the first equals sign, so a value may contain others. Blanks around the sign
        // are not trimmed: "Type = oneshot" would be stored under "Type " and not be found.
        // Without any sign npos + 1 wraps to 0, and the whole line becomes both key and value
        // after the failure above.
        unit[section].emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return unit;
}

// A command line split the way systemd splits ExecStart: at blanks, with
// double quotes holding a word together.
std::vector<std::string> SplitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // inWord tells an empty quoted word from no word at all: "" yields an empty argument, while a
    // run of blanks yields nothing. For example, a "b c"  d gives the three words a, b c and d.
    bool quoted = false, inWord = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    EXPECT_FALSE(quoted) << "unbalanced quotes: " << line;
    // No blank follows the last word, so it is stored here.
    if (inWord)
        words.push_back(word);
    return words;
}

TEST(AutoloadUnit, RunsOnceVemoctlProgramForItsPortWhenTheUserHasAnAutoloadFile) {
    UnitFile unit = ParseUnit(VEMO_AUTOLOAD_UNIT);
    // The index operator creates a section that is not there, so a missing one shows as a count of
    // 0 in the assertions below.
    auto& service = unit["[Service]"];
    // The count comes first: find on an absent key returns the end iterator, which must not be
    // dereferenced, and on a repeated key it would hide the other values.
    ASSERT_EQ(service.count("Type"), 1u);
    EXPECT_EQ(service.find("Type")->second, "oneshot");
    ASSERT_EQ(service.count("ExecStart"), 1u);
    // The specifiers stay unexpanded in the file. systemd puts the instance name in place of %i,
    // so vemo-autoload@1-2.3.service runs with --device 1-2.3.
    EXPECT_EQ(SplitCommand(service.find("ExecStart")->second),
              (std::vector<std::string>{VEMO_INSTALLED_VEMOCTL, "program", "--device", "%i", "--wait",
                                        "%E/vemo/autoload.cfg"}));
    auto& condition = unit["[Unit]"];
    ASSERT_EQ(condition.count("ConditionPathExists"), 1u);
    // The same path as the last argument above. For a user without the file, systemd skips the
    // unit because of the unmet condition, and this does not count as a failure.
    EXPECT_EQ(condition.find("ConditionPathExists")->second, "%E/vemo/autoload.cfg");
    // %E is the user's configuration folder: the file is the one `autoload
    // enable` writes.
    UserDirs user;
    user.ConfigHome = "/home/pat/.config";
    std::string path = condition.find("ConditionPathExists")->second;
    // Replaces the two characters of %E with the folder set above, which must give exactly the
    // path the program works out for itself.
    EXPECT_EQ(path.replace(0, 2, user.ConfigHome.string()), AutoloadFile(user).string());
    EXPECT_EQ(unit.count("[Install]"), 0u) << "udev starts the unit; nothing enables it";
}

// systemd stops the unit with SIGTERM, which vemoctl takes to end its run
// between two transfers: the signal goes to vemoctl alone, the kill comes
// only after the run's last step (a transfer's 1 s timeout, the release's
// 1 s look at the bus) has had ample time, and the one line vemoctl writes
// on standard error reaches the journal.
TEST(AutoloadUnit, AStopLetsTheRunEndItsStepAndSayWhatTheChipHolds) {
    UnitFile unit = ParseUnit(VEMO_AUTOLOAD_UNIT);
    auto& service = unit["[Service]"];
    ASSERT_EQ(service.count("KillMode"), 1u);
    // In this mode systemd sends the first signal to the main process alone and SIGKILL to
    // whatever is left of the group once the time is up.
    EXPECT_EQ(service.find("KillMode")->second, "mixed");
    EXPECT_EQ(service.count("KillSignal"), 0u) << "SIGTERM, the default";
    ASSERT_EQ(service.count("TimeoutStopSec"), 1u);
    const std::string stop = service.find("TimeoutStopSec")->second;
    ASSERT_FALSE(stop.empty());
    // Plain digits are required because stoi stops at the first other character: it would read
    // "1min" as 1, and throw on "infinity". The check for an empty value above is needed as well,
    // since all_of holds for an empty range.
    ASSERT_TRUE(std::all_of(stop.begin(), stop.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << "seconds: " << stop;
    EXPECT_GE(std::stoi(stop), 10);
    EXPECT_LE(std::stoi(stop), 60) << "a run that hangs is killed before long";
    for (const char* stream : {"StandardOutput", "StandardError"})
        EXPECT_EQ(service.count(stream), 0u) << stream << ": the journal, the default";
}

// What a run needs from inside the sandbox (the exposure figure is checked by
// autoload_unit_exposure): the host's /dev, where the adapter's node appears
// on plug-in; the host's network namespace and a netlink socket for libusb's
// device events; the autoload file under %E; its lock folder.
TEST(AutoloadUnit, SandboxLeavesWhatARunNeeds) {
    UnitFile unit = ParseUnit(VEMO_AUTOLOAD_UNIT);
    auto& service = unit["[Service]"];
    // A key may stand several times in a section, so its values come as a list, which is empty
    // when the key is absent.
    const auto values = [&service](const std::string& key) {
        std::vector<std::string> found;
        for (auto [it, end] = service.equal_range(key); it != end; ++it)
            found.push_back(it->second);
        return found;
    };
    const auto has = [&values](const std::string& key, const std::string& value) {
        const std::vector<std::string> found = values(key);
        return std::find(found.begin(), found.end(), value) != found.end();
    };
    for (const char* key : {"PrivateNetwork", "PrivateDevices", "RootDirectory", "InaccessiblePaths"})
        EXPECT_TRUE(values(key).empty()) << key << " would take away what a run needs";
    EXPECT_TRUE(has("PrivateUsers", "yes")) << "the sandbox settings of a user unit need it";
    // Exactly one line, because the check below reads just the first and would miss families given
    // on another.
    ASSERT_EQ(values("RestrictAddressFamilies").size(), 1u);
    std::istringstream families(values("RestrictAddressFamilies").front());
    std::set<std::string> allowed;
    for (std::string family; families >> family;)
        allowed.insert(family);
    EXPECT_EQ(allowed.count("AF_NETLINK"), 1u) << "libusb's device events";
    EXPECT_TRUE(has("DeviceAllow", "char-usb_device rw")) << "the adapter's usbfs node";
    // ProtectHome=read-only would pass: the run has to read the autoload file, not write it.
    for (const char* hidden : {"yes", "tmpfs"})
        EXPECT_FALSE(has("ProtectHome", hidden)) << "the autoload file is in the user's home";
    EXPECT_TRUE(has("RuntimeDirectory", "vemo")) << "the lock folder, writable under ProtectSystem=strict";
}

// ---- Desktop entry and AppStream metadata -----------------------------------

#ifdef VEMO_METAINFO
std::vector<std::string> AllOf(const std::string& text, const std::string& element) {
    // Matches elements with or without attributes whose content is plain text; one that holds
    // child elements is not found. The closing bracket or blank after the name keeps a search for
    // "id" from matching longer names.
    const std::regex pattern("<" + element + "(?: [^>]*)?>([^<]*)</" + element + ">");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(AppStream, ProvidesOneModaliasPerIdOfTheTableInTheKernelsSpelling) {
    // Multisets leave the order in the file free but still count, so an alias listed twice fails.
    // Vendor 0x0547 with product 0x1002 would give usb:v0547p1002d*, where the star leaves the
    // device's release number open.
    std::multiset<std::string> wanted, found;
    for (const UsbId& id : AdapterUsbIds)
        wanted.insert("usb:v" + Hex4(id.Vendor, true) + "p" + Hex4(id.Product, true) + "d*");
    for (const std::string& alias : AllOf(Read(VEMO_METAINFO), "modalias"))
        found.insert(alias);
    EXPECT_EQ(found, wanted);
}

TEST(AppStream, IsNamedAfterItsIdAndLaunchesTheDesktopEntryOfThatName) {
    const std::string text = Read(VEMO_METAINFO);
    // Comparing with a list of one also rules out a second id element; the launchable and the
    // licence below are held to the same.
    EXPECT_EQ(AllOf(text, "id"), std::vector<std::string>{VEMO_APPSTREAM_ID});
    EXPECT_EQ(fs::path(VEMO_METAINFO).filename(), std::string(VEMO_APPSTREAM_ID) + ".metainfo.xml");
    EXPECT_EQ(AllOf(text, "launchable"),
              std::vector<std::string>{std::string(VEMO_APPSTREAM_ID) + ".desktop"});
    EXPECT_EQ(fs::path(VEMO_DESKTOP).filename(), std::string(VEMO_APPSTREAM_ID) + ".desktop");
    EXPECT_EQ(AllOf(text, "project_license"), std::vector<std::string>{"GPL-3.0-or-later"});
    EXPECT_EQ(AllOf(text, "binary"), (std::vector<std::string>{"vemo", "vemoctl"}));
}

TEST(AppStream, NewestReleaseIsTheProjectVersionAsIsTheChangelogs) {
    // The raw string needs a delimiter of its own, because the pattern contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    const std::regex release(R"re(<release version="([^"]+)")re");
    const std::string text = Read(VEMO_METAINFO);
    std::smatch m;
    // Finds the first release in the file, so the newest has to be listed on top. The match points
    // into text, which therefore has to outlive it.
    ASSERT_TRUE(std::regex_search(text, m, release));
    EXPECT_EQ(m[1], VEMO_PROJECT_VERSION);
    const std::string changelog = Read(VEMO_CHANGELOG);
    // Cuts the changelog after its first closing parenthesis, which leaves the package name and
    // version of the topmost entry. Without a parenthesis npos + 1 wraps to 0, and the empty
    // result fails the comparison.
    EXPECT_EQ(changelog.substr(0, changelog.find(')') + 1),
              std::string("vemo (") + VEMO_PROJECT_VERSION + "-" + VEMO_DEBIAN_RELEASE + ")");
}

TEST(DesktopEntry, StartsVemoUnderTheIconOfTheIdInTheSettingsMenus) {
    // Groups are not told apart: if a key stood in several, the last value would win. A missing
    // key reads as an empty string below and fails its comparison.
    std::map<std::string, std::string> entry;
    for (const std::string& line : Lines(Read(VEMO_DESKTOP)))
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            entry[line.substr(0, equals)] = line.substr(equals + 1);
    EXPECT_EQ(entry["Exec"], "vemo");
    EXPECT_EQ(entry["Icon"], VEMO_APPSTREAM_ID);
    EXPECT_EQ(entry["Categories"], "Settings;HardwareSettings;");
    EXPECT_EQ(entry["Type"], "Application");
}
#endif

} // namespace
} // namespace vemo
