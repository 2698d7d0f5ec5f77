#include "identify/Vex.Files.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <type_traits>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vex {
namespace {

using testing::TBytes;
using testing::TScratch;
using testing::Wide;

TEST(FileTypeNames, EveryTypeHasItsShortNameAndDescription) {
  struct TCase {
    TFileType Type;
    const wchar_t* Short;
    const wchar_t* Description;
  };
  using T = TFileType;
  const TCase cases[] = {
      {T::Unknown, L"Unknown", L"Unknown"},
      {T::Text, L"txt", L"Text document"},
      {T::BMP, L"bmp", L"Bitmap"},
      {T::PNG, L"png", L"Portable Network Graphic"},
      {T::JPEG, L"jpeg", L"Joint Photography Experts Group"},
      {T::GIF, L"gif", L"Graphics Interchange Format"},
      {T::HEIC, L"heif", L"High Efficency Image Codec"},
      {T::TIFF, L"tiff", L"Tagged Image File Format"},
      {T::MP3, L"mp3", L"MPEG Layer-3"},
      {T::MP4, L"mp4", L"MPEG Layer-4"},
      {T::MKV, L"mkv", L"Matroska Video Container"},
      {T::FLAC, L"flac", L"Free Lossless Audio Codec"},
      {T::MDI, L"mdi", L"MDI"},
      {T::OGG, L"ogg", L"OGG"},
      {T::SND, L"snd", L"Sound"},
      {T::M3U8, L"m3u8", L"Text Playlist file"},
      {T::EXE, L"exe", L"Executable"},
      {T::MSI, L"msi", L"Microsoft Installer"},
      {T::Zip, L"zip", L"Zipped Archive"},
      {T::GZip, L"gzip", L"GZipped Archive"},
      {T::Zip7, L"7z", L"7Zip Archive"},
      {T::Cabinet, L"cab", L"Windows Cabinet Archive"},
      {T::TAR, L"tar", L"Tarred Archive"},
      {T::RAR, L"rar", L"RAR Archive"},
      {T::LZIP, L"lzip", L"LZIP Archive"},
      {T::ISO, L"iso", L"Disk Image"},
      {T::PDF, L"pdf", L"Portable Document Format"},
      {T::HLP, L"hlp", L"Windows Help File"},
      {T::CHM, L"chm", L"Windows Help File"},
      // Ordinals past the last type fall back like Unknown.
      {static_cast<T>(29), L"Unknown", L"Unknown"},
      {static_cast<T>(255), L"Unknown", L"Unknown"},
  };
  static_assert(sizeof(TFileType) == 1);
  static_assert(static_cast<int>(TFileType::CHM) == 28);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    EXPECT_EQ(FileTypeToString(c.Type), c.Short);
    EXPECT_EQ(FileTypeToDescription(c.Type), c.Description);
  }
}

TEST(SignatureTable, CoversBmpToChmInOrderWithSpaceFreeSignatures) {
  const auto table = SignatureTable();
  ASSERT_EQ(table.size(), 27u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(static_cast<int>(table[i].FileType), static_cast<int>(i) + 2);
    const bool fromByte4 = table[i].FileType == TFileType::HEIC || table[i].FileType == TFileType::MP4;
    for (const auto& list : table[i].Lists) {
      EXPECT_EQ(list.Offset, fromByte4 ? 4 : 0);
      for (const auto signature : list.Signatures) {
        EXPECT_EQ(signature.find(L' '), std::wstring_view::npos) << plat::WideToUtf8(plat::String(signature));
        EXPECT_EQ(signature.size() % 2, 0u) << plat::WideToUtf8(plat::String(signature));
      }
    }
  }
  EXPECT_EQ(table[static_cast<int>(TFileType::MP4) - 2].Lists.size(), 3u);
  // The catalogue's form lacking a space compares as if the space were there.
  EXPECT_EQ(table[static_cast<int>(TFileType::HEIC) - 2].Lists[0].Signatures[0], L"6674797068656963");
}

