#include "identify/Vex.Files.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vex {
namespace {

using testing::TBytes;
using testing::TScratch;
using testing::Wide;

// Both texts are looked up from the same ordinal, so a type inserted in the middle of the
// enumeration without its names shifts the later rows and fails here.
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
      {T::JPEG, L"jpeg", L"Joint Photographic Experts Group"},
      {T::GIF, L"gif", L"Graphics Interchange Format"},
      {T::HEIC, L"heif", L"High Efficiency Image Codec"},
      {T::TIFF, L"tiff", L"Tagged Image File Format"},
      {T::MP3, L"mp3", L"MPEG Layer-3"},
      {T::MP4, L"mp4", L"MPEG-4 Video"},
      {T::MKV, L"mkv", L"Matroska Video Container"},
      {T::FLAC, L"flac", L"Free Lossless Audio Codec"},
      {T::MDI, L"mid", L"MIDI Sequence"},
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
  // One byte of storage is what makes 255 the largest ordinal, so the last two rows test the first
  // value past the end and the greatest possible one.
  static_assert(sizeof(TFileType) == 1);
  // Ties the 29 in the table to the enumeration: with a type added after CHM, 29 would be a real
  // type and the fallback row would no longer test a fallback.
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
    // Every list starts at byte 0, or 4 for HEIC and MP4: tar's and ISO 9660's real places are no part of it.
    for (const auto& list : table[i].Lists) {
      EXPECT_EQ(list.Offset, fromByte4 ? 4 : 0);
      for (const auto signature : list.Signatures) {
        EXPECT_EQ(signature.find(L' '), std::wstring_view::npos) << plat::WideToUtf8(plat::String(signature));
        EXPECT_EQ(signature.size() % 2, 0u) << plat::WideToUtf8(plat::String(signature));
      }
    }
    EXPECT_EQ(table[i].Lists.size(), table[i].FileType == TFileType::MP4 ? 3u : 1u);
  }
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
            bytes.push_back(
                static_cast<std::uint8_t>(std::stoi(std::wstring(signature.substr(i, 2)), nullptr, 16)));
          if (DetectFileTypeOfBytes(bytes.data(), bytes.size()) != entry.FileType) std::_Exit(3);
        }
  });
  const TBytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (DetectFileTypeOfBytes(png.data(), png.size()) != TFileType::PNG) std::_Exit(4);
  std::exit(0);
}

// The function ends its process, so it runs in a child process of the test; the exit code is the
// only result that comes back.
TEST(SignatureTableDeathTest, IsStillWholeAfterExitDestroysStatics) {
  EXPECT_EXIT(DetectAfterStaticsAreDestroyed(), ::testing::ExitedWithCode(0), "");
}

TEST(ExtensionNamesType, AcceptsTheTypesUsualNamesAndTheContainersBuiltOnItInAnyCase) {
  using T = TFileType;
  const std::pair<const wchar_t*, T> names[] = {
      {L"png", T::PNG},  {L"JPG", T::JPEG}, {L"jpeg", T::JPEG}, {L"heic", T::HEIC}, {L"gz", T::GZip},
      {L"dll", T::EXE},  {L"7Z", T::Zip7},  {L"mid", T::MDI},   {L"midi", T::MDI},  {L"txt", T::Text},
      {L"csv", T::Text}, {L"docx", T::Zip}, {L"XLSX", T::Zip},  {L"pptx", T::Zip},  {L"odt", T::Zip},
      {L"ods", T::Zip},  {L"odp", T::Zip},  {L"epub", T::Zip},  {L"jar", T::Zip},   {L"apk", T::Zip},
      {L"xpi", T::Zip},  {L"vsix", T::Zip}, {L"nupkg", T::Zip}, {L"whl", T::Zip},   {L"kmz", T::Zip},
      {L"doc", T::MSI},  {L"xls", T::MSI},  {L"ppt", T::MSI},   {L"msg", T::MSI},   {L"tar", T::TAR},
  };
  for (const auto& [extension, type] : names)
    EXPECT_TRUE(ExtensionNamesType(extension, type)) << plat::WideToUtf8(extension);
  EXPECT_FALSE(ExtensionNamesType(L"png", T::JPEG));
  EXPECT_FALSE(ExtensionNamesType(L"docx", T::MSI));
  EXPECT_FALSE(ExtensionNamesType(L"mdi", T::MDI)); // the old name of the MIDI type was never its extension
  EXPECT_FALSE(ExtensionNamesType(L"", T::PNG));
  EXPECT_FALSE(ExtensionNamesType(L"unknown", T::Unknown));
  EXPECT_FALSE(ExtensionNamesType(L"", T::Unknown));
}

