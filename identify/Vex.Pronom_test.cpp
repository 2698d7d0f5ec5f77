#include "identify/Vex.Archives.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.PronomNames.h"
#include "identify/Vex.Verdict.h"
#include "identify/Vex.Pronom.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

namespace vex::pronom {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(const std::string& Text) {
  return TBytes(Text.begin(), Text.end());
}

std::uint16_t Format(const char* Puid) {
  const auto format = FormatOfPuid(Puid);
  EXPECT_TRUE(format.has_value()) << Puid;
  return format.value_or(0);
}

std::uint32_t SignatureById(std::uint32_t Id) {
  for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s)
    if (kSignatures[s].Id == Id) return s;
  ADD_FAILURE() << "no signature " << Id;
  return 0;
}

std::string Answer(const TBytes& Bytes) {
  const auto result = IdentifyBytes(Bytes);
  return result.Hits.empty() ? "" : kFormats[result.Hits.front().Format].Puid;
}

bool Names(const TBytes& Bytes, const char* Puid) {
  const auto want = Format(Puid);
  for (const auto& hit : IdentifyBytes(Bytes).Hits)
    if (hit.Format == want) return true;
  return false;
}

// From every binary signature, the least file that satisfies it; the engine names that format, or one with
// priority over it. A signature whose sample cannot be laid out or is not named fails here by its Id.
TEST(Pronom, EverySignatureNamesItsOwnSample) {
  int checked = 0;
  for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s) {
    const auto& sig = kSignatures[s];
    const auto sample = SignatureSample(s);
    ASSERT_TRUE(sample.has_value()) << "signature " << sig.Id << " of " << kFormats[sig.Format].Puid;
    const auto result = IdentifyBytes(*sample);
    bool named = false;
    for (const auto& hit : result.Hits)
      named = named || hit.Format == sig.Format || HasPriorityOver(hit.Format, sig.Format);
    EXPECT_TRUE(named) << "signature " << sig.Id << " of " << kFormats[sig.Format].Puid;
    ++checked;
  }
  EXPECT_EQ(checked, 2130); // every signature but the 30 of formats the container file names
}

// The same samples read as a file is: its first 4 KiB, then only the reads the engine asks for, first at
// the end and then at the start, as far as the signatures still open need; and with a mebibyte of zeros
// after their start's bytes (before their end's). Each still names its format. The signatures without a
// byte at a fixed place whose start lies past the first 4 KiB are left out: they search the head alone by
// design.
TEST(Pronom, EverySampleReadAsAFileNamesTheSame) {
  int checked = 0, staged = 0, stagedFromEnd = 0;
  for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s) {
    const auto& sig = kSignatures[s];
    if (sig.KeyKind == 0 && sig.BofReach > 4096) continue;
    auto sample = *SignatureSample(s);
    bool fromEnd = false, fromStart = false;
    for (std::uint32_t q = 0; q < sig.SequenceCount; ++q)
      (kByteSequences[sig.FirstSequence + q].Reference == RefEof ? fromEnd : fromStart) = true;
    for (const bool padded : {false, true}) {
      if (padded) {
        // The end's bytes lie in the last EofReach bytes; the start's within BofReach.
        const std::size_t cut =
            fromEnd ? sample.size() - std::min<std::size_t>(sample.size(), sig.EofReach) : sample.size();
        if (fromEnd && fromStart && (sig.BofReach == kUnbounded || sig.BofReach > cut)) break;
        sample.insert(sample.begin() + static_cast<std::ptrdiff_t>(cut), std::size_t{1} << 20, 0);
      }
      const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(
            Buffer.size(), sample.size() - std::min<std::uint64_t>(Offset, sample.size())));
        std::memcpy(Buffer.data(), sample.data() + Offset, n);
        return n;
      };
      const auto head = std::span(sample).first(std::min<std::size_t>(sample.size(), 4096));
      const auto result = Identify(head, sample.size(), readAt);
      bool named = false;
      for (const auto& hit : result.Hits)
        named = named || hit.Format == sig.Format || HasPriorityOver(hit.Format, sig.Format);
      EXPECT_TRUE(named) << "signature " << sig.Id << " of " << kFormats[sig.Format].Puid
                         << (padded ? ", padded" : "");
      staged += sample.size() > head.size();
      stagedFromEnd += sample.size() > head.size() && fromEnd;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3500);
  EXPECT_GT(staged, 1700);
  EXPECT_GT(stagedFromEnd, 80);
}