// The table is data the compiler lays out: nothing of it is destroyed at exit, so detections that are
// still running while the process ends (an analysis worker of a closing window) never read freed memory.
static_assert(std::is_trivially_destructible_v<TSignatureEntry>);
static_assert(std::is_trivially_destructible_v<TSignatureList>);

// What an analysis worker does while the process ends: detect after the static objects are gone. A handler
// registered before the detector's first use runs after everything that use made is destroyed.
void DetectAfterStaticsAreDestroyed() {
  std::atexit([] {
    for (const auto& entry : SignatureTable())
      for (const auto& list : entry.Lists)
        for (const auto signature : list.Signatures) {
          TBytes bytes(static_cast<std::size_t>(list.Offset), 0x20);
          for (std::size_t i = 0; i + 1 < signature.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::wstring(signature.substr(i, 2)), nullptr, 16)));
          if (DetectFileTypeOfBytes(bytes.data(), bytes.size()) != entry.FileType) std::_Exit(3);
        }
  });
  const TBytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (DetectFileTypeOfBytes(png.data(), png.size()) != TFileType::PNG) std::_Exit(4);
  std::exit(0);
}

TEST(SignatureTableDeathTest, IsStillWholeAfterExitDestroysStatics) {
  EXPECT_EXIT(DetectAfterStaticsAreDestroyed(), ::testing::ExitedWithCode(0), "");
}

