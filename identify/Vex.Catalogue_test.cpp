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
    EXPECT_NE(format->MimeType.find(L'/'), std::wstring_view::npos);
    for (const auto extension : format->Extensions) {
      EXPECT_FALSE(extension.empty());
      for (const auto c : extension)
        EXPECT_FALSE(c >= L'A' && c <= L'Z' && format->ShortName != L"Z") << "extensions are lower case";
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
      {std::string("\0\0\0\x18" "ftypisom", 12), TFileType::MP4, L"mp4"},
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
      {"#!/usr/bin/env -S python3.11 -u\n", L"py"}, {"#! /bin/bash\n", L"sh"},  {"#!/usr/bin/pythonista\n", L"script"},
      {"\xEF\xBB\xBF\n  <!DOCTYPE HTML>", L"html"}, {"<?php echo 1;", L"php"},    {"#!/usr/bin/php\n", L"php"},
      {"<?xml version='1.0'?><svg/>", L"svg"},       {"<?xml version='1.0'?><a/>", L"xml"},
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
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(Buffer.size(), size - std::min(Offset, size)));
      for (std::size_t i = 0; i < count; ++i)
        Buffer[i] = Offset + i < sample.size() ? sample[static_cast<std::size_t>(Offset + i)] : 0;
      bytesRead += count;
      return count;
    };
    TBytes head(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(std::min(sample.size(), HeadBlockSize)));
    head.resize(HeadBlockSize);
    (void)IdentifyHead(head, size, readAt);
    EXPECT_LE(reads, 6);
    EXPECT_LE(bytesRead, 200u * 1024);
  }
}

} // namespace
} // namespace vex
