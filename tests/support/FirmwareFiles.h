#pragma once

// Helpers for tests that need firmware files and other files on disk.

#include <gtest/gtest.h>

#include <cctype>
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

// Writes text as it stands into path, making the folders on the way.
inline void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory under the test temp dir, removed with its contents.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "vemo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed for " + pattern);
        Path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }

    // Writes text as it stands (no line ends added) and returns the path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = Path / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path Path;
};

} // namespace testfiles