TEST(UIntToHex, GivesAtLeastTwoUpperCaseDigits) {
  const std::pair<std::uint64_t, const wchar_t*> cases[] = {
      {0, L"00"},
      {5, L"05"},
      {0x0A, L"0A"},
      {255, L"FF"},
      {0x100, L"100"},
      {0xABC, L"ABC"},
      {UINT64_MAX, L"FFFFFFFFFFFFFFFF"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(UIntToHex(value), text) << value;
}

TEST(HexStartsWithAny, ComparesSpaceFreeWholeSignaturesExactly) {
  using S = std::wstring_view;
  const S list[] = {L"FF D8 FF", L"49 46 00 01"};
  EXPECT_TRUE(HexStartsWithAny(L"FFD8FFE000104A46", list));
  EXPECT_TRUE(HexStartsWithAny(L"49460001", list));  // second signature, exactly as long as the text
  EXPECT_FALSE(HexStartsWithAny(L"FFD8", list));     // shorter than every signature
  EXPECT_FALSE(HexStartsWithAny(L"ffd8ff", list));   // case matters
  EXPECT_FALSE(HexStartsWithAny(L"00FFD8FF", list)); // only the start counts
  EXPECT_FALSE(HexStartsWithAny(L"", list));
  EXPECT_FALSE(HexStartsWithAny(L"FFD8FF", {}));
  const S heic[] = {L"66 74 79 7068 65 69 63"}, exe[] = {L" 4D  5A "};
  EXPECT_TRUE(HexStartsWithAny(L"6674797068656963", heic));
  EXPECT_TRUE(HexStartsWithAny(L"4D5A", exe));
}

struct TDetectCase {
  const char* Name;
  TBytes Bytes;
  TFileType Expected;
};

TBytes Cat(TBytes Head, const TBytes& Tail) {
  Head.insert(Head.end(), Tail.begin(), Tail.end());
  return Head;
}

const TBytes kFtypHeic{0x66, 0x74, 0x79, 0x70, 0x68, 0x65, 0x69, 0x63};
const TBytes kFtypIsom{0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F, 0x6D};

// Every signature of the table once, and the cases where order or length decide.
std::vector<TDetectCase> DetectCases() {
  using T = TFileType;
  std::vector<TDetectCase> cases = {
      {"empty", {}, T::Text},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, T::Text},
      {"one byte of BMP", {0x42}, T::Text},
      {"BMP, two bytes", {0x42, 0x4D}, T::BMP},
      {"PNG", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, T::PNG},
      {"PNG cut short", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, T::Text},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, T::JPEG},
      {"JPEG second signature", {0x49, 0x46, 0x00, 0x01}, T::JPEG},
      {"GIF", {0x47, 0x49, 0x46, 0x38, 0x39, 0x61}, T::GIF},
      {"HEIC", Cat({0x00, 0x00, 0x00, 0x18}, kFtypHeic), T::HEIC},
      {"HEIC, any first bytes", Cat({0xDE, 0xAD, 0xBE, 0xEF}, kFtypHeic), T::HEIC},
      {"ftyp brand at byte 0 is nothing", kFtypHeic, T::Text},
      {"TIFF little-endian", {0x49, 0x49, 0x2A, 0x00}, T::TIFF},
      {"TIFF big-endian", {0x4D, 0x4D, 0x00, 0x2A}, T::TIFF},
      {"MP3 ID3", {0x49, 0x44, 0x33, 0x04}, T::MP3},
      {"MP3 FB", {0xFF, 0xFB}, T::MP3},
      {"MP3 F3", {0xFF, 0xF3}, T::MP3},
      {"MP3 F2", {0xFF, 0xF2}, T::MP3},
      {"MP4 isom", Cat({0, 0, 0, 0x20}, kFtypIsom), T::MP4},
      {"MP4 MSNV", {0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x4D, 0x53, 0x4E, 0x56}, T::MP4},
      {"MP4 mp42", {0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x6D, 0x70, 0x34, 0x32}, T::MP4},
      {"mp41 brand is not in the table",
       {0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x6D, 0x70, 0x34, 0x31},
       T::Text},
      {"MP4 brand cut short", {0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F}, T::Text},
      {"MKV", {0x1A, 0x45, 0xDF, 0xA3}, T::MKV},
      {"FLAC", {0x66, 0x4C, 0x61, 0x43}, T::FLAC},
      {"MIDI", {0x4D, 0x54, 0x68, 0x64}, T::MDI},
      {"OGG", {0x4F, 0x67, 0x67, 0x53}, T::OGG},
      {"SND", {0x2E, 0x73, 0x6E, 0x64}, T::SND},
      {"M3U8", {'#', 'E', 'X', 'T', 'M', '3', 'U', '\n'}, T::M3U8},
      {"EXE", {0x4D, 0x5A, 0x90, 0x00}, T::EXE},
      {"MSI", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, T::MSI},
      {"Zip local header", {0x50, 0x4B, 0x03, 0x04}, T::Zip},
      {"Zip empty archive", {0x50, 0x4B, 0x05, 0x06}, T::Zip},
      {"Zip spanned", {0x50, 0x4B, 0x07, 0x08}, T::Zip},
      {"GZip", {0x1F, 0x8B, 0x08}, T::GZip},
      {"7z", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, T::Zip7},
      {"Cabinet", {0x4D, 0x53, 0x43, 0x46}, T::Cabinet},
      {"TAR POSIX at byte 0", {0x75, 0x73, 0x74, 0x61, 0x72, 0x00, 0x30, 0x30}, T::TAR},
      {"TAR GNU at byte 0", {0x75, 0x73, 0x74, 0x61, 0x72, 0x20, 0x20, 0x00}, T::TAR},
      {"RAR 1.5", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, T::RAR},
      {"RAR 5", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}, T::RAR},
      {"LZIP", {0x4C, 0x5A, 0x49, 0x50}, T::LZIP},
      {"ISO", {0x43, 0x44, 0x30, 0x30, 0x31}, T::ISO},
      {"ISO second signature", {0x49, 0x73, 0x5A, 0x21}, T::ISO},
      {"PDF", {'%', 'P', 'D', 'F', '-', '1', '.', '7'}, T::PDF},
      {"HLP", {0x3F, 0x5F}, T::HLP},
      {"CHM", {0x49, 0x54, 0x53, 0x46, 0x03, 0x00, 0x00, 0x00}, T::CHM},
      // Types earlier in the order win: BMP before the HEIC brand at byte 4, MP4 before EXE.
      {"BMP before HEIC", Cat({0x42, 0x4D, 0x00, 0x00}, kFtypHeic), T::BMP},
      {"MP4 before EXE", Cat({0x4D, 0x5A, 0x00, 0x00}, kFtypIsom), T::MP4},
  };
  // A tar header sits at byte 257; the table only looks at byte 0.
  TBytes tar(300, 'a');
  const TBytes ustar{0x75, 0x73, 0x74, 0x61, 0x72, 0x00, 0x30, 0x30};
  std::copy(ustar.begin(), ustar.end(), tar.begin() + 257);
  cases.push_back({"tar header only at byte 257", tar, T::Text});
  // Only the 16 leading bytes count: a PNG signature starting at byte 16 is not seen.
  cases.push_back({"signature past byte 16",
                   Cat(TBytes(16, 'x'), {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), T::Text});
  return cases;
}

