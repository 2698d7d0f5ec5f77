#include "identify/Vex.Catalogue.h"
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

const TFormat* Row(std::wstring_view ShortName) {
  for (const auto* format : Catalogue())
    if (format->ShortName == ShortName) return format;
  ADD_FAILURE() << "no row " << plat::WideToUtf8(std::wstring(ShortName));
  return nullptr;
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
    ASSERT_FALSE(sample.empty());
    const auto identity = IdentifyBytes(sample);
    ASSERT_NE(identity.Format, nullptr);
    EXPECT_EQ(Name(*identity.Format), Name(*format));
    EXPECT_EQ(identity.FileType, DetectFileTypeOfBytes(sample.data(), sample.size()));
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
  EXPECT_EQ(&FormatOfFileType(static_cast<TFileType>(200)), &FormatOfFileType(TFileType::Unknown));
}

// Inside a family only content that proves more refines the table's answer; otherwise the answer is the
// table's own row, with the signature as its evidence.
TEST(Catalogue, RefinesOnlyWhereTheContentProvesIt) {
  std::mt19937 random(7);
  struct TCase {
    std::string Head;
    TFileType Type;
    std::wstring_view Short;
  };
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
  const auto empty = IdentifyBytes({});
  EXPECT_EQ(empty.Format, &FormatOfFileType(TFileType::Text));

  struct TCase {
    std::string_view Text;
    std::wstring_view Short;
  };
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
  const auto unknown = IdentifyBytes(Bytes(std::string_view("\x00\x01\x02\x03", 4)));
  EXPECT_EQ(unknown.Format, &FormatOfFileType(TFileType::Unknown));
  EXPECT_TRUE(unknown.Evidence.Empty());
  EXPECT_FALSE(unknown.Certain());
  // A format the table leaves unnamed is certain once the catalogue names it.
  EXPECT_TRUE(IdentifyBytes(FormatSample(*Row(L"wav"))).Certain());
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
    Put(out, at + 26, name.size(), 2);
    out.resize(at + 30);
    out.insert(out.end(), name.begin(), name.end());
    const auto d = directory.size();
    Put(directory, d, 0x02014B50, 4);
    Put(directory, d + 28, name.size(), 2);
    Put(directory, d + 42, at, 4);
    directory.resize(d + 46);
    directory.insert(directory.end(), name.begin(), name.end());
  }
  const auto directoryAt = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  if (Zip64) {
    const auto record = out.size();
    Put(out, record, 0x06064B50, 4);
    Put(out, record + 40, directory.size(), 8);
    Put(out, record + 48, directoryAt, 8);
    Put(out, record + 56, 0x07064B50, 4);
    Put(out, record + 64, record, 8);
    Put(out, record + 72, 1, 4);
  }
  const auto end = out.size();
  Put(out, end, 0x06054B50, 4);
  Put(out, end + 12, Zip64 ? 0xFFFFFFFF : directory.size(), 4);
  Put(out, end + 16, Zip64 ? 0xFFFFFFFF : directoryAt, 4);
  Put(out, end + 20, Comment, 2);
  out.resize(end + 22 + Comment, 'c');
  return out;
}

std::wstring ShortName(const TBytes& Bytes) {
  const auto identity = IdentifyBytes(Bytes);
  return identity.Format != nullptr ? std::wstring(identity.Format->ShortName) : L"(none)";
}

TEST(CatalogueContainers, ZipEntriesAreFoundAtEitherEndOfALongDirectoryAndPastLongComments) {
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
  EXPECT_EQ(ShortName(Zip(middle)), L"zip") << "beyond both ends of the directory: not looked for";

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
  Put(pe, 5022, 0x2102, 2);
  Put(pe, 5024, 0x10B, 2);
  Put(pe, 5024 + 68, 3, 2);
  Put(pe, 5024 + 92, 16, 4);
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
  // The same directory in a file of 4096-byte sectors: the directory sector is the second of the file.
  TBytes large(8192);
  std::copy(doc.begin(), doc.begin() + 512, large.begin());
  Put(large, 0x1A, 4, 2);
  Put(large, 0x1E, 12, 2);
  std::copy(doc.begin() + 512, doc.end(), large.begin() + 4096);
  EXPECT_EQ(ShortName(large), L"doc");
  Put(large, 0x30, 0xFFFFFFF0, 4);
  EXPECT_EQ(ShortName(large), L"msi") << "no directory: the table's own answer";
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