// A signature whose other sequences may lie anywhere is found where they lie past the head: the engine
// reads on from the start, as far as the window, for the signature its head left open.
TEST(Pronom, SequencesPastTheHeadAreReadFor) {
  const auto& reach = [](const TByteSequence& Seq) {
    std::uint64_t end = 0;
    for (std::uint32_t k = 0; k < Seq.SubSequenceCount; ++k) {
      const auto& sub = kSubSequences[Seq.FirstSubSequence + k];
      if (sub.MaxOffset == kUnbounded || sub.LeftCount != 0 || sub.RightCount != 0) return kUnbounded;
      end += sub.MaxOffset + kPatterns[sub.Anchor].Width;
    }
    return static_cast<std::uint32_t>(end);
  };
  int checked = 0;
  for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s) {
    const auto& sig = kSignatures[s];
    // One fixed sequence at the start that holds the key, and the rest variable.
    if (sig.KeyKind != 1 || sig.SequenceCount < 2) continue;
    std::uint32_t fixedEnd = 0;
    int fixed = 0, variable = 0;
    for (std::uint32_t q = 0; q < sig.SequenceCount; ++q) {
      const auto& seq = kByteSequences[sig.FirstSequence + q];
      if (seq.Reference == RefVariable)
        ++variable;
      else if (seq.Reference == RefBof && reach(seq) != kUnbounded && reach(seq) <= 512)
        ++fixed, fixedEnd = std::max(fixedEnd, reach(seq));
    }
    if (fixed != 1 || variable + fixed != sig.SequenceCount) continue;
    auto sample = *SignatureSample(s);
    if (sample.size() < fixedEnd) continue;
    // The variable sequences' bytes move 16 KiB further on.
    sample.insert(sample.begin() + fixedEnd, 16384, 0);
    const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(
          Buffer.size(), sample.size() - std::min<std::uint64_t>(Offset, sample.size())));
      std::memcpy(Buffer.data(), sample.data() + Offset, n);
      return n;
    };
    const auto result =
        Identify(std::span(sample).first(4096), sample.size(), readAt, TReach::Window, TScope::Keyed);
    bool named = false;
    for (const auto& hit : result.Hits)
      named = named || hit.Format == sig.Format || HasPriorityOver(hit.Format, sig.Format);
    EXPECT_TRUE(named) << "signature " << sig.Id << " of " << kFormats[sig.Format].Puid;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// The placement rules: anchors at their offsets, the end's sequences counted from the end, fragments in
