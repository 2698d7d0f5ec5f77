#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.CatalogueSamples.h"
#include "identify/Vex.Containers.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

namespace vex {
namespace {

using testing::TBytes;
using testing::TScratch;

std::string Name(const TFormat& Format) {
  return plat::WideToUtf8(std::wstring(Format.ShortName));
}

// A missing row fails the test but still returns null, and the callers here dereference the result
// at once. A row that is renamed must therefore be renamed in these tests too.
const TFormat* Row(std::wstring_view ShortName) {
  for (const auto* format : Catalogue())
    if (format->ShortName == ShortName) return format;
  ADD_FAILURE() << "no row " << plat::WideToUtf8(std::wstring(ShortName));
  return nullptr;
}

TBytes Cat(TBytes Head, const TBytes& Tail) {
  Head.insert(Head.end(), Tail.begin(), Tail.end());
  return Head;
}

TBytes Bytes(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}

// Every row recognises its own sample, from memory and from a file, and no earlier row takes it: the answer
// is the row itself. The signature table's answer is kept as it is.
TEST(Catalogue, EveryRowRecognisesItsSample) {
  TScratch scratch;
  std::set<std::wstring_view> names;
  for (const auto* format : Catalogue()) {
    SCOPED_TRACE(Name(*format));
    // The views can outlive the loop step because rows are constant data of the program. The
    // insertion reports false when the name is already in the set.
    EXPECT_TRUE(names.insert(format->ShortName).second) << "two rows of one name";
    if (format->ShortName != L"Unknown") {
      for (const auto c : format->ShortName)
        EXPECT_FALSE(c >= L'A' && c <= L'Z') << "short names are lower case";
    }
    EXPECT_NE(format->MimeType.find(L'/'), std::wstring_view::npos);
    for (const auto extension : format->Extensions) {
      EXPECT_FALSE(extension.empty());
      for (const auto c : extension)
        EXPECT_FALSE(c >= L'A' && c <= L'Z') << "extensions are lower case";
    }
    const auto sample = FormatSample(*format);
    // A fatal check, like the null check below: the remaining comparisons mean nothing without a
    // sample and a row.
    ASSERT_FALSE(sample.empty());
    const auto identity = IdentifyBytes(sample);
    ASSERT_NE(identity.Format, nullptr);
    EXPECT_EQ(Name(*identity.Format), Name(*format));
    EXPECT_EQ(identity.FileType, DetectFileTypeOfBytes(sample.data(), sample.size()));
    // Unknown is the answer when nothing matched, so it alone may come without evidence. The Text
    // row is held to having some.
    if (format->ShortName != L"Unknown") {
      EXPECT_FALSE(identity.Evidence.Empty());
    }
    const auto path = scratch.Write("sample", sample);
    const auto fromFile = IdentifyFile(path);
    EXPECT_EQ(fromFile.Format, identity.Format);
    EXPECT_EQ(fromFile.FileType, DetectFileType(path));
    EXPECT_EQ(fromFile.Evidence.Bytes, identity.Evidence.Bytes);
    EXPECT_EQ(fromFile.Evidence.Rule, identity.Evidence.Rule);
    EXPECT_EQ(fromFile.Detail, identity.Detail);
  }
}

TEST(Catalogue, TheSignatureTablesTypesKeepTheirNames) {
  for (int i = 0; i < FileTypeCount; ++i) {
    const auto type = static_cast<TFileType>(i);
    const auto& format = FormatOfFileType(type);
    EXPECT_EQ(format.ShortName, FileTypeToString(type));
    EXPECT_EQ(format.Description, FileTypeToDescription(type));
  }
  // 200 stands for a value outside the enumeration. Comparing addresses shows that the fallback is
  // the Unknown row itself and not a copy with equal names.
  EXPECT_EQ(&FormatOfFileType(static_cast<TFileType>(200)), &FormatOfFileType(TFileType::Unknown));
}

// Inside a family only content that proves more refines the table's answer; otherwise the answer is the
// table's own row, with the signature as its evidence.
TEST(Catalogue, RefinesOnlyWhereTheContentProvesIt) {
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  struct TCase {
    std::string Head;
    TFileType Type;
    std::wstring_view Short;
  };
  // The ftyp head needs its explicit length of 12, because a string built from the bare literal
  // would end at the first zero byte. Its literal is split after \x18 because the f of ftyp is a
  // hex digit and would be read as part of the escape.
  const TCase cases[] = {
      {"PK\x03\x04", TFileType::Zip, L"zip"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", TFileType::MSI, L"msi"},
      {"MZ", TFileType::EXE, L"mz"},
      {"OggS", TFileType::OGG, L"ogg"},
      {std::string("\0\0\0\x18"
                   "ftypisom",
                   12),
       TFileType::MP4, L"mp4"},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < 50; ++round) {
      // Sizes run from 64 bytes in round 0 to 49 * 97 + 64 = 4817 in the last. The minimum of 64
      // matters: the four bytes written at 0x3C below end exactly there.
      TBytes bytes(static_cast<std::size_t>(round * 97 + 64));
      for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
      std::copy(c.Head.begin(), c.Head.end(), bytes.begin());
      if (c.Short == L"mz") std::memset(bytes.data() + 0x3C, 0xFF, 4); // no PE header there
      const auto identity = IdentifyBytes(bytes);
      EXPECT_EQ(identity.FileType, c.Type);
      ASSERT_NE(identity.Format, nullptr);
      EXPECT_EQ(identity.Format->ShortName, c.Short) << Name(*identity.Format) << " round " << round;
    }
  }
  // The trailing words are not part of the signature, so the evidence must stop after eight bytes.
  const auto png = IdentifyBytes(Bytes("\x89PNG\r\n\x1A\n rest"));
  EXPECT_EQ(png.Format, &FormatOfFileType(TFileType::PNG));
  EXPECT_EQ(DescribeEvidence(png.Evidence), L"Matched 89 50 4E 47 0D 0A 1A 0A at byte 0");
  EXPECT_TRUE(png.Certain());
}

TEST(Catalogue, TextAndItsKinds) {
  const auto plain = IdentifyBytes(Bytes("just words\n"));
  EXPECT_EQ(plain.FileType, TFileType::Text);
  EXPECT_EQ(plain.Format, &FormatOfFileType(TFileType::Text));
  EXPECT_FALSE(plain.Certain());
  // Empty input counts as Text, not as Unknown.
  const auto empty = IdentifyBytes({});
  EXPECT_EQ(empty.Format, &FormatOfFileType(TFileType::Text));

  struct TCase {
    std::string_view Text;
    std::wstring_view Short;
  };
  // The script cases cover an env option before the interpreter, a version suffix, a space after
  // the #! and a longer word that merely starts with an interpreter's name: pythonista must give
  // the general script row, not py. The html case puts a byte order mark, white space and upper
  // case in the way.
  const TCase cases[] = {
      {"#!/usr/bin/env -S python3.11 -u\n", L"py"},
      {"#! /bin/bash\n", L"sh"},
      {"#!/usr/bin/pythonista\n", L"script"},
      {"\xEF\xBB\xBF\n  <!DOCTYPE HTML>", L"html"},
      {"<?php echo 1;", L"php"},
      {"#!/usr/bin/php\n", L"php"},
      {"<?xml version='1.0'?><svg/>", L"svg"},
      {"<?xml version='1.0'?><a/>", L"xml"},
  };
  for (const auto& c : cases) {
    const auto identity = IdentifyBytes(Bytes(c.Text));
    ASSERT_NE(identity.Format, nullptr);
    EXPECT_EQ(identity.Format->ShortName, c.Short) << c.Text;
    EXPECT_EQ(identity.FileType, TFileType::Text);
    EXPECT_FALSE(identity.Certain()) << c.Text;
  }
  // The length is given because the first byte is zero: without it the view would be empty, and
  // empty input is answered as Text.
  const auto unknown = IdentifyBytes(Bytes(std::string_view("\x00\x01\x02\x03", 4)));
  EXPECT_EQ(unknown.Format, &FormatOfFileType(TFileType::Unknown));
  EXPECT_TRUE(unknown.Evidence.Empty());
  EXPECT_FALSE(unknown.Certain());
  // A format the table leaves unnamed is certain once the catalogue names it.
  EXPECT_TRUE(IdentifyBytes(FormatSample(*Row(L"wav"))).Certain());
}

TBytes Utf16Le(std::string_view Text, bool Mark = true) {
  TBytes bytes = Mark ? TBytes{0xFF, 0xFE} : TBytes{};
  for (const char c : Text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// A signature of two or three bytes, or one under a mask, is no proof against text: every such signature
// is listed here, with a file it must not name. Text (UTF-8, UTF-16 with its mark) keeps its text answer
// whatever the table's line says; a signature whose bytes cannot begin text is tried on random bytes.
TEST(Catalogue, WeakSignaturesNeverOutvoteText) {
  const TBytes random{0x9C, 0x11, 0xE3, 0x07, 0x5A, 0xC8, 0x00, 0x41, 0xF2, 0x6B};
  struct TCase {
    const char* Format; // the weak signature's format
    TBytes Bytes;
    const wchar_t* Expected; // the catalogue's answer
    TFileType Design;        // the table's answer, as the result line shows it
  };
  std::vector<TCase> cases = {
      {"bmp", Bytes("BMW and Audi make cars.\n"), L"txt", TFileType::BMP},
      {"exe", Bytes("MZ is a postcode area.\r\n"), L"txt", TFileType::EXE},
      {"mp3", Bytes("ID3 tags hold a song's title.\n"), L"txt", TFileType::MP3},
      {"gif", Bytes("GIF pictures loop.\n"), L"txt", TFileType::GIF},
      {"flac", Bytes("ID3 then fLaC, in words.\n"), L"txt", TFileType::MP3},
      {"hlp", Bytes("?_ is no word.\n"), L"txt", TFileType::HLP},
      {"pyc", Bytes("ab\r\nprint(1)\r\n"), L"txt", TFileType::Text},
      // A PCX header is checked field by field: a line feed, then bytes that are no header, is not one.
      {"pcx", Cat({0x0A, 0x05, 0x01, 0x08}, random), L"Unknown", TFileType::Text},
      // FF FE 68 00 reads as an MPEG-1 Layer I frame header too: Notepad's UTF-16.
      {"mp3", Utf16Le("hello world\r\n"), L"txt", TFileType::Text},
      {"mp3", Utf16Le("<?xml version=\"1.0\"?>"), L"txt", TFileType::Text},
      // Frame sync then random bytes: the table says mp3, but no second frame follows the first.
      {"mp3", Cat({0xFF, 0xFB, 0x90, 0x64}, random), L"Unknown", TFileType::MP3},
      {"mp3", Cat({0xFF, 0xFA, 0x90, 0x64}, random), L"Unknown", TFileType::Text},
      {"aac", Cat({0xFF, 0xF1, 0x50, 0x80, 0x01, 0x3F, 0xFC}, random), L"Unknown", TFileType::Text},
      {"cpio", Bytes("q\xC7\x87 is a letter\n"), L"txt", TFileType::Text},
      {"ts",
       [] {
         TBytes t(400, 'a');
         t[0] = t[188] = t[376] = 'G';
         return t;
       }(),
       L"txt", TFileType::Text},
  };
  std::set<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " case " + std::to_string(&c - cases.data()));
    covered.insert(c.Format);
    const auto identity = IdentifyBytes(c.Bytes);
    EXPECT_EQ(identity.Format->ShortName, c.Expected);
    EXPECT_EQ(identity.FileType, c.Design);
    EXPECT_EQ(DetectFileTypeOfBytes(c.Bytes.data(), c.Bytes.size()), c.Design);
  }
  // Every weak signature has a case above, or its bytes cannot begin text (no byte-order mark, no valid
  // UTF-8): then only binary files reach it, and the format's own checks (a Zip's, a frame's) decide.
  std::set<std::string> weak;
  for (const auto& w : WeakSignatures()) {
    const auto name = Name(*w.Format);
    weak.insert(name);
    if (covered.contains(name)) continue;
    const bool bomLike = w.Bytes.size() >= 2 && ((w.Bytes[0] == 0xFF && w.Bytes[1] == 0xFE) ||
                                                 (w.Bytes[0] == 0xFE && w.Bytes[1] == 0xFF) ||
                                                 (w.Bytes[0] == 0xEF && w.Bytes[1] == 0xBB));
    EXPECT_TRUE(w.Offset == 0 && !bomLike && !LooksLikeText(w.Bytes, true))
        << name << ": its bytes may begin text, and no case shows it is not taken for text";
  }
  // The list as it stands: a new weak signature is a decision, made here.
  EXPECT_EQ(weak, (std::set<std::string>{"aac", "bmp",  "coff",     "cpio",      "der", "exe",  "flac",
                                         "gif", "gzip", "hlp",      "jpeg",      "jxl", "lzma", "mp3",
                                         "pcx", "pyc",  "terminfo", "terminfo2", "ts",  "z"}));
}

// The window's result line and precise line for the edge cases the detector and the window are known by:
// the result line is the table's answer ("Unknown" for text), the precise line the catalogue's where it
// says more.
TEST(Catalogue, ResultLineAndPreciseAnswerForEachKnownCase) {
  TBytes tar(512, 0);
  std::copy_n("ustar\0"
              "00",
              8, tar.begin() + 257);
  // An ISO media file's first box: its size, "ftyp", the major brand, a minor version, a compatible brand.
  const auto ftyp = [](std::string_view Brand) {
    return Cat(Cat(Bytes(std::string_view("\0\0\0\x14"
                                          "ftyp",
                                          8)),
                   Bytes(Brand)),
               Cat({0, 0, 0, 0}, Bytes(Brand)));
  };
  const struct {
    const char* Name;
    TBytes Bytes;
    const wchar_t *Type, *Description, *Precise;
  } cases[] = {
      {"empty", {}, L"Unknown", L"Unknown", L"Text document (txt)"},
      {"text", Bytes("hello world\r\n"), L"Unknown", L"Unknown", L"Text document (txt)"},
      {"random", {0x8F, 0x03, 0xA7, 0x00, 0x5C, 0xE1, 0x10, 0x9B}, L"Unknown", L"Unknown", L""},
      {"one byte 42", {0x42}, L"Unknown", L"Unknown", L"Text document (txt)"},
      {"42 4D alone", {0x42, 0x4D}, L"bmp", L"Bitmap", L"Text document (txt)"},
      {"49 46 00 01", {0x49, 0x46, 0x00, 0x01}, L"jpeg", L"Joint Photographic Experts Group", L""},
      {"FF D8 FF", {0xFF, 0xD8, 0xFF, 0xE0}, L"jpeg", L"Joint Photographic Experts Group", L""},
      {"HEIC brand", ftyp("heic"), L"heif", L"High Efficiency Image Codec", L"HEIC image (heic)"},
      {"mp41 brand, no MP4 of the table", ftyp("mp41"), L"Unknown", L"Unknown", L"MPEG-4 Video (mp4)"},
      {"isom brand", ftyp("isom"), L"mp4", L"MPEG-4 Video", L""},
      {"ID3 tag", {0x49, 0x44, 0x33, 0x04, 0x00}, L"mp3", L"MPEG Layer-3", L""},
      {"MZ", {0x4D, 0x5A, 0x90, 0x00}, L"exe", L"Executable", L"MS-DOS executable (mz)"},
      {"50 4B 07 08", {0x50, 0x4B, 0x07, 0x08}, L"zip", L"Zipped Archive", L""},
      {"RAR 5", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}, L"rar", L"RAR Archive", L""},
      {"7z", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, L"7z", L"7Zip Archive", L""},
      {"tar at 257 only", tar, L"Unknown", L"Unknown", L"Tarred Archive (tar)"},
      {"Opus in Ogg", FormatSample(*Row(L"opus")), L"ogg", L"OGG", L"Opus audio (opus)"},
      {"WebM in Matroska", FormatSample(*Row(L"webm")), L"mkv", L"Matroska Video Container",
       L"WebM video (webm)"},
      {"MIDI", Bytes("MThd\0\0\0\x06"), L"mid", L"MIDI Sequence", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto identity = IdentifyBytes(c.Bytes);
    EXPECT_EQ(ResultLineName(identity.FileType), c.Type);
    EXPECT_EQ(ResultLineDescription(identity.FileType), c.Description);
    EXPECT_EQ(PreciseAnswer(identity), c.Precise);
  }
}

// Tar's header at byte 257 names a tar archive only where no entry of the table matched: the table's answer
// is Text then, and the catalogue's is tar; a file the table names at byte 0 keeps that name.
TEST(Catalogue, TarAt257OnlyWhereTheTableFoundNothing) {
  const auto withUstar = [](TBytes Head) {
    Head.resize(512, 0);
    std::copy_n("ustar\0"
                "00",
                8, Head.begin() + 257);
    return Head;
  };
  const struct {
    TBytes Bytes;
    TFileType Design;
    const wchar_t* Precise;
  } cases[] = {
      {withUstar(Bytes("a.txt")), TFileType::Text, L"tar"},
      {withUstar(Bytes("%PDF-1.7\n")), TFileType::PDF, L"pdf"},
      {withUstar(Bytes("LZIP\x01")), TFileType::LZIP, L"lzip"},
      {withUstar({0x3F, 0x5F, 0x03, 0x00}), TFileType::HLP, L"hlp"},
  };
  for (const auto& c : cases) {
    const auto identity = IdentifyBytes(c.Bytes);
    EXPECT_EQ(identity.FileType, c.Design) << plat::WideToUtf8(c.Precise);
    EXPECT_EQ(identity.Format->ShortName, c.Precise);
  }
  EXPECT_EQ(DescribeEvidence(IdentifyBytes(cases[0].Bytes).Evidence),
            L"Matched 75 73 74 61 72 00 30 30 at byte 257");
}

// Every row's sample at the start of an 8 GiB file costs a few reads of bounded size.
TEST(Catalogue, AHugeFileCostsAFewBoundedReads) {
  for (const auto* format : Catalogue()) {
    SCOPED_TRACE(Name(*format));
    int reads = 0;
    std::uint64_t bytesRead = 0;
    const auto sample = FormatSample(*format);
    const std::uint64_t size = std::uint64_t{8} << 30;
    const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
      ++reads;
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(Buffer.size(), size - std::min(Offset, size)));
      for (std::size_t i = 0; i < count; ++i)
        Buffer[i] = Offset + i < sample.size() ? sample[static_cast<std::size_t>(Offset + i)] : 0;
      bytesRead += count;
      return count;
    };
    TBytes head(sample.begin(),
                sample.begin() + static_cast<std::ptrdiff_t>(std::min(sample.size(), HeadBlockSize)));
    head.resize(HeadBlockSize);
    (void)IdentifyHead(head, size, readAt);
    EXPECT_LE(reads, 6);
    // The catalogue's probe and the PRONOM registry's windows each read at most 64 KiB (and a Zip's end
    // record search 64 KiB + 22) at each end.
    EXPECT_LE(bytesRead, 5u * (64 * 1024 + 22) + 8 * 4096);
  }
}

} // namespace
} // namespace vex