TEST(UIntToHex, GivesAtLeastTwoUpperCaseDigits) {
  // Two digits are a minimum and not a grouping: 0x100 becomes "100", not "0100". Only values
  // below 0x10 get a leading zero, which keeps a byte exactly two digits wide, as joined hex text
  // needs.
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
  // These signatures are written with spaces while the texts below have none: the comparison skips
  // the spaces of the signature, so "FF D8 FF" matches the start of "FFD8FFE0...".
  const S list[] = {L"FF D8 FF", L"49 46 00 01"};
  EXPECT_TRUE(HexStartsWithAny(L"FFD8FFE000104A46", list));
  EXPECT_TRUE(HexStartsWithAny(L"49460001", list));  // second signature, exactly as long as the text
  EXPECT_FALSE(HexStartsWithAny(L"FFD8", list));     // shorter than every signature
  EXPECT_FALSE(HexStartsWithAny(L"ffd8ff", list));   // case matters
  EXPECT_FALSE(HexStartsWithAny(L"00FFD8FF", list)); // only the start counts
  EXPECT_FALSE(HexStartsWithAny(L"", list));
  EXPECT_FALSE(HexStartsWithAny(L"FFD8FF", {}));
  // Spaces may be missing, doubled, leading or trailing. None of them counts, so a signature typed
  // unevenly still compares by its digits alone.
  const S heic[] = {L"66 74 79 7068 65 69 63"}, exe[] = {L" 4D  5A "};
  EXPECT_TRUE(HexStartsWithAny(L"6674797068656963", heic));
  EXPECT_TRUE(HexStartsWithAny(L"4D5A", exe));
}

// Expected is the family DetectBytes finds (Unknown for bytes that are no text); DetectFileType answers the
// same for a type of the table and Text for all else, unless Design says otherwise.
constexpr auto kFromFamily = static_cast<TFileType>(0xFF);
struct TDetectCase {
  const char* Name;
  TBytes Bytes;
  TFileType Expected;
  TFileType Design = kFromFamily;
};

TFileType DesignOf(TFileType Family) {
  return Family == TFileType::Unknown || Family == TFileType::TAR || Family == TFileType::ISO
             ? TFileType::Text
             : Family;
}
TFileType DesignOf(const TDetectCase& Case) {
  if (Case.Design != kFromFamily) return Case.Design;
  return Case.Expected == TFileType::Unknown ? TFileType::Text : Case.Expected;
}

// Head is taken by value, so it can be extended and returned while the caller's bytes, often one
// of the shared constants below, stay as they were.
TBytes Cat(TBytes Head, const TBytes& Tail) {
  Head.insert(Head.end(), Tail.begin(), Tail.end());
  return Head;
}

// These hold "ftyp" and the brand without the four bytes that come before them in a real file.
// Cases put their own first four bytes in front, which shows that those bytes play no part unless
// they match an earlier type.
const TBytes kFtypHeic{0x66, 0x74, 0x79, 0x70, 0x68, 0x65, 0x69, 0x63};
const TBytes kFtypIsom{0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F, 0x6D};

