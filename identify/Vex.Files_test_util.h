#pragma once
// A scratch folder per test, and files written into it byte for byte.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SysUtils.h"

namespace vex::testing {

using TBytes = std::vector<std::uint8_t>;

// Small files of a few kinds: the leading bytes each format is known by, text, and bytes of no format.
inline const TBytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
inline const TBytes kGif = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00};
inline const TBytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
inline const TBytes kZip = {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0};
inline const TBytes kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
inline const TBytes kText = {'h', 'e', 'l', 'l', 'o', '\n'};
inline const TBytes kNoise = {0x00, 0x9C, 0x01, 0xEE, 0x07, 0x00, 0x41};

// The path as the detector's callers hold it: UTF-16 on Windows, decoded UTF-8 elsewhere.
inline std::wstring Wide(const std::filesystem::path& Path) {
#ifdef _WIN32
  return Path.native();
#else
  return plat::Utf8ToWide(Path.native());
#endif
}

class TScratch {
public:
  TScratch() {
    std::random_device rd;
    FRoot = std::filesystem::temp_directory_path() / ("sigrove-identify-" + std::to_string(rd()));
    std::filesystem::create_directories(FRoot);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  ~TScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(FRoot, ignored);
  }
  const std::filesystem::path& Root() const { return FRoot; }

  std::filesystem::path Write(const std::filesystem::path& Name, const TBytes& Bytes) const {
    const auto path = FRoot / Name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    EXPECT_TRUE(out.good()) << plat::WideToUtf8(Wide(path));
    return path;
  }

private:
  std::filesystem::path FRoot;
};

} // namespace vex::testing