// order and as alternatives; a signature needs all its sequences.
TEST(Pronom, PlacementRules) {
  // GIF 89a: the trailer 3B may be followed by at most 4 bytes.
  EXPECT_TRUE(Names(Bytes("GIF89a....;"), "fmt/4"));
  EXPECT_TRUE(Names(Bytes("GIF89a....;1234"), "fmt/4"));
  EXPECT_FALSE(Names(Bytes("GIF89a....;12345"), "fmt/4"));
  EXPECT_FALSE(Names(Bytes("GIF89a......"), "fmt/4"));
  // RTF signature 26: {\rt f|f1 \ ansi|mac|pc|pca \ansicpg (left fragments chained outward, alternatives
  // at one position), then at least 3 bytes on, \stshfdbch with its right fragments 1 to 4 bytes apart.
  const auto rtf = SignatureById(26);
  const auto rtfFormat = kFormats[kSignatures[rtf].Format].Puid;
  const std::string styles = "\\stshfdbch0\\stshfloch0\\stshfhich0\\stshfbi0}";
  EXPECT_TRUE(Names(Bytes("{\\rtf1\\mac\\ansicpg1252 " + styles), rtfFormat));
  EXPECT_TRUE(Names(Bytes("{\\rtf\\pca\\ansicpg1252 " + styles), rtfFormat));
  EXPECT_FALSE(Names(Bytes("{\\rtf1\\xyz\\ansicpg1252 " + styles), rtfFormat));
  EXPECT_FALSE(Names(Bytes("{\\rtf1\\ansicpg\\mac " + styles), rtfFormat));
  EXPECT_FALSE(
      Names(Bytes("{\\rtf1\\mac\\ansicpg1252 \\stshfdbch0\\stshfhich0\\stshfloch0\\stshfbi0}"), rtfFormat));
  // JPEG (signature 67): the anchor at byte 0 only.
  auto jpeg = *SignatureSample(SignatureById(67));
  const auto jpegFormat = kFormats[kSignatures[SignatureById(67)].Format].Puid;
  EXPECT_TRUE(Names(jpeg, jpegFormat));
  jpeg.insert(jpeg.begin(), 0x00);
  EXPECT_FALSE(Names(jpeg, jpegFormat));
}

// A format with priority over another removes it: a DNG is not also called TIFF, and the TIFF sample is.
TEST(Pronom, PrioritiesRemoveTheFormatsOthersBeat) {
  const auto tiff = Format("fmt/353");
  TBytes plain = {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0};
  EXPECT_EQ(Answer(plain), "fmt/353");
  bool anyNarrower = false;
  for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s) {
    const auto format = kSignatures[s].Format;
    if (!HasPriorityOver(format, tiff)) continue;
    const auto result = IdentifyBytes(*SignatureSample(s));
    for (const auto& hit : result.Hits)
      EXPECT_NE(hit.Format, tiff) << "beaten by " << kFormats[format].Puid;
    anyNarrower = true;
  }
  EXPECT_TRUE(anyNarrower);
  EXPECT_FALSE(HasPriorityOver(tiff, tiff));
}

// Reads stay inside a window at each end, whatever the file's size.
TEST(Pronom, ReadsStayInTheWindows) {
  const std::uint64_t size = std::uint64_t{8} << 30;
  std::uint64_t asked = 0, furthestFromStart = 0, nearestToEnd = size;
  const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    asked += Buffer.size();
    std::memset(Buffer.data(), 0, Buffer.size());
    if (Offset < size / 2)
      furthestFromStart = std::max(furthestFromStart, Offset + Buffer.size());
    else
      nearestToEnd = std::min(nearestToEnd, Offset);
    return Buffer.size();
  };
  TBytes head(4096);
  head[0] = 0x49, head[1] = 0x49, head[2] = 0x2A;
  const auto result = Identify(head, size, readAt);
  EXPECT_LE(furthestFromStart, WindowSize);
  EXPECT_GE(nearestToEnd, size - WindowSize);
  EXPECT_LE(asked, 2 * WindowSize);
  // Only the head: nothing more is read.
  asked = 0;
  Identify(head, size, readAt, TReach::HeadOnly);
  EXPECT_EQ(asked, 0u);
}

// ---- Containers ----------------------------------------------------------------------------------------

void Put(TBytes& Out, std::size_t At, std::uint64_t Value, int Bytes) {
  if (Out.size() < At + static_cast<std::size_t>(Bytes)) Out.resize(At + static_cast<std::size_t>(Bytes));
  for (int i = 0; i < Bytes; ++i)
    Out[At + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Value >> (8 * i));
}

