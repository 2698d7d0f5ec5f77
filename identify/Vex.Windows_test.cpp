// The shell's type icons and an executable's (or icon file's) own icon as a PNG with its transparency.

#include "identify/Vex.Windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A one-image 16 x 16 .ico file. Pixel (x, y), counted from the top, gets Colour(x, y) (0xAARRGGBB); with 24
// bits the alpha is dropped and Masked(x, y) sets the AND mask.
template <class TColour, class TMasked> Bytes MakeIco(int Bits, TColour Colour, TMasked Masked) {
  const int n = 16;
  const int rowBytes = ((n * Bits / 8) + 3) & ~3;
  const int maskRow = 4;
  Bytes image;
  Put32(image, 40);
  Put32(image, n);
  Put32(image, 2 * n);
  Put16(image, 1);
  Put16(image, unsigned(Bits));
  for (int i = 0; i < 6; ++i)
    Put32(image, 0);
  for (int y = n - 1; y >= 0; --y) { // bottom-up
    Bytes row;
    for (int x = 0; x < n; ++x) {
      const std::uint32_t c = Colour(x, y);
      row.push_back(std::uint8_t(c));
      row.push_back(std::uint8_t(c >> 8));
      row.push_back(std::uint8_t(c >> 16));
      if (Bits == 32) row.push_back(std::uint8_t(c >> 24));
    }
    row.resize(std::size_t(rowBytes), 0);
    image.insert(image.end(), row.begin(), row.end());
  }
  for (int y = n - 1; y >= 0; --y) {
    Bytes row(maskRow, 0);
    for (int x = 0; x < n; ++x)
      if (Masked(x, y)) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    image.insert(image.end(), row.begin(), row.end());
  }
  Bytes ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 1);
  ico.push_back(n);
  ico.push_back(n);
  ico.push_back(0);
  ico.push_back(0);
  Put16(ico, 1);
  Put16(ico, unsigned(Bits));
  Put32(ico, std::uint32_t(image.size()));
  Put32(ico, 22);
  ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

class FileIcons : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device rd;
    FDir = fs::temp_directory_path() / ("sigrove-icons-" + std::to_string(rd()));
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }
  std::wstring Write(const std::wstring& Name, const Bytes& Data) {
    const fs::path p = FDir / Name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return p.wstring();
  }
  static std::uint8_t Alpha(const plat::TPngImage& Png, int X, int Y) { return Png.ScanLine(Y)[X * 4 + 3]; }
  fs::path FDir;
};

TEST_F(FileIcons, TypeIconsComeFromTheNameAloneInBothSizes) {
  const int large = ::GetSystemMetrics(SM_CXICON);
  const int small = ::GetSystemMetrics(SM_CXSMICON);
  struct Case {
    const wchar_t* Name;
    bool Large;
    int Size;
  };
  // No file of these names exists: the shell answers from the text.
  for (const Case& c : {Case{L".png", true, large}, Case{L".png", false, small}, Case{L".", true, large},
                        Case{L".exe", true, large}, Case{L"Z:\\nowhere\\photo.jpeg", true, large}}) {
    SCOPED_TRACE(testing::Message() << plat::WideToUtf8(c.Name) << (c.Large ? " large" : " small"));
    auto icon = vex::GetFileIcon(c.Name, c.Large);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->Handle(), nullptr);
    EXPECT_EQ(icon->Width(), c.Size);
    EXPECT_EQ(icon->Height(), c.Size);
  }
}