// Every signature of the table once, and the cases where order or length decide.
std::vector<TDetectCase> DetectCases() {
  using T = TFileType;
  std::vector<TDetectCase> cases = {
      {"empty", {}, T::Text},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, T::Text},
      {"one byte of BMP, a letter", {0x42}, T::Text},
      {"BMP, two bytes", {0x42, 0x4D}, T::BMP},
      {"PNG", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, T::PNG},
      {"PNG cut short", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, T::Unknown},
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
       T::Unknown},
      {"MP4 brand cut short", {0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F}, T::Unknown},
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
  // A tar archive's header holds "ustar" at byte 257, in its POSIX and its GNU form.
  for (const auto& [name, magic] :
       {std::pair{"tar POSIX at byte 257", TBytes{'u', 's', 't', 'a', 'r', 0, '0', '0'}},
        std::pair{"tar GNU at byte 257", TBytes{'u', 's', 't', 'a', 'r', ' ', ' ', 0}}}) {
    TBytes tar(512, 0);
    std::copy(magic.begin(), magic.end(), tar.begin() + 257);
    cases.push_back({name, tar, T::TAR, T::Text});
    // Found by the table at byte 0, the file keeps that answer whatever lies at 257.
    std::copy_n("%PDF-", 5, tar.begin());
    cases.push_back({"PDF with ustar at 257", tar, T::PDF});
    std::copy_n("LZIP", 4, tar.begin());
    cases.push_back({"LZIP with ustar at 257", tar, T::LZIP});
    tar[0] = 0x3F, tar[1] = 0x5F, tar[2] = 0x03, tar[3] = 0x00;
    cases.push_back({"HLP with ustar at 257", tar, T::HLP});
  }
  TBytes tarCut(264, 0);
  std::copy_n("ustar\0"
              "0",
              7, tarCut.begin() + 257);
  cases.push_back({"tar magic cut by the end", tarCut, T::Unknown});
  // Signatures compare from their own byte only: a PNG signature at byte 16 is no PNG.
  cases.push_back({"signature past its byte",
                   Cat(TBytes(16, 'x'), {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), T::Unknown});
  // Nothing matched: text by content, or Unknown.
  cases.push_back({"random binary", {0x8F, 0x03, 0xA7, 0x00, 0x5C, 0xE1, 0x10, 0x9B}, T::Unknown});
  cases.push_back(
      {"UTF-8 text", TBytes{0xD1, 0x84, 0xD0, 0xB0, 0xD0, 0xB9, 0xD0, 0xBB, '\r', '\n'}, T::Text});
  cases.push_back({"UTF-16 with its mark", {0xFF, 0xFE, 'h', 0, 'i', 0}, T::Text});
  return cases;
}

// Whether unmatched leading bytes are text: byte-order marks, valid UTF-8, and the control bytes text has.
TEST(LooksLikeText, AcceptsMarkedOrValidUtf8WithTextControlsOnly) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    bool MoreFollows;
    bool Text;
  } cases[] = {
      {"empty", {}, false, true},
      {"ASCII with tab, line breaks, form feed, escape",
       {'a', '\t', 'b', '\r', '\n', '\f', 0x1B, '[', 'm'},
       false,
       true},
      {"NUL", {'a', 0, 'b'}, false, false},
      {"bell", {'a', 0x07}, false, false},
      {"vertical tab", {'a', 0x0B}, false, false},
      {"delete", {'a', 0x7F}, false, false},
      {"two-, three- and four-byte characters",
       {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x93, 0x84},
       false,
       true},
      {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'a'}, false, true},
      {"UTF-16 LE mark", {0xFF, 0xFE, 'a', 0}, false, true},
      {"UTF-16 BE mark", {0xFE, 0xFF, 0, 'a'}, false, true},
      {"UTF-32 LE mark", {0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}, false, true},
      {"UTF-32 BE mark", {0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}, false, true},
      {"UTF-16 without a mark", {'a', 0, 'b', 0}, false, false},
      {"lone continuation byte", {'a', 0x80}, false, false},
      {"overlong slash", {0xC0, 0xAF}, false, false},
      {"overlong three-byte", {0xE0, 0x80, 0xAF}, false, false},
      {"surrogate", {0xED, 0xA0, 0x80}, false, false},
      {"past U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false, false},
      {"lead byte F5", {0xF5, 0x80, 0x80, 0x80}, false, false},
      {"bad second byte", {0xE2, 0x28, 0xA1}, false, false},
      {"character cut where the block ends", {'a', 0xE2, 0x82}, true, true},
      {"character cut where the file ends", {'a', 0xE2, 0x82}, false, false},
      {"invalid byte before the cut", {'a', 0xE2, 0x28}, true, false},
      {"two-byte character cut, more follows", {0xC3}, true, true},
      {"two-byte character cut, file ends", {0xC3}, false, false},
      {"four-byte character cut after one byte", {'a', 0xF0}, true, true},
      {"four-byte character cut after three bytes", {'a', 0xF0, 0x9F, 0x93}, true, true},
      {"four-byte character cut after three bytes, file ends", {'a', 0xF0, 0x9F, 0x93}, false, false},
      {"overlong second byte before the cut", {'a', 0xF0, 0x80}, true, false},
      {"control byte before a cut", {0x01, 0xC3}, true, false},
      {"delete before a cut", {0x7F, 0xC3}, true, false},
      {"lone 0xFF", {'a', 0xFF}, true, false},
      {"half a UTF-8 mark, more follows", {0xEF, 0xBB}, true, true},
      {"half a UTF-8 mark, file ends", {0xEF, 0xBB}, false, false},
      {"UTF-8 mark then control bytes", {0xEF, 0xBB, 0xBF, 0x00, 0x01}, false, true},
      {"UTF-16 LE mark alone", {0xFF, 0xFE}, false, true},
      {"escape and form feed only", {0x1B, '\f'}, false, true},
      {"unit separator", {'a', 0x1F}, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LooksLikeText(c.Bytes, c.MoreFollows), c.Text) << c.Name;
}