TBytes Deflate(const TBytes& Data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  TBytes out(deflateBound(&z, static_cast<uLong>(Data.size())));
  z.next_in = const_cast<Bytef*>(Data.data());
  z.avail_in = static_cast<uInt>(Data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A Zip archive of (name, data) entries, stored or deflated.
TBytes Zip(const std::vector<std::pair<std::string, TBytes>>& Entries, bool Deflated) {
  TBytes out, directory;
  for (const auto& [name, data] : Entries) {
    const auto stored = Deflated ? Deflate(data) : data;
    const auto offset = out.size();
    TBytes local(30);
    Put(local, 0, 0x04034B50, 4);
    Put(local, 8, Deflated ? 8 : 0, 2);
    Put(local, 18, stored.size(), 4);
    Put(local, 22, data.size(), 4);
    Put(local, 26, name.size(), 2);
    out.insert(out.end(), local.begin(), local.end());
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), stored.begin(), stored.end());
    TBytes central(46);
    Put(central, 0, 0x02014B50, 4);
    Put(central, 10, Deflated ? 8 : 0, 2);
    Put(central, 20, stored.size(), 4);
    Put(central, 24, data.size(), 4);
    Put(central, 28, name.size(), 2);
    Put(central, 42, offset, 4);
    directory.insert(directory.end(), central.begin(), central.end());
    directory.insert(directory.end(), name.begin(), name.end());
  }
  const auto at = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  TBytes end(22);
  Put(end, 0, 0x06054B50, 4);
  Put(end, 8, Entries.size(), 2);
  Put(end, 10, Entries.size(), 2);
  Put(end, 12, directory.size(), 4);
  Put(end, 16, at, 4);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

const TBytes kWordTypes =
    Bytes("<?xml version=\"1.0\"?><Types><Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/"
          "></Types>");

TEST(PronomContainers, ZipEntriesDecideStoredOrDeflated) {
  for (const bool deflated : {false, true}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    const auto docx =
        Zip({{"[Content_Types].xml", kWordTypes}, {"word/document.xml", Bytes("<w:document/>")}}, deflated);
    EXPECT_EQ(Answer(docx), "fmt/412");
    const auto plain = Zip({{"hello.txt", Bytes("hi")}}, deflated);
    EXPECT_NE(Answer(plain), "fmt/412");
    EXPECT_TRUE(Names(plain, "x-fmt/263"));
  }
}

TEST(PronomContainers, InflateStopsAtTheCap) {
  const TBytes zeros(64 << 20);
  const auto bomb = Deflate(zeros);
  ASSERT_LT(bomb.size(), 100000u);
  EXPECT_EQ(InflateRaw(bomb, WindowSize).size(), WindowSize);
  // Damaged data gives what came before the damage, never more than the cap.
  auto damaged = bomb;
  damaged.resize(damaged.size() / 2);
  EXPECT_LE(InflateRaw(damaged, 1 << 20).size(), 1u << 20);
  EXPECT_TRUE(InflateRaw(Bytes("\xFF\xFF\xFF not deflate"), 4096).size() < 4096);
  // In an archive: the entry read gives the cap, whatever its header claims.
  const auto zip = Zip({{"[Content_Types].xml", zeros}}, true);
  const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    const auto n = std::min<std::size_t>(Buffer.size(), zip.size() - static_cast<std::size_t>(Offset));
    std::memcpy(Buffer.data(), zip.data() + Offset, n);
    return n;
  };
  TZipArchive archive(zip.size(), readAt);
  ASSERT_TRUE(archive.Valid());
  ASSERT_EQ(archive.Entries().size(), 1u);
  EXPECT_EQ(archive.Read(archive.Entries()[0], WindowSize).size(), WindowSize);
}