TEST(DetectFileType, AnswersEverySignatureFromBytesAndFromFiles) {
  TScratch scratch;
  int n = 0;
  for (const auto& c : DetectCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DetectFileTypeOfBytes(c.Bytes.data(), c.Bytes.size()), c.Expected);
    const auto path = scratch.Write("case" + std::to_string(n++) + ".dat", c.Bytes);
    EXPECT_EQ(DetectFileType(path), c.Expected);
    EXPECT_EQ(DetectFileType(Wide(path)), c.Expected);
  }
}

TEST(DetectFileType, BytesBeyondTheSixteenthNeverChangeTheAnswer) {
  TScratch scratch;
  int n = 0;
  for (const auto& c : DetectCases()) {
    if (c.Bytes.size() > 16) continue;
    TBytes head = c.Bytes;
    head.resize(16, 0x20);
    const auto expected = DetectFileTypeOfBytes(head.data(), head.size());
    for (const TBytes& tail : {TBytes{0x89, 0x50, 0x4E, 0x47}, TBytes(5000, 0xFF), TBytes{0x4D, 0x5A}}) {
      SCOPED_TRACE(c.Name);
      const auto path = scratch.Write("tail" + std::to_string(n++), Cat(head, tail));
      EXPECT_EQ(DetectFileType(path), expected);
    }
  }
}

TEST(GetFileHexBytes, ReturnsAsManyPairsAsTheLimitAllowsOrTheWholeFile) {
  TScratch scratch;
  TBytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  const auto path = scratch.Write("data.bin", bytes);

  const auto first = GetFileHexBytes(path, 16);
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first[0], L"00");
  EXPECT_EQ(first[1], L"07");
  EXPECT_EQ(first[15], L"69");
  EXPECT_EQ(GetFileHexBytes(path, 0).size(), 0u);
  EXPECT_EQ(GetFileHexBytes(path, 5000).size(), 1000u);
  const auto whole = GetFileHexBytes(Wide(path), -1);
  ASSERT_EQ(whole.size(), 1000u);
  EXPECT_EQ(whole[999], UIntToHex(static_cast<std::uint8_t>(999 * 7)));
  EXPECT_EQ(ReadFileBytes(path, -1), bytes);
  EXPECT_EQ(GetFileHexBytes(scratch.Write("empty", {}), -1).size(), 0u);
  EXPECT_THROW(GetFileHexBytes(path, -2), plat::EInvalidOperation);
}

// A file far larger than memory: reading it whole would fail or take minutes, the leading bytes do not.
TEST(DetectFileType, ReadsOnlyTheLeadingBytesOfAHugeSparseFile) {
  TScratch scratch;
  const auto path = scratch.Write("huge.iso", {0x43, 0x44, 0x30, 0x30, 0x31});
  std::error_code error;
  std::filesystem::resize_file(path, std::uint64_t{64} << 30, error);
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  EXPECT_EQ(DetectFileType(path), TFileType::ISO);
  EXPECT_EQ(GetFileHexBytes(path, 16).size(), 16u);
  EXPECT_EQ(ReadFileBytes(path, 3), (TBytes{0x43, 0x44, 0x30}));
}