// A character cut by the end of the leading block is text when the file goes on past the block, and not
// when the file ends there: the answer needs the file's length, whichever way the file is read.
TEST(DetectFileType, TellsACharacterCutByTheBlockFromOneCutByTheFileEnd) {
  TScratch scratch;
  TBytes block(LeadingBlockSize, 'a');
  block[LeadingBlockSize - 2] = 0xE2; // the first two bytes of the euro sign
  block[LeadingBlockSize - 1] = 0x82;
  struct TCase {
    const char* Name;
    TBytes Bytes;
    TFileType Expected;
  } cases[] = {
      {"the file goes on", Cat(block, {0xAC, '\n'}), TFileType::Text},
      {"the file ends with the block", block, TFileType::Unknown},
      {"the file ends inside the character, before the block does", TBytes(block.begin() + 1, block.end()),
       TFileType::Unknown},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DetectBytes(c.Bytes).Family, c.Expected);
    EXPECT_EQ(DetectHead(c.Bytes, c.Bytes.size(), {}).Family, c.Expected);
    const auto path = scratch.Write("cut" + std::to_string(n++), c.Bytes);
    // The table's answer is Text either way.
    EXPECT_EQ(DetectFileType(path), TFileType::Text);
    EXPECT_EQ(DetectFileType(path, TPathKind::ListedAsFile), TFileType::Text);
  }
}

TEST(DetectFileType, AnswersEverySignatureFromBytesAndFromFiles) {
  TScratch scratch;
  int n = 0;
  for (const auto& c : DetectCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DetectBytes(c.Bytes).Family, c.Expected);
    EXPECT_EQ(DetectFileTypeOfBytes(c.Bytes.data(), c.Bytes.size()), DesignOf(c));
    const auto path = scratch.Write("case" + std::to_string(n++) + ".dat", c.Bytes);
    EXPECT_EQ(DetectFileType(path), DesignOf(c));
    EXPECT_EQ(DetectFileType(Wide(path)), DesignOf(c));
  }
}

TEST(DetectFileType, BytesBeyondTheLeadingBlockNeverChangeTheAnswer) {
  TScratch scratch;
  int n = 0;
  for (const auto& c : DetectCases()) {
    // A sample longer than the block can't be padded to its size; resizing would cut it instead.
    if (c.Bytes.size() > LeadingBlockSize) continue;
    TBytes head = c.Bytes;
    // Spaces are valid text and part of no signature being completed here, so padding keeps the
    // sample's character while pushing the tail just outside the block.
    head.resize(LeadingBlockSize, 0x20);
    // Worked out anew from the padded bytes and not taken from the case, because the claim under
    // test is only that the tail makes no difference.
    const auto expected = DetectFileTypeOfBytes(head.data(), head.size());
    // The tails would matter if they were read: two begin like a PNG and an executable, and 5000
    // bytes of 0xFF would make any text invalid.
    for (const TBytes& tail : {TBytes{0x89, 0x50, 0x4E, 0x47}, TBytes(5000, 0xFF), TBytes{0x4D, 0x5A}}) {
      SCOPED_TRACE(c.Name);
      const auto path = scratch.Write("tail" + std::to_string(n++), Cat(head, tail));
      EXPECT_EQ(DetectFileType(path), expected);
      const auto whole = Cat(head, tail);
      EXPECT_EQ(DetectFileTypeOfBytes(whole.data(), whole.size()), expected);
    }
  }
}