// A compound file of 512-byte sectors: sector 0 the FAT, 1 the directory, 2.. the CompObj stream (4096
// bytes, so in regular sectors); WordDocument is an empty stream. Chain lets a test break the FAT.
TBytes Compound(std::string_view CompObjText, std::uint32_t ChainEnd = 0xFFFFFFFE) {
  TBytes out(512 * 11);
  std::memcpy(out.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Put(out, 0x18, 0x3E, 2);
  Put(out, 0x1A, 3, 2);
  Put(out, 0x1C, 0xFFFE, 2);
  Put(out, 0x1E, 9, 2);
  Put(out, 0x20, 6, 2);
  Put(out, 0x2C, 1, 4);          // one FAT sector
  Put(out, 0x30, 1, 4);          // the directory
  Put(out, 0x38, 4096, 4);       // mini stream cutoff
  Put(out, 0x3C, 0xFFFFFFFE, 4); // no mini FAT
  Put(out, 0x44, 0xFFFFFFFE, 4);
  for (int i = 0; i < 109; ++i)
    Put(out, 0x4C + 4 * static_cast<std::size_t>(i), i == 0 ? 0 : 0xFFFFFFFF, 4);
  const std::size_t fat = 512;
  for (std::size_t i = 0; i < 128; ++i)
    Put(out, fat + 4 * i, 0xFFFFFFFF, 4);
  Put(out, fat + 0, 0xFFFFFFFD, 4);
  Put(out, fat + 4, 0xFFFFFFFE, 4);
  for (std::uint32_t s = 2; s < 9; ++s)
    Put(out, fat + 4 * s, s + 1, 4);
  Put(out, fat + 4 * 9, ChainEnd, 4);
  auto entry = [&](std::size_t Index, std::u16string_view Name, std::uint8_t Type, std::uint32_t Left,
                   std::uint32_t Right, std::uint32_t Child, std::uint32_t Start, std::uint32_t Size) {
    const std::size_t at = 1024 + 128 * Index;
    for (std::size_t i = 0; i < Name.size(); ++i)
      Put(out, at + 2 * i, Name[i], 2);
    Put(out, at + 0x40, 2 * (Name.size() + 1), 2);
    out[at + 0x42] = Type;
    Put(out, at + 0x44, Left, 4);
    Put(out, at + 0x48, Right, 4);
    Put(out, at + 0x4C, Child, 4);
    Put(out, at + 0x74, Start, 4);
    Put(out, at + 0x78, Size, 4);
  };
  entry(0, u"Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFE, 0);
  entry(1, u"WordDocument", 2, 0xFFFFFFFF, 2, 0xFFFFFFFF, 0xFFFFFFFE, 0);
  entry(2,
        u"\x01"
        u"CompObj",
        2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 2, 4096);
  for (std::size_t i = 3; i < 4; ++i)
    entry(i, u"", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
  std::memcpy(out.data() + 1536 + 40, CompObjText.data(), CompObjText.size());
  return out;
}

TEST(PronomContainers, CompoundStreamsDecide) {
  const auto word97 = Compound(std::string_view("\x10\x00\x00\x00Word.Document.8\x00", 20));
  EXPECT_EQ(Answer(word97), "fmt/40");
  const auto word6 = Compound(std::string_view("\x10\x00\x00\x00Word.Document.6\x00", 20));
  EXPECT_EQ(Answer(word6), "fmt/39");
}

TEST(PronomContainers, BrokenChainsAreRefused) {
  struct TCase {
    const char* Name;
    std::uint32_t ChainEnd;
  };
  // A chain that loops back to its start, one that leaves the file, one into the FAT itself.
  for (const auto& c : {TCase{"cycle", 2}, TCase{"out of range", 0x00FFFFF0}, TCase{"into the FAT", 0}}) {
    SCOPED_TRACE(c.Name);
    const auto bytes = Compound(std::string_view("\x10\x00\x00\x00Word.Document.8\x00", 20), c.ChainEnd);
    const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
      if (Offset >= bytes.size()) return std::size_t{0};
      const auto n = std::min<std::size_t>(Buffer.size(), bytes.size() - static_cast<std::size_t>(Offset));
      std::memcpy(Buffer.data(), bytes.data() + Offset, n);
      return n;
    };
    TCompoundFile file(bytes.size(), readAt);
    ASSERT_TRUE(file.Valid());
    EXPECT_TRUE(file.Streams().contains("CompObj"));
    EXPECT_TRUE(file.Streams().contains("WordDocument"));
    EXPECT_LE(file.Read("CompObj", 1 << 20).size(), 4096u);
  }
}

// One answer: the catalogue's rows first, the registry for what they leave unnamed and for narrower formats
// inside a family; the table's answer stays as it is.
TEST(PronomWithCatalogue, NamesWhatTheRowsLeaveAndRefinesInsideAFamily) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::wstring_view Short;
    const char* Puid;
    vex::TFileType Design;
  };
  const auto macro = Bytes(
      "<Types><Override ContentType=\"application/vnd.ms-word.document.macroEnabled.main+xml\"/></Types>");
  auto dng = *SignatureSample(SignatureById(1054)); // DNG 1.4: a TIFF header and its DNG version tag
  const TCase cases[] = {
      {"docm in a Zip", Zip({{"[Content_Types].xml", macro}, {"word/document.xml", Bytes("<w/>")}}, true),
       L"docm", "fmt/523", vex::TFileType::Zip},
      {"docx keeps the row's names",
       Zip({{"[Content_Types].xml", kWordTypes}, {"word/document.xml", Bytes("<w/>")}}, false), L"docx",
       "fmt/412", vex::TFileType::Zip},
      {"Word 97 by its CompObj", Compound(std::string_view("\x10\x00\x00\x00Word.Document.8\x00", 20)),
       L"doc", "fmt/40", vex::TFileType::MSI},
      {"DNG in a TIFF", dng, L"dng", "fmt/730", vex::TFileType::TIFF},
      {"plain TIFF", TBytes{0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0}, L"tiff", "fmt/353", vex::TFileType::TIFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto identity = vex::IdentifyBytes(c.Bytes);
    ASSERT_NE(identity.Format, nullptr);
    EXPECT_EQ(identity.Format->ShortName, c.Short);
    EXPECT_EQ(identity.Puid, c.Puid);
    EXPECT_EQ(identity.FileType, c.Design);
  }
  // A registry format's own extension fits it, as does its family's broad one; another is contradicted.
  const auto docm = vex::IdentifyBytes(cases[0].Bytes);
  EXPECT_EQ(static_cast<int>(vex::ExtensionFixOf("report.docm", docm).Verdict),
            static_cast<int>(vex::TNameVerdict::Fits));
  EXPECT_EQ(static_cast<int>(vex::ExtensionFixOf("report.zip", docm).Verdict),
            static_cast<int>(vex::TNameVerdict::Fits));
  const auto png = vex::ExtensionFixOf("report.png", docm);
  EXPECT_EQ(static_cast<int>(png.Verdict), static_cast<int>(vex::TNameVerdict::Contradicted));
  EXPECT_EQ(png.Target, std::filesystem::path("report.docm"));
  // Weak bytes that begin text stay text: "MZ" is x-fmt/409's whole signature.
  const auto text = vex::IdentifyBytes(Bytes("MZ is a postcode area.\r\n"));
  EXPECT_EQ(text.Format->ShortName, L"txt");
  EXPECT_TRUE(text.Puid.empty());
}

TEST(Pronom, NamesAndEvidence) {
  const auto dng = FormatOfPuid("fmt/730");
  ASSERT_TRUE(dng.has_value());
  EXPECT_EQ(FormatTitle(*dng), "Digital Negative Format (DNG) 1.4");
  EXPECT_EQ(ShortName(*dng), "dng");
  const auto result = IdentifyBytes(Bytes("GIF89a....;"));
  ASSERT_FALSE(result.Hits.empty());
  EXPECT_EQ(DescribeHit(result.Hits.front()).rfind("PRONOM fmt/4 signature ", 0), 0u)
      << DescribeHit(result.Hits.front());
}

} // namespace
} // namespace vex::pronom