namespace vex {
namespace {

// Writes the low bytes of Value in little-endian order, growing the buffer with zeros when the
// field ends past it and otherwise overwriting in place. Put(out, 0, 0x04034B50, 4) stores 50 4B
// 03 04, the PK mark of a local entry.
void Put(TBytes& Out, std::size_t At, std::uint64_t Value, int Bytes) {
  if (Out.size() < At + static_cast<std::size_t>(Bytes)) Out.resize(At + static_cast<std::size_t>(Bytes));
  for (int i = 0; i < Bytes; ++i)
    Out[At + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Value >> (8 * i));
}

// A Zip archive of empty stored entries, with its central directory, an end record with a comment, and, for
// Zip64, the end record and locator that hold the directory's offset.
TBytes Zip(const std::vector<std::string>& Names, std::size_t Comment = 0, bool Zip64 = false) {
  TBytes out, directory;
  for (const auto& name : Names) {
    const auto at = out.size();
    Put(out, at, 0x04034B50, 4);
    // Only the mark and the name length are filled in. The zeros left in the 30-byte header mean
    // method 0 (stored), no data and no extra field, so the name is all that follows it.
    Put(out, at + 26, name.size(), 2);
    out.resize(at + 30);
    out.insert(out.end(), name.begin(), name.end());
    const auto d = directory.size();
    Put(directory, d, 0x02014B50, 4);
    Put(directory, d + 28, name.size(), 2);
    // Ties the directory entry to its local header, whose position was taken before anything was
    // appended.
    Put(directory, d + 42, at, 4);
    directory.resize(d + 46);
    directory.insert(directory.end(), name.begin(), name.end());
  }
  const auto directoryAt = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  if (Zip64) {
    const auto record = out.size();
    // The Zip64 end record takes 56 bytes and its locator the next 20. The locator's field at
    // record + 64 points back to the record, which in turn holds the directory's size and offset.
    Put(out, record, 0x06064B50, 4);
    Put(out, record + 40, directory.size(), 8);
    Put(out, record + 48, directoryAt, 8);
    Put(out, record + 56, 0x07064B50, 4);
    Put(out, record + 64, record, 8);
    Put(out, record + 72, 1, 4);
  }
  const auto end = out.size();
  Put(out, end, 0x06054B50, 4);
  // All ones in a 32-bit field says that the real value is in the Zip64 record.
  Put(out, end + 12, Zip64 ? 0xFFFFFFFF : directory.size(), 4);
  Put(out, end + 16, Zip64 ? 0xFFFFFFFF : directoryAt, 4);
  Put(out, end + 20, Comment, 2);
  // The 22 fixed bytes exist already, so the fill character goes to the comment only.
  out.resize(end + 22 + Comment, 'c');
  return out;
}

std::wstring ShortName(const TBytes& Bytes) {
  const auto identity = IdentifyBytes(Bytes);
  return identity.Format != nullptr ? std::wstring(identity.Format->ShortName) : L"(none)";
}

TEST(CatalogueContainers, ZipEntriesAreFoundAnywhereInALongDirectoryAndPastLongComments) {
  std::vector<std::string> names{"[Content_Types].xml"};
  for (int i = 0; i < 600; ++i)
    names.push_back("customXml/item" + std::to_string(i) + ".xml");
  auto last = names;
  last.push_back("word/document.xml");
  EXPECT_EQ(ShortName(Zip(last)), L"docx") << "the last entries, next to the end record";
  auto first = names;
  first.insert(first.begin() + 1, "xl/workbook.xml");
  EXPECT_EQ(ShortName(Zip(first)), L"xlsx") << "the first entries";
  auto middle = names;
  middle.insert(middle.begin() + 300, "word/document.xml");
  EXPECT_EQ(ShortName(Zip(middle)), L"docx") << "in the middle of the directory, far from both its ends";
  // An archive cut short before its directory still names its first entry in its local header, and only
  // that one.
  auto cutShort = Zip({"doc.kml", "a.txt"});
  cutShort.resize(40);
  EXPECT_EQ(ShortName(cutShort), L"kmz");
  cutShort = Zip({"AndroidManifest.xml", "classes.dex"});
  cutShort.resize(30 + 19);
  EXPECT_EQ(ShortName(cutShort), L"zip") << "an Android package needs both names";

  EXPECT_EQ(ShortName(Zip({"a.txt", "doc.kml"}, 20000)), L"kmz") << "a comment longer than the last block";
  EXPECT_EQ(ShortName(Zip({"a.txt", "doc.kml"}, 65535)), L"kmz");
  EXPECT_EQ(ShortName(Zip({"a.txt", "doc.kml"}, 0, true)), L"kmz") << "Zip64";
  auto cut = Zip({"a.txt", "doc.kml"}, 100);
  cut.resize(cut.size() - 50); // the comment runs past the end: no end record
  EXPECT_EQ(ShortName(cut), L"zip");
  // A directory offset past the end record is refused, not followed.
  auto wild = Zip({"a.txt", "doc.kml"});
  Put(wild, wild.size() - 6, 0x7FFFFFFF, 4);
  EXPECT_EQ(ShortName(wild), L"zip");
}

TEST(CatalogueContainers, ProgramsCarryTheirHeadersDetail) {
  // A 32-bit .NET DLL whose PE header lies past the head block.
  TBytes pe(6000);
  pe[0] = 'M';
  pe[1] = 'Z';
  Put(pe, 0x3C, 5000, 4);
  Put(pe, 5000, 0x00004550, 4);
  Put(pe, 5004, 0x14C, 2);
  Put(pe, 5020, 224, 2);
  // 0x2102 combines the DLL flag 0x2000 with 0x0100 (32-bit machine) and 0x0002 (executable
  // image). The first is what makes the answer dll.
  Put(pe, 5022, 0x2102, 2);
  Put(pe, 5024, 0x10B, 2);
  Put(pe, 5024 + 68, 3, 2);
  Put(pe, 5024 + 92, 16, 4);
  // Data directory 14 is the CLR header; its address and size, both non-zero, give the ".NET" in
  // the detail. The 16 directories of 8 bytes after 96 fixed bytes make up the 224 declared above.
  Put(pe, 5024 + 96 + 14 * 8, 0x2008, 4);
  Put(pe, 5024 + 96 + 14 * 8 + 4, 0x48, 4);
  const auto dll = IdentifyBytes(pe);
  EXPECT_EQ(dll.Format->ShortName, L"dll");
  EXPECT_EQ(dll.Detail, "PE32 (32-bit), x86, console, .NET");
  EXPECT_EQ(DescribeEvidence(dll.Evidence), L"Matched 50 45 00 00 at byte 5000");
  EXPECT_EQ(dll.FileType, TFileType::EXE);
  Put(pe, 0x3C, 0xFFFFFFF0, 4); // pointing past the end
  EXPECT_EQ(ShortName(pe), L"mz");

  // A 32-bit big-endian MIPS executable.
  TBytes elf{0x7F, 'E', 'L', 'F', 1, 2, 1};
  elf.resize(64);
  // Type and machine are two-byte fields at 16 and 18. In big-endian order their low bytes are 17
  // and 19, giving 2 (executable) and 8 (MIPS).
  elf[17] = 2;
  elf[19] = 8;
  const auto program = IdentifyBytes(elf);
  EXPECT_EQ(program.Format->ShortName, L"elf");
  EXPECT_EQ(program.Detail, "32-bit MSB, MIPS");
  // A shared object without the PIE flag is a library, with it a program.
  auto so = FormatSample(*Row(L"pie"));
  EXPECT_EQ(ShortName(so), L"pie");
  Put(so, 136, 0, 8);
  EXPECT_EQ(ShortName(so), L"so");
  Put(so, 96, 0xFFFFFFFFFFFFull, 8); // a dynamic section as long as the disk: read no further than the file
  EXPECT_EQ(ShortName(so), L"so");
}

TEST(CatalogueContainers, CompoundFilesOfLargeSectorsAndMediaBrands) {
  auto doc = FormatSample(*Row(L"doc"));
  // The same FAT and directory in a file of 4096-byte sectors: each sector 4096 bytes further on.
  TBytes large(3 * 4096);
  std::copy(doc.begin(), doc.begin() + 512, large.begin());
  Put(large, 0x1A, 4, 2);
  Put(large, 0x1E, 12, 2);
  std::copy(doc.begin() + 512, doc.begin() + 1024, large.begin() + 4096);
  std::copy(doc.begin() + 1024, doc.end(), large.begin() + 8192);
  EXPECT_EQ(ShortName(large), L"doc");
  Put(large, 0x30, 0xFFFFFFF0, 4);
  EXPECT_EQ(ShortName(large), L"msi") << "no directory: the table's own answer";
  // Streams past the first directory sector, and only the root's own. The rows' own answer: the registry's
  // container signatures name this one too.
  {
    const auto bytes = catalogue::BuildSample("@cfb SummaryInformation;DocumentSummaryInformation;CompObj;"
                                              "1Table;Data;WordDocument");
    TProbe probe(bytes, bytes.size(), [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
      const auto n =
          std::min<std::size_t>(Buffer.size(), bytes.size() - std::min<std::size_t>(Offset, bytes.size()));
      std::memcpy(Buffer.data(), bytes.data() + Offset, n);
      return n;
    });
    const auto rows = IdentifyByCatalogue(probe, DetectBytes(bytes));
    EXPECT_EQ(rows.Format->ShortName, L"doc") << "in the second directory sector";
    EXPECT_EQ(rows.Evidence.Rule, "compound file stream WordDocument");
  }
  auto embedded = catalogue::BuildSample("@cfb Workbook;ObjectPool;WordDocument");
  embedded[1024 + 2 * 128 + 0x42] = 1; // ObjectPool, a storage, holds the Word document
  Put(embedded, 1024 + 2 * 128 + 0x48, 0xFFFFFFFF, 4);
  Put(embedded, 1024 + 2 * 128 + 0x4C, 3, 4);
  EXPECT_EQ(ShortName(embedded), L"xls") << "a workbook with an embedded document";

  // An installer by its root's class; another compound file, read, is no installer.
  EXPECT_EQ(IdentifyBytes(FormatSample(*Row(L"msi"))).Evidence.Rule,
            "compound file root class {000C1084-0000-0000-C000-000000000046}");
  EXPECT_EQ(ShortName(FormatSample(*Row(L"cfb"))), L"cfb");

  struct TBrand {
    const char* Brand;
    std::wstring_view Short;
  };
  for (const auto& [brand, expected] :
       {TBrand{"M4A ", L"m4a"}, TBrand{"qt  ", L"mov"}, TBrand{"3gp4", L"3gp"}, TBrand{"heix", L"heic"},
        TBrand{"avif", L"avif"}, TBrand{"mif1", L"heif"}, TBrand{"mp41", L"mp4"}, TBrand{"isom", L"mp4"},
        TBrand{"zzzz", L"Unknown"}}) {
    TBytes box{0, 0, 0, 16, 'f', 't', 'y', 'p'};
    box.insert(box.end(), brand, brand + 4);
    box.insert(box.end(), {0, 0, 0, 0});
    EXPECT_EQ(ShortName(box), expected) << brand;
  }
}

} // namespace
} // namespace vex