// ISO 9660 keeps "CD001" in its volume descriptors, 32 KiB and more into the image; those bytes are read
// only when nothing in the leading block matched, and only from a file long enough to hold them.
TEST(DetectFileType, FindsIso9660DescriptorsDeepInTheFile) {
  TScratch scratch;
  const TBytes cd001{'C', 'D', '0', '0', '1'};
  struct TCase {
    const char* Name;
    TBytes Head;
    std::size_t At;
    std::size_t Size;
    TFileType Expected;
  } cases[] = {
      {"first descriptor", TBytes(16, 0), 32769, 40000, TFileType::ISO},
      {"second descriptor", TBytes(16, 0), 34817, 40000, TFileType::ISO},
      {"third descriptor", TBytes(16, 0), 36865, 36870, TFileType::ISO},
      {"one byte short", TBytes(16, 0), 32769, 32773, TFileType::Unknown},
      {"between descriptors", TBytes(16, 0), 33000, 40000, TFileType::Unknown},
      {"a match in the block wins", {'%', 'P', 'D', 'F', '-'}, 32769, 40000, TFileType::PDF},
      {"text with CD001 deep in it", TBytes(16, 'a'), 32769, 40000, TFileType::ISO},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes bytes(c.Size, c.Head[0] == 'a' ? 'a' : 0);
    std::copy(c.Head.begin(), c.Head.end(), bytes.begin());
    std::copy_n(cd001.begin(), std::min(cd001.size(), c.Size - c.At),
                bytes.begin() + static_cast<std::ptrdiff_t>(c.At));
    EXPECT_EQ(DetectBytes(bytes).Family, c.Expected);
    // The table itself looks at the leading bytes alone.
    EXPECT_EQ(DetectFileType(scratch.Write("iso" + std::to_string(n++), bytes)), DesignOf(c.Expected));
  }
}

// A file a folder's listing named regular is read without asking its kind first: the answers are the same.
TEST(DetectFileType, AnswersTheSameForAListedFile) {
  TScratch scratch;
  int n = 0;
  for (auto c : DetectCases()) {
    SCOPED_TRACE(c.Name);
    const auto path = scratch.Write("listed" + std::to_string(n++), c.Bytes);
    EXPECT_EQ(DetectFileType(path, TPathKind::ListedAsFile), DesignOf(c));
    c.Bytes.resize(40000, c.Bytes.empty() ? 0 : c.Bytes.back());
    std::copy_n("CD001", 5, c.Bytes.begin() + 34817);
    const auto expected = DesignOf(c);
    const auto longer = scratch.Write("listed" + std::to_string(n++), c.Bytes);
    EXPECT_EQ(DetectFileType(longer, TPathKind::ListedAsFile), expected);
    EXPECT_EQ(DetectFileType(longer), expected);
  }
  EXPECT_THROW(DetectFileType(scratch.Root() / "gone", TPathKind::ListedAsFile), EFileNotFound);
#ifndef _WIN32
  // Named a file by a listing that is out of date: still refused by what it is.
  const auto fifo = scratch.Root() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(DetectFileType(fifo, TPathKind::ListedAsFile), ENotRegularFile);
  EXPECT_THROW(DetectFileType(scratch.Root(), TPathKind::ListedAsFile), ENotRegularFile);
  EXPECT_THROW(DetectFileType("/dev/null", TPathKind::ListedAsFile), ENotRegularFile);
  EXPECT_THROW(DetectFileType("/dev/zero", TPathKind::ListedAsFile), ENotRegularFile);
#endif
}

