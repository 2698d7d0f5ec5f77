#include "identify/Vex.Verdict.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace vex {
namespace {

namespace fs = std::filesystem;
using testing::TBytes;

using testing::kGif, testing::kJpeg, testing::kNoise, testing::kPdf, testing::kPng, testing::kText,
    testing::kZip;

TBytes Sample(std::wstring_view ShortName) {
  for (const auto* format : Catalogue())
    if (format->ShortName == ShortName) return FormatSample(*format);
  ADD_FAILURE() << "no row " << plat::WideToUtf8(std::wstring(ShortName));
  return {};
}

TBytes Text(std::string_view Words) {
  return TBytes(Words.begin(), Words.end());
}

// An ID3v2 tag of Size bytes of frames, then Stream.
TBytes AfterId3(std::size_t Size, const TBytes& Stream) {
  TBytes bytes = {'I',
                  'D',
                  '3',
                  4,
                  0,
                  0,
                  0,
                  0,
                  static_cast<std::uint8_t>(Size >> 7),
                  static_cast<std::uint8_t>(Size & 0x7F)};
  bytes.resize(10 + Size, 0);
  bytes.insert(bytes.end(), Stream.begin(), Stream.end());
  return bytes;
}

// A name is wrong only where its extension claims formats and the content rules out every one; the fix
// gives the narrowest format the content proves, in the case of the old extension.
TEST(Verdict, ANameIsWrongOnlyWhereTheContentContradictsEveryClaim) {
  using V = TNameVerdict;
  const TBytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x3F, 0xFC, 0xFF,
                       0xF1, 0x50, 0x80, 0x01, 0x3F, 0xFC, 0xFF, 0xF1};
  struct TCase {
    const char* Name;
    TBytes Content;
    V Verdict;
    const char* Target; // the new file name, or "" for none
  };
  const TCase cases[] = {
      // The content contradicts the name, or the name has none.
      {"photo.png", kJpeg, V::Contradicted, "photo.jpg"},
      {"image.gif", kPng, V::Contradicted, "image.png"},
      {"scan.tar.png", kPdf, V::Contradicted, "scan.tar.pdf"},
      {"PHOTO.PNG", kJpeg, V::Contradicted, "PHOTO.JPG"}, // the new extension in the old one's case
      {"Photo.Png", kJpeg, V::Contradicted, "Photo.jpg"},
      {".png", kGif, V::Contradicted, ".gif"}, // a name that is all extension, as the window reads it
      {"report.xlsx", Sample(L"docx"), V::Contradicted, "report.docx"}, // a sibling the entries rule out
      {"photo", kJpeg, V::NoExtension, "photo.jpg"},
      {"photo.", kJpeg, V::NoExtension, "photo.jpg"},
      // Text under a binary name gets its text kind's extension; a binary file under a text name, its own.
      {"notes.png", kText, V::Contradicted, "notes.txt"},
      {"report.pdf", Text("<!DOCTYPE html>\n<html><body>Not found</body></html>\n"), V::Contradicted,
       "report.html"},
      {"setup.exe", Text("<html><head><title>404</title></head></html>\n"), V::Contradicted, "setup.html"},
      {"readme.txt", kPng, V::Contradicted, "readme.png"},
      // The name fits: the format itself, a narrower one of its family, the wider one.
      {"photo.JPG", kJpeg, V::Fits, ""},
      {"photo.jpeg", kJpeg, V::Fits, ""},
      {"report.docx", kZip, V::Fits, ""},
      {"book.zip", Sample(L"epub"), V::Fits, ""},
      {"macro.docm", Sample(L"docx"), V::Fits, ""},
      {"template.dotm", Sample(L"docx"), V::Fits, ""},
      {"sheet.xltm", Sample(L"xlsx"), V::Fits, ""},
      {"deck.potm", Sample(L"pptx"), V::Fits, ""},
      {"show.ppsm", Sample(L"pptx"), V::Fits, ""},
      {"show.ppsx", Sample(L"pptx"), V::Fits, ""},
      {"letter.ott", Sample(L"odt"), V::Fits, ""},
      {"pointer.cur", Sample(L"ico"), V::Fits,
       ""}, // an icon's header under a cursor's name, as tools write it
      {"slides.key", kZip, V::Fits, ""},
      {"model.3mf", kZip, V::Fits, ""},
      {"drawing.vsdx", kZip, V::Fits, ""},
      {"weights.pth", kZip, V::Fits, ""},
      {"secret.xls", Sample(L"cfb"), V::Fits, ""}, // a password-protected workbook is a bare compound file
      {"library.exe", Sample(L"dll"), V::Fits, ""},
      {"song.aac", AfterId3(20, adts), V::Fits, ""},
      {"song.flac", AfterId3(20, Sample(L"flac")), V::Fits, ""},
      {"track.mp1", Sample(L"mp3"), V::Fits, ""},
      {"notes.txt", kText, V::Fits, ""},
      {"data.txt", Text("{\"a\": 1}\n"), V::Fits, ""}, // a kind of text never contradicts a text name
      {"CONFIG.SYS", Text("DEVICE=HIMEM.SYS\r\n"), V::Fits, ""},
      {"model.obj", Text("v 0 0 0\nv 1 0 0\n"), V::Fits, ""},
      {"app.ts", Text("export const a = 1;\n"), V::Fits, ""},
      // The name claims nothing, or the content proves nothing: no verdict.
      {"photo.png.part", kJpeg, V::ClaimsNothing, ""},
      {"photo.crdownload", kJpeg, V::ClaimsNothing, ""},
      {"photo.jpg.bak", kPng, V::Fits, ""}, // the registry lists .bak: its claims only ever make a name fit
      {"photo.png~", kJpeg, V::ClaimsNothing, ""},
      {"notes.debug", kText, V::ClaimsNothing, ""},
      {".profile", kGif, V::ClaimsNothing, ""},
      {"noise.png", kNoise, V::ClaimsNothing, ""},
      {"README", kText, V::ClaimsNothing, ""},
      {"placeholder.png", {}, V::ClaimsNothing, ""}, // an empty file proves nothing
      {"libc.so", Text("/* GNU ld script */\nGROUP ( libc.so.6 )\n"), V::NamedByName, ""}, // a linker script
      {"libm.a", Text("/* GNU ld script */\nGROUP ( libm.so.6 )\n"), V::NamedByName, ""},
      {"tutor.ko", Text("Korean text\n"), V::NamedByName, ""},
      {"deps.dot", Text("digraph { a -> b }\n"), V::Fits, ""},
      {"raw.dng", Sample(L"tiff"), V::Fits, ""}, // the registry's DNG, a narrower format of TIFF
      // Programs others find by name are never renamed, with or without an extension.
      {"libz.so.1", Sample(L"so"), V::NamedByName, ""},
      {"python3.11", Sample(L"pie"), V::NamedByName, ""},
      {"ls", Sample(L"elf"), V::NamedByName, ""},
      {"tool.macho", Sample(L"macho"), V::NamedByName, ""},
      {"libfoo.dylib.png", Sample(L"macho"), V::NamedByName, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = fs::path("some") / "folder" / c.Name;
    const auto fix = ExtensionFixOf(path, IdentifyBytes(c.Content));
    EXPECT_EQ(static_cast<int>(fix.Verdict), static_cast<int>(c.Verdict));
    EXPECT_EQ(fix.Needed, *c.Target != '\0');
    if (fix.Needed) {
      EXPECT_EQ(fix.Target, fs::path("some") / "folder" / c.Target);
    }
  }
}

TEST(Verdict, AnExtensionClaimsEveryFormatThatListsIt) {
  const auto names = [](std::wstring_view Extension) {
    std::wstring all;
    for (const auto* format : ClaimedFormats(Extension))
      all += std::wstring(format->ShortName) + L" ";
    return all;
  };
  // The catalogue's rows first, then the registry's own formats.
  EXPECT_EQ(names(L"PNG"), L"png apng ");
  EXPECT_EQ(names(L"docm"), L"docx docm ");
  EXPECT_EQ(names(L"sys"), L"txt dll exe ");
  EXPECT_EQ(names(L"part"), L"");
  EXPECT_EQ(names(L"11"), L"");
  EXPECT_EQ(names(L""), L"");
}

TEST(Verdict, TheContentIsNamedAsTheSentenceSaysIt) {
  EXPECT_EQ(ContentPhrase(IdentifyBytes(kJpeg)), L"JPEG");
  EXPECT_EQ(ContentPhrase(IdentifyBytes(kText)), L"text");
  EXPECT_EQ(ContentPhrase(IdentifyBytes(Text("<!DOCTYPE html>\n<html></html>\n"))), L"an HTML document");
}

} // namespace
} // namespace vex