TEST_F(FileIcons, ExecutableGivesItsOwnIconWithSoftEdges) {
  wchar_t windows[MAX_PATH];
  ASSERT_NE(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::wstring notepad = std::wstring(windows) + L"\\notepad.exe";
  plat::TPngImage png;
  vex::GetAssociatedIconPng(notepad, png, 0);
  ASSERT_GT(png.Width(), 0);
  EXPECT_EQ(png.Width(), png.Height());
  EXPECT_EQ(png.TransparencyMode(), plat::TPngTransparencyMode::ptmPartial);
  bool clear = false, opaque = false;
  for (int y = 0; y < png.Height(); ++y)
    for (int x = 0; x < png.Width(); ++x) {
      clear |= Alpha(png, x, y) == 0;
      opaque |= Alpha(png, x, y) == 255;
    }
  EXPECT_TRUE(clear && opaque) << "an icon keeps its see-through parts and its solid ones";
}

TEST_F(FileIcons, AlphaIconKeepsPartialAlpha) {
  // Left half half-transparent red, right half opaque blue (0xAARRGGBB); the mask is ignored when there is
  // alpha.
  const auto path = Write(L"soft.ico", MakeIco(
                                           32, [](int x, int) { return x < 8 ? 0x80FF0000u : 0xFF0000FFu; },
                                           [](int, int) { return false; }));
  plat::TPngImage png;
  vex::GetAssociatedIconPng(path, png, 0);
  // The shell may hand the icon back at its own icon size: points are taken in sixteenths.
  ASSERT_GE(png.Width(), 16);
  const int s = png.Width() / 16;
  EXPECT_EQ(Alpha(png, 2 * s, 5 * s), 0x80);
  EXPECT_EQ(Alpha(png, 12 * s, 5 * s), 0xFF);
  EXPECT_EQ(png.ScanLine(5 * s)[12 * s * 4 + 0], 0xFF) << "blue stays blue";
}

TEST_F(FileIcons, MaskedIconBecomesFullyTransparentWhereMasked) {
  // 24-bit green; the top four rows are masked out.
  const auto path =
      Write(L"masked.ico", MakeIco(
                               24, [](int, int) { return 0x0000FF00u; }, [](int, int y) { return y < 4; }));
  plat::TPngImage png;
  vex::GetAssociatedIconPng(path, png, 0);
  ASSERT_GE(png.Width(), 16);
  const int s = png.Width() / 16;
  EXPECT_EQ(Alpha(png, 7 * s, 1 * s), 0);
  EXPECT_EQ(Alpha(png, 7 * s, 10 * s), 255);
  EXPECT_EQ(png.ScanLine(10 * s)[7 * s * 4 + 1], 0xFF) << "green stays green";
}

TEST_F(FileIcons, LongPathsAndExecutablesWithoutIcons) {
  // A path near MAX_PATH: the buffer the shell may rewrite is never sized to the path alone.
  wchar_t windows[MAX_PATH];
  ASSERT_NE(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const fs::path deep = FDir / std::wstring(100, L'd') / std::wstring(90, L'e');
  fs::create_directories(deep);
  fs::copy_file(fs::path(windows) / L"notepad.exe", deep / L"setup.exe");
  plat::TPngImage png;
  vex::GetAssociatedIconPng((deep / L"setup.exe").wstring(), png, 0);
  EXPECT_GT(png.Width(), 0);

  // WORKAROUND(wine): this test program holds no icon: Windows gives the generic program icon, Wine
  // nothing. Either a picture or a clear error, never anything else. Remove the error's branch when Wine
  // gives the generic program icon.
  wchar_t self[MAX_PATH];
  ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  plat::TPngImage plain;
  try {
    vex::GetAssociatedIconPng(self, plain, 0);
    EXPECT_GT(plain.Width(), 0);
  } catch (const vex::EFileIconError& e) {
    EXPECT_NE(e.Message().find(self), std::wstring::npos) << "the message names the file";
  }
}

TEST_F(FileIcons, MissingFileRaisesAndLeavesThePngAlone) {
  plat::TPngImage png;
  png.SetSize(3, 3);
  EXPECT_THROW(vex::GetAssociatedIconPng((FDir / L"gone.exe").wstring(), png, 0), vex::EFileIconError);
  EXPECT_EQ(png.Width(), 3);
}

} // namespace