// A folder held open for the test, as the walk holds one.
class TOpenFolder {
public:
  explicit TOpenFolder(const std::filesystem::path& Path) {
#ifdef _WIN32
    FHandle = reinterpret_cast<std::intptr_t>(
        ::CreateFileW(Path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_NE(reinterpret_cast<HANDLE>(FHandle), INVALID_HANDLE_VALUE);
#else
    FHandle = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(FHandle, 0);
#endif
  }
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;
  ~TOpenFolder() {
#ifdef _WIN32
    ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
#else
    ::close(static_cast<int>(FHandle));
#endif
  }
  std::intptr_t Get() const {
    return FHandle;
  }

private:
  // Wide enough for a Windows handle and for a POSIX descriptor; -1 is the invalid value of both.
  std::intptr_t FHandle = -1;
};

// A file opened from its open folder reads as the same file opened by its path; failures name the whole
// path, and a folder or a missing entry is refused as by path.
TEST(FileReader, OpensAnEntryOfAnOpenFolder) {
  TScratch scratch;
  TBytes bytes(2000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  const auto path = scratch.Write("data.bin", bytes);
  std::filesystem::create_directory(scratch.Root() / "sub");
  const TOpenFolder folder(scratch.Root());
  for (const auto kind : {TPathKind::ListedAsFile, TPathKind::Unchecked}) {
    TFileReader reader(folder.Get(), path.filename().native(), path, kind);
    TBytes got(3000);
    ASSERT_EQ(reader.ReadAt(100, got), 1900u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1900, bytes.begin() + 100));
    EXPECT_EQ(reader.Size(), 2000u);
    EXPECT_EQ(reader.ShownName(), Wide(path));
  }
  const auto gone = scratch.Root() / "gone";
  try {
    TFileReader reader(folder.Get(), gone.filename().native(), gone, TPathKind::ListedAsFile);
    ADD_FAILURE() << "a missing entry was opened";
  } catch (const EFileNotFound& e) {
    EXPECT_EQ(e.FileName(), Wide(gone));
  }
  const auto sub = scratch.Root() / "sub";
  EXPECT_THROW(
      {
        TFileReader reader(folder.Get(), sub.filename().native(), sub, TPathKind::Unchecked);
        (void)reader.Size();
      },
      ENotRegularFile);
  EXPECT_THROW(
      {
        TFileReader reader(folder.Get(), sub.filename().native(), sub, TPathKind::ListedAsFile);
        TBytes got(16);
        (void)reader.ReadAt(0, got);
      },
      ENotRegularFile);
  // Only a name of the folder: never a path that leads elsewhere.
  EXPECT_THROW(TFileReader(folder.Get(), (std::filesystem::path("sub") / "x").native(), sub / "x",
                           TPathKind::Unchecked),
               EInvalidPath);
}

#ifdef __linux__
// Files of the system report a size that says nothing of what they give (/proc: 0, /sys: a page): each
// gets one answer from what it gives, whether named or met in a listing.
TEST(DetectFileType, AnswersAPseudoFileByWhatItGivesWhateverTheRoute) {
  struct TCase {
    const char* Path;
    TFileType Expected;
  } cases[] = {
      {"/proc/self/cmdline", TFileType::Unknown}, // NUL-separated arguments, reported as 0 bytes long
      {"/proc/self/status", TFileType::Text},     // more than the leading block
      {"/sys/devices/system/cpu/online", TFileType::Text}, // "0-1\n", reported as 4096 bytes
      {"/sys/kernel/mm/transparent_hugepage/enabled", TFileType::Text},
  };
  for (const auto& c : cases) {
    if (!std::filesystem::exists(c.Path)) continue;
    SCOPED_TRACE(c.Path);
    // The table names none of them; whether they are text is the catalogue's answer.
    EXPECT_EQ(DetectFileType(std::filesystem::path(c.Path)), TFileType::Text);
    const auto expected = c.Expected == TFileType::Text ? L"txt" : L"Unknown";
    EXPECT_EQ(IdentifyFile(std::filesystem::path(c.Path)).Format->ShortName, expected);
    EXPECT_EQ(IdentifyFile(std::filesystem::path(c.Path), TPathKind::ListedAsFile).Format->ShortName,
              expected);
  }
}
#endif

TEST(GetFileHexBytes, ReturnsAsManyPairsAsTheLimitAllowsOrTheWholeFile) {
  TScratch scratch;
  TBytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  const auto path = scratch.Write("data.bin", bytes);

  // Byte 15 is 15 * 7 = 105, or 0x69, which is the last of the sixteen pairs.
  const auto first = GetFileHexBytes(path, 16);
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first[0], L"00");
  EXPECT_EQ(first[1], L"07");
  EXPECT_EQ(first[15], L"69");
  // A limit of 0 means no bytes at all; the whole file is asked for with -1.
  EXPECT_EQ(GetFileHexBytes(path, 0).size(), 0u);
  // A limit beyond the end is no error: the result is as long as the file.
  EXPECT_EQ(GetFileHexBytes(path, 5000).size(), 1000u);
  const auto whole = GetFileHexBytes(Wide(path), -1);
  ASSERT_EQ(whole.size(), 1000u);
  // 999 * 7 = 6993, and its low byte is 6993 - 27 * 256 = 81, or 0x51. The cast makes the same
  // reduction as the loop that filled the file.
  EXPECT_EQ(whole[999], UIntToHex(static_cast<std::uint8_t>(999 * 7)));
  EXPECT_EQ(ReadFileBytes(path, -1), bytes);
  EXPECT_EQ(GetFileHexBytes(scratch.Write("empty", {}), -1).size(), 0u);
  // Among negative limits -1 has a meaning of its own; -2 is refused instead of being treated like
  // it.
  EXPECT_THROW(GetFileHexBytes(path, -2), plat::EInvalidOperation);
}

// A file far larger than memory: reading it whole would fail or take minutes, the leading bytes do not.
TEST(DetectFileType, ReadsOnlyTheLeadingBytesOfAHugeSparseFile) {
  TScratch scratch;
  const auto path = scratch.Write("huge.iso", {0x43, 0x44, 0x30, 0x30, 0x31});
  std::error_code error;
  // 64 GiB, of which only the first five bytes are written; the rest is a hole where the file
  // system supports one. The constant is 64 bits wide because 64 << 30 doesn't fit in a 32-bit
  // int.
  std::filesystem::resize_file(path, std::uint64_t{64} << 30, error);
  // A file system without holes, or with a lower size limit, can refuse this length, which says
  // nothing about the detector.
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  EXPECT_EQ(DetectFileType(path), TFileType::ISO);
  EXPECT_EQ(GetFileHexBytes(path, 16).size(), 16u);
  EXPECT_EQ(ReadFileBytes(path, 3), (TBytes{0x43, 0x44, 0x30}));
}

// Expects detection to fail with TError, carrying this message and the full path. The handler for
// TError comes first because the general one below would otherwise take the expected failure too;
// there it catches failures of another kind and reports them with their text.
template <class TError> void ExpectFailure(const std::filesystem::path& Path, const wchar_t* Message) {
  try {
    // Reaching the next line means that an answer was given, which is reported as a failure of the
    // test.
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
  ExpectFailure<EFileNotFound>(scratch.Root() / "missing.png", L"The file does not exist");
  // Here the parent folder is missing as well, and the failure says so instead of blaming the
  // file, as the case above does.
  ExpectFailure<EDirectoryNotFound>(scratch.Root() / "no such folder" / "a.png",
                                    L"The folder does not exist");
  ExpectFailure<ENotRegularFile>(scratch.Root(), L"The path is a folder, not a file");
  // Every open failure is also the platform's open error, and never an answer.
  EXPECT_THROW(DetectFileType(scratch.Root() / "missing"), plat::EFOpenError);
  // The wide-string entrance refuses an empty path with the same kind of failure, and a null
  // pointer counts as an empty path.
  EXPECT_THROW(DetectFileType(L""), EInvalidPath);
  EXPECT_THROW(DetectFileType(static_cast<const wchar_t*>(nullptr)), EInvalidPath);
}

TEST(DetectFileType, AcceptsPathsInAnyScript) {
  TScratch scratch;
  for (const auto* name :
       {u8"файл.bin", u8"图像 文件.bin", u8"ファイル📄🎉.bin", u8"ملف.bin", u8"spaces and .dots..bin"}) {
    // Built from UTF-8 text of type char8_t, which the path converts to the platform's own form; a
    // plain char string would be read in the local code page on Windows.
    const auto path = scratch.Write(std::filesystem::path(std::u8string(name)),
                                    {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    EXPECT_EQ(DetectFileType(path), TFileType::PNG) << plat::WideToUtf8(Wide(path));
    // The wide form has to lead back to the same file, including names with characters that take
    // two units in UTF-16.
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
          if (DetectFileType(paths[i]) != DesignOf(cases[i])) ++wrong[static_cast<std::size_t>(t)];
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
  ExpectFailure<ENotRegularFile>(fifo, L"The path is a pipe, not a file");
  ExpectFailure<ENotRegularFile>("/dev/null", L"The path is a device, not a file");
  ExpectFailure<ENotRegularFile>("/dev/zero", L"The path is a device, not a file");
}

TEST(DetectFileTypePosix, CallsASocketNotARegularFile) {
  TScratch scratch;
  const auto path = scratch.Root() / "socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Cleared to zero, which also supplies the terminating zero after the path copied in below.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, to leave room for that terminating zero. The field is only about a hundred
  // bytes long, so a deeply nested temporary folder stops the test here instead of overrunning it.
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  // Binding is what creates the entry in the folder; the socket never needs to listen for the path
  // to exist.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ExpectFailure<ENotRegularFile>(path, L"The path is not a regular file");
  ::close(fd);
}

// Only an empty path is empty: on Linux a file may be called " " or "\r".
TEST(DetectFileTypePosix, TakesBlankNamesAsNames) {
  TScratch scratch;
  scratch.Write(" ", {0x42, 0x4D});
  scratch.Write("\r", {'%', 'P', 'D', 'F', '-'});
  // The names must be passed bare, without a folder in front, to show that a blank path isn't
  // trimmed to nothing. That requires changing the working folder, which belongs to the whole
  // process, so it is put back at the end.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch.Root());
  EXPECT_EQ(DetectFileType(std::filesystem::path(" ")), TFileType::BMP);
  EXPECT_EQ(DetectFileType(std::filesystem::path("\r")), TFileType::PDF);
  EXPECT_EQ(DetectFileType(plat::String(L" ")), TFileType::BMP);
  // No file with this name was written, so the failure must be "not found" and not "empty".
  ExpectFailure<EFileNotFound>("\t", L"The file does not exist");
  std::filesystem::current_path(previous);
}

TEST(DetectFileTypePosix, ReportsInvalidTooLongAndUnreadablePaths) {
  TScratch scratch;
  // The length is given explicitly; without it the string would end at the zero byte and become
  // the valid name "a".
  ExpectFailure<EInvalidPath>(std::filesystem::path(std::string("a\0b", 3)),
                              L"The path contains characters that are not allowed");
  // 5000 characters exceed both the limit for one name and the limit for a whole path on Linux.
  ExpectFailure<EPathTooLong>(scratch.Root() / std::string(5000, 'x'), L"The path is too long");
  const auto file = scratch.Write("plain", {0x42, 0x4D});
  // The parent exists but is a plain file, which the system reports as "not a directory"; this is
  // shown as a missing folder.
  ExpectFailure<EDirectoryNotFound>(file / "inside", L"The folder does not exist");
  // The superuser can read a file whatever its permission bits say, so the check is meaningful
  // only for other users.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    ExpectFailure<EAccessDenied>(file, L"Access is denied");
  }
}

// Linux paths are bytes; a name that is not UTF-8 must still reach the file unchanged.
TEST(DetectFileTypePosix, KeepsNonUtf8NamesIntact) {
  TScratch scratch;
  // 0xFF and 0xFE never occur in UTF-8, so any conversion of the name to text and back that
  // replaced them would look for a different file.
  const auto path =
      scratch.Write(std::filesystem::path(std::string("\xff\xfe-latin1-\xe9.bin")), {0x1F, 0x8B});
  EXPECT_EQ(DetectFileType(path), TFileType::GZip);
}
#endif

} // namespace
} // namespace vex
