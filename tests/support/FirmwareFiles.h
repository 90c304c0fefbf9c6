#pragma once

// Helpers for tests that need firmware files and other files on disk.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testfiles {

// One Intel HEX record line, without line end, with a correct checksum.
inline std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data,
                             bool lowerCase = false) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, lowerCase ? "%02x" : "%02X", b);
        line += digits;
    }
    return line;
}

inline std::string DataRecord(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    return HexRecord(0x00, address, data);
}

inline const std::string EndRecord = ":00000001FF";

// The smallest image a run takes: one byte at 0x0000.
inline const std::string OneByteImage = DataRecord(0x0000, {1}) + "\n" + EndRecord + "\n";

// The 18 bytes of a USB device descriptor that gives its device vendor and
// product: USB 1.1, a 64-byte endpoint 0, device release 0x0100, no strings,
// one configuration.
inline std::vector<std::uint8_t> DeviceDescriptor(std::uint16_t vendor, std::uint16_t product) {
    return {0x12,
            0x01,
            0x10,
            0x01,
            0x00,
            0x00,
            0x00,
            64,
            static_cast<std::uint8_t>(vendor),
            static_cast<std::uint8_t>(vendor >> 8),
            static_cast<std::uint8_t>(product),
            static_cast<std::uint8_t>(product >> 8),
            0x00,
            0x01,
            0x00,
            0x00,
            0x00,
            0x01};
}

// A firmware image as an EZ-USB firmware lays itself out: code from 0x0000
// (a jump and a few bytes), then at 0x0078 its device descriptor with vendor
// and product, in 16-byte records, the descriptor split over two of them.
inline std::string ImageWithDescriptor(std::uint16_t vendor, std::uint16_t product) {
    std::vector<std::uint8_t> memory{0x02, 0x01, 0x00, 0x75, 0x81, 0x5F};
    memory.resize(0x78, 0x00);
    const std::vector<std::uint8_t> descriptor = DeviceDescriptor(vendor, product);
    memory.insert(memory.end(), descriptor.begin(), descriptor.end());
    std::string text;
    for (std::size_t at = 0; at < memory.size(); at += 16) {
        const auto first = memory.begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = memory.begin() + static_cast<std::ptrdiff_t>(std::min(memory.size(), at + 16));
        text += DataRecord(static_cast<std::uint16_t>(at), std::vector<std::uint8_t>(first, last)) + "\n";
    }
    return text + EndRecord + "\n";
}

// An image that gives the adapter nothing to run, and the reader's word for
// it.
struct ImageWithoutData {
    const char* Name;
    std::string Text;
    const char* Why;
};

inline std::vector<ImageWithoutData> ImagesWithoutData() {
    return {
        {"empty file", "", "no data record"},
        {"only the end record", EndRecord + "\n", "no data record"},
        {"blank lines after the end record", EndRecord + "\n\n\n", "no data record"},
        {"only address and start records",
         HexRecord(4, 0, {0, 0}) + "\n" + HexRecord(2, 0, {0, 0}) + "\n" + HexRecord(3, 0, {0, 0, 0, 0}) +
             "\n" + HexRecord(5, 0, {0, 0, 0x12, 0x34}) + "\n" + EndRecord + "\n",
         "no data record"},
        {"data only after the end record", EndRecord + "\n" + DataRecord(0x0100, {1}) + "\n",
         "no data record"},
        {"only empty data records", DataRecord(0x0100, {}) + "\n" + DataRecord(0x0200, {}) + "\n",
         "no data record holds a byte"},
    };
}

// n bytes seed, seed + 1, ... (mod 256).
inline std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

// A case description as a test name: letters and digits, the rest '_'.
inline std::string TestName(const char* description) {
    std::string name;
    for (const char* c = description; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The whole content of a file, "" when it cannot be read.
inline std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The two system calls of a test folder's life: a fresh folder from a name
// ending in XXXXXX (mkdtemp), and the detach of a file system mounted inside
// (Windows mounts none there). Then a descriptor on which every write fails
// for a full disk (Linux's /dev/full; Windows has no such device: -1), and
// how the name of a program ends.
#ifdef _WIN32
inline bool MakeFreshFolder(std::string& pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        if (_mktemp_s(name.data(), name.size() + 1) != 0)
            return false;
        std::error_code error;
        if (std::filesystem::create_directory(name, error)) {
            pattern = name;
            return true;
        }
    }
    return false;
}
inline void DetachMount(const std::string&) {}
inline int OpenFullDevice() {
    return -1;
}
inline constexpr const char* ExecutableSuffix = ".exe";
#else
inline bool MakeFreshFolder(std::string& pattern) {
    return ::mkdtemp(pattern.data()) != nullptr;
}
inline void DetachMount(const std::string& point) {
    ::umount2(point.c_str(), MNT_DETACH);
}
inline int OpenFullDevice() {
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}
inline constexpr const char* ExecutableSuffix = "";
#endif

// Writes text as it stands into path, making the folders on the way.
inline void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Removes root with everything below it, also what a failed test left in the
// way: file systems mounted inside (a bind mount's source would lose its
// files to a plain recursive removal) are detached first, folders without
// permissions for their owner are opened up. Reports nothing.
inline void RemoveTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (root.empty() || !fs::exists(fs::symlink_status(root, ignored)))
        return;
    // Mount points in /proc/self/mountinfo (the fifth field, with blanks and
    // the like as octal escapes), the deepest first.
    const std::string where = fs::weakly_canonical(root, ignored).string();
    const std::string inside = where + "/";
    std::vector<std::string> mounts;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i)
            point = field;
        std::string unescaped;
        for (std::size_t i = 0; i < point.size(); ++i) {
            const std::string code = point.substr(i + 1, 3);
            if (point[i] == '\\' && code.size() == 3 &&
                code.find_first_not_of("01234567") == std::string::npos) {
                unescaped += static_cast<char>(std::stoi(code, nullptr, 8));
                i += 3;
            } else {
                unescaped += point[i];
            }
        }
        if (unescaped == where || unescaped.rfind(inside, 0) == 0)
            mounts.push_back(unescaped);
    }
    std::sort(mounts.begin(), mounts.end(), [](const std::string& a, const std::string& b) { return a > b; });
    for (const std::string& point : mounts)
        DetachMount(point);

    fs::remove_all(root, ignored);
    if (!fs::exists(fs::symlink_status(root, ignored)))
        return;
    // Something refused: give every folder back to its owner, then again.
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (fs::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                folders.push_back(it->path());
    }
    fs::remove_all(root, ignored);
}

// A fresh directory under the test temp dir, removed with its contents
// (RemoveTree), also when the test fails.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "vemo-XXXXXX").string();
        if (!MakeFreshFolder(pattern))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        Path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { RemoveTree(Path); }

    // Writes text as it stands (no line ends added) and returns the path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = Path / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path Path;
};

} // namespace testfiles