template <class TError> void ExpectFailure(const std::filesystem::path& Path, const wchar_t* Message) {
  try {
    DetectFileType(Path);
    ADD_FAILURE() << "no failure for " << plat::WideToUtf8(Wide(Path));
  } catch (const TError& e) {
    EXPECT_EQ(e.Message(), Message) << plat::WideToUtf8(Wide(Path));
    EXPECT_EQ(e.FileName(), Wide(Path));
  } catch (const plat::Exception& e) {
    ADD_FAILURE() << "wrong failure for " << plat::WideToUtf8(Wide(Path)) << ": " << e.what();
  }
}

TEST(DetectFileType, RaisesAReadableFailureOfItsOwnKindForEachCase) {
  TScratch scratch;
  ExpectFailure<EInvalidPath>("", L"The path is empty");
  ExpectFailure<EInvalidPath>("  \t", L"The path is empty");
  ExpectFailure<EFileNotFound>(scratch.Root() / "missing.png", L"The file does not exist");
  ExpectFailure<EDirectoryNotFound>(scratch.Root() / "no such folder" / "a.png",
                                    L"The folder does not exist");
  ExpectFailure<ENotRegularFile>(scratch.Root(), L"The path is a folder, not a file");
  // Every open failure is also the platform's open error, and never an answer.
  EXPECT_THROW(DetectFileType(scratch.Root() / "missing"), plat::EFOpenError);
  EXPECT_THROW(DetectFileType(L""), EInvalidPath);
  EXPECT_THROW(DetectFileType(static_cast<const wchar_t*>(nullptr)), EInvalidPath);
}

TEST(DetectFileType, AcceptsPathsInAnyScript) {
  TScratch scratch;
  for (const auto* name :
       {u8"файл.bin", u8"图像 文件.bin", u8"ファイル📄🎉.bin", u8"ملف.bin", u8"spaces and .dots..bin"}) {
    const auto path = scratch.Write(std::filesystem::path(std::u8string(name)),
                                    {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    EXPECT_EQ(DetectFileType(path), TFileType::PNG) << plat::WideToUtf8(Wide(path));
    EXPECT_EQ(DetectFileType(Wide(path)), TFileType::PNG) << plat::WideToUtf8(Wide(path));
  }
}

TEST(DetectFileType, DetectsFromManyThreadsAtOnce) {
  TScratch scratch;
  const auto cases = DetectCases();
  std::vector<std::filesystem::path> paths;
  for (std::size_t i = 0; i < cases.size(); ++i)
    paths.push_back(scratch.Write("t" + std::to_string(i), cases[i].Bytes));
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
          if (DetectFileType(paths[i]) != cases[i].Expected) ++wrong[static_cast<std::size_t>(t)];
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

#ifndef _WIN32
TEST(DetectFileTypePosix, RefusesPipesAndDevicesWithoutBlocking) {
  TScratch scratch;
  const auto fifo = scratch.Root() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ExpectFailure<ENotRegularFile>(fifo, L"The path is a pipe or socket, not a file");
  ExpectFailure<ENotRegularFile>("/dev/null", L"The path is a device, not a file");
  ExpectFailure<ENotRegularFile>("/dev/zero", L"The path is a device, not a file");
}

TEST(DetectFileTypePosix, ReportsInvalidTooLongAndUnreadablePaths) {
  TScratch scratch;
  ExpectFailure<EInvalidPath>(std::filesystem::path(std::string("a\0b", 3)),
                              L"The path contains characters that are not allowed");
  ExpectFailure<EPathTooLong>(scratch.Root() / std::string(5000, 'x'), L"The path is too long");
  const auto file = scratch.Write("plain", {0x42, 0x4D});
  ExpectFailure<EDirectoryNotFound>(file / "inside", L"The folder does not exist");
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    ExpectFailure<EAccessDenied>(file, L"Access is denied");
  }
}

// Linux paths are bytes; a name that is not UTF-8 must still reach the file unchanged.
TEST(DetectFileTypePosix, KeepsNonUtf8NamesIntact) {
  TScratch scratch;
  const auto path =
      scratch.Write(std::filesystem::path(std::string("\xff\xfe-latin1-\xe9.bin")), {0x1F, 0x8B});
  EXPECT_EQ(DetectFileType(path), TFileType::GZip);
}
#endif

} // namespace
} // namespace vex
