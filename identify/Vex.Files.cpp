#include "identify/Vex.Files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace vex {

namespace {

struct TTypeNames {
  const wchar_t* ShortName;
  const wchar_t* Description;
};

constexpr std::array<TTypeNames, FileTypeCount> kTypeNames{{
    {L"Unknown", L"Unknown"},
    {L"txt", L"Text document"},
    {L"bmp", L"Bitmap"},
    {L"png", L"Portable Network Graphic"},
    {L"jpeg", L"Joint Photographic Experts Group"},
    {L"gif", L"Graphics Interchange Format"},
    {L"heif", L"High Efficiency Image Codec"},
    {L"tiff", L"Tagged Image File Format"},
    {L"mp3", L"MPEG Layer-3"},
    {L"mp4", L"MPEG-4 Video"},
    {L"mkv", L"Matroska Video Container"},
    {L"flac", L"Free Lossless Audio Codec"},
    {L"mid", L"MIDI Sequence"},
    {L"ogg", L"OGG"},
    {L"snd", L"Sound"},
    {L"m3u8", L"Text Playlist file"},
    {L"exe", L"Executable"},
    {L"msi", L"Microsoft Installer"},
    {L"zip", L"Zipped Archive"},
    {L"gzip", L"GZipped Archive"},
    {L"7z", L"7Zip Archive"},
    {L"cab", L"Windows Cabinet Archive"},
    {L"tar", L"Tarred Archive"},
    {L"rar", L"RAR Archive"},
    {L"lzip", L"LZIP Archive"},
    {L"iso", L"Disk Image"},
    {L"pdf", L"Portable Document Format"},
    {L"hlp", L"Windows Help File"},
    {L"chm", L"Windows Help File"},
}};

const TTypeNames& NamesOf(TFileType FileType) {
  const auto index = static_cast<std::size_t>(FileType);
  return index < kTypeNames.size() ? kTypeNames[index] : kTypeNames[0];
}

// The signature table. Every piece is a constexpr array of views into string literals: the compiler lays
// it out in read-only data, nothing builds it at start-up and nothing frees it at exit. The signatures are
// written without the spaces the catalogue prints between bytes ("42 4D" is "424D"), so only their
// compared form exists.
using S = std::wstring_view;

constexpr S kBmp[] = {L"424D"};
constexpr S kPng[] = {L"89504E470D0A1A0A"};
constexpr S kJpeg[] = {L"FFD8FF", L"49460001"};
constexpr S kGif[] = {L"474946"};
constexpr S kHeic[] = {L"6674797068656963"};
constexpr S kTiff[] = {L"49492A00", L"4D4D002A"};
constexpr S kMp3[] = {L"494433", L"FFFB", L"FFF3", L"FFF2"};
constexpr S kMp4Isom[] = {L"6674797069736F6D"};
constexpr S kMp4Msnv[] = {L"667479704D534E56"};
constexpr S kMp4Mp42[] = {L"667479706D703432"};
constexpr S kMkv[] = {L"1A45DFA3"};
constexpr S kFlac[] = {L"664C6143"};
constexpr S kMidi[] = {L"4D546864"};
constexpr S kOgg[] = {L"4F676753"};
constexpr S kSnd[] = {L"2E736E64"};
constexpr S kM3u8[] = {L"234558544D3355"};
constexpr S kExe[] = {L"4D5A"};
constexpr S kMsi[] = {L"D0CF11E0A1B11AE1"};
constexpr S kZip[] = {L"504B0304", L"504B0506", L"504B0708"};
constexpr S kGzip[] = {L"1F8B"};
constexpr S kZip7[] = {L"377ABCAF271C"};
constexpr S kCabinet[] = {L"4D534346"};
constexpr S kTar[] = {L"7573746172003030", L"7573746172202000"};
constexpr S kRar[] = {L"526172211A0700", L"526172211A070100"};
constexpr S kLzip[] = {L"4C5A4950"};
constexpr S kIso[] = {L"4344303031", L"49735A21"};
constexpr S kIso9660[] = {L"4344303031"};
constexpr S kPdf[] = {L"255044462D"};
constexpr S kHlp[] = {L"3F5F"};
constexpr S kChm[] = {L"4954534603000000"};

constexpr TSignatureList kBmpLists[] = {{0, kBmp}};
constexpr TSignatureList kPngLists[] = {{0, kPng}};
constexpr TSignatureList kJpegLists[] = {{0, kJpeg}};
constexpr TSignatureList kGifLists[] = {{0, kGif}};
constexpr TSignatureList kHeicLists[] = {{4, kHeic}};
constexpr TSignatureList kTiffLists[] = {{0, kTiff}};
constexpr TSignatureList kMp3Lists[] = {{0, kMp3}};
constexpr TSignatureList kMp4Lists[] = {{4, kMp4Isom}, {4, kMp4Msnv}, {4, kMp4Mp42}};
constexpr TSignatureList kMkvLists[] = {{0, kMkv}};
constexpr TSignatureList kFlacLists[] = {{0, kFlac}};
constexpr TSignatureList kMidiLists[] = {{0, kMidi}};
constexpr TSignatureList kOggLists[] = {{0, kOgg}};
constexpr TSignatureList kSndLists[] = {{0, kSnd}};
constexpr TSignatureList kM3u8Lists[] = {{0, kM3u8}};
constexpr TSignatureList kExeLists[] = {{0, kExe}};
constexpr TSignatureList kMsiLists[] = {{0, kMsi}};
constexpr TSignatureList kZipLists[] = {{0, kZip}};
constexpr TSignatureList kGzipLists[] = {{0, kGzip}};
constexpr TSignatureList kZip7Lists[] = {{0, kZip7}};
constexpr TSignatureList kCabinetLists[] = {{0, kCabinet}};
constexpr TSignatureList kTarLists[] = {{0, kTar}};
constexpr TSignatureList kRarLists[] = {{0, kRar}};
constexpr TSignatureList kLzipLists[] = {{0, kLzip}};
constexpr TSignatureList kIsoLists[] = {{0, kIso}};
constexpr TSignatureList kPdfLists[] = {{0, kPdf}};
constexpr TSignatureList kHlpLists[] = {{0, kHlp}};
constexpr TSignatureList kChmLists[] = {{0, kChm}};

using T = TFileType;
constexpr TSignatureEntry kSignatureTable[] = {
    {T::BMP, kBmpLists},   {T::PNG, kPngLists},   {T::JPEG, kJpegLists}, {T::GIF, kGifLists},
    {T::HEIC, kHeicLists}, {T::TIFF, kTiffLists}, {T::MP3, kMp3Lists},   {T::MP4, kMp4Lists},
    {T::MKV, kMkvLists},   {T::FLAC, kFlacLists}, {T::MDI, kMidiLists},  {T::OGG, kOggLists},
    {T::SND, kSndLists},   {T::M3U8, kM3u8Lists}, {T::EXE, kExeLists},   {T::MSI, kMsiLists},
    {T::Zip, kZipLists},   {T::GZip, kGzipLists}, {T::Zip7, kZip7Lists}, {T::Cabinet, kCabinetLists},
    {T::TAR, kTarLists},   {T::RAR, kRarLists},   {T::LZIP, kLzipLists}, {T::ISO, kIsoLists},
    {T::PDF, kPdfLists},   {T::HLP, kHlpLists},   {T::CHM, kChmLists},
};

// Where the table's byte-0 forms of tar and ISO 9660 really lie, tried only when none of its entries matched:
// a tar archive carries "ustar" in its first header at byte 257; ISO 9660 has "CD001" in the volume
// descriptors of sectors 16 to 18, after a 32 KiB system area. A file the table names otherwise (a PDF that
// holds "ustar" at 257) keeps the table's answer.
constexpr TSignatureList kTarDeepLists[] = {{257, kTar}};
constexpr TSignatureList kIsoDeepLists[] = {{32769, kIso9660}, {34817, kIso9660}, {36865, kIso9660}};
constexpr TSignatureEntry kDeeperTable[] = {{T::TAR, kTarDeepLists}, {T::ISO, kIsoDeepLists}};

// Nothing in the table runs code when the program ends.
static_assert(std::is_trivially_destructible_v<TSignatureEntry> &&
              std::is_trivially_destructible_v<TSignatureList> && std::is_trivially_destructible_v<S>);

// The table's shape, checked by the compiler: BMP to CHM in order, and every signature whole bytes of
// upper-case hex.
constexpr bool IsCompareForm(S Signature) {
  if (Signature.empty() || Signature.size() % 2 != 0) return false;
  for (const wchar_t c : Signature)
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  return true;
}

constexpr bool TableIsWellFormed() {
  int expected = static_cast<int>(T::BMP);
  for (const auto& entry : kSignatureTable) {
    if (static_cast<int>(entry.FileType) != expected++ || entry.Lists.empty()) return false;
    for (const auto& list : entry.Lists) {
      if (list.Offset < 0 || list.Signatures.empty()) return false;
      for (const auto signature : list.Signatures)
        if (!IsCompareForm(signature)) return false;
    }
  }
  return expected == static_cast<int>(T::CHM) + 1;
}
static_assert(TableIsWellFormed());

// Lists that start inside the leading block are matched against it; those that start further in are read
// only when nothing in the block matched.
constexpr bool InBlock(const TSignatureList& List) {
  return static_cast<std::size_t>(List.Offset) < LeadingBlockSize;
}

// The bytes of the leading block that any signature covers, and the longest signature of all.
constexpr std::size_t SignatureReach(std::span<const TSignatureEntry> Table, bool Block) {
  std::size_t reach = 0;
  for (const auto& entry : Table)
    for (const auto& list : entry.Lists)
      for (const auto signature : list.Signatures)
        if (InBlock(list) == Block)
          reach = std::max(reach, (Block ? static_cast<std::size_t>(list.Offset) : 0) + signature.size() / 2);
  return reach;
}
// Every list of the table itself starts in the leading block.
constexpr bool TableInBlock() {
  for (const auto& entry : kSignatureTable)
    for (const auto& list : entry.Lists)
      if (!InBlock(list)) return false;
  return true;
}
static_assert(TableInBlock());
constexpr std::size_t kBlockReach = SignatureReach(kSignatureTable, true);
constexpr std::size_t kDeepLength = SignatureReach(kDeeperTable, false);
// The longest of the deeper signatures that lie in the block (tar's).
constexpr std::size_t DeeperInBlockLength() {
  std::size_t longest = 0;
  for (const auto& entry : kDeeperTable)
    for (const auto& list : entry.Lists)
      for (const auto signature : list.Signatures)
        if (InBlock(list)) longest = std::max(longest, signature.size() / 2);
  return longest;
}
constexpr std::size_t kDeepLengthInBlock = DeeperInBlockLength();
// A deeper signature that matched.
struct TDeeper {
  TFileType FileType;
  std::uint64_t Offset;
  std::size_t Length;
};
static_assert(kBlockReach <= LeadingBlockSize);

// Upper-case hex of the bytes into Out, which holds twice as many characters.
std::wstring_view ToHex(const std::uint8_t* Bytes, std::size_t Count, wchar_t* Out) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  for (std::size_t i = 0; i < Count; ++i) {
    Out[2 * i] = kDigits[Bytes[i] >> 4];
    Out[2 * i + 1] = kDigits[Bytes[i] & 0xF];
  }
  return {Out, 2 * Count};
}

// The bytes of the leading block that some signature covers, as ranges in order: [First, End).
struct TByteRanges {
  struct TRange {
    std::size_t First, End;
  };
  std::array<TRange, 8> Ranges{};
  std::size_t Count = 0;
};
constexpr TByteRanges CoveredRanges() {
  std::array<bool, kBlockReach> covered{};
  for (const auto& entry : kSignatureTable)
    for (const auto& list : entry.Lists)
      if (InBlock(list))
        for (const auto signature : list.Signatures)
          for (std::size_t i = 0; i < signature.size() / 2; ++i)
            covered[static_cast<std::size_t>(list.Offset) + i] = true;
  TByteRanges ranges;
  for (std::size_t i = 0; i < kBlockReach;) {
    if (!covered[i]) {
      ++i;
      continue;
    }
    auto end = i;
    while (end < kBlockReach && covered[end])
      ++end;
    ranges.Ranges[ranges.Count++] = {i, end}; // more ranges than room: no constant, a compile error
    i = end;
  }
  return ranges;
}
constexpr TByteRanges kCovered = CoveredRanges();

// The hex text without the digits of its first Offset bytes; empty when it is not longer than that.
std::wstring_view FromByte(std::wstring_view Hex, int Offset) {
  const auto skip = static_cast<std::size_t>(Offset) * 2;
  return Hex.size() > skip ? Hex.substr(skip) : std::wstring_view{};
}

// The bytes the deep lists cover, read in one go: from the first deep signature to the end of the last.
constexpr std::pair<std::size_t, std::size_t> DeepRange() {
  std::size_t first = SIZE_MAX, end = 0;
  for (const auto& entry : kDeeperTable)
    for (const auto& list : entry.Lists)
      for (const auto signature : list.Signatures)
        if (!InBlock(list)) {
          first = std::min(first, static_cast<std::size_t>(list.Offset));
          end = std::max(end, static_cast<std::size_t>(list.Offset) + signature.size() / 2);
        }
  return {first, end};
}
constexpr std::size_t kDeepFirst = DeepRange().first;
constexpr std::size_t kDeepBytes = DeepRange().second - DeepRange().first;
static_assert(kDeepBytes <= 8192);

// Where a UTF-8 sequence led by Lead may go: its length and the range of its second byte (which rules out
// overlong forms, surrogates and code points past U+10FFFF); zero length for a byte no sequence starts with.
struct TUtf8Lead {
  int Length;
  std::uint8_t Low, High;
};
constexpr TUtf8Lead Utf8Lead(std::uint8_t Lead) {
  if (Lead < 0x80) return {1, 0, 0};
  if (Lead < 0xC2) return {0, 0, 0};
  if (Lead < 0xE0) return {2, 0x80, 0xBF};
  if (Lead == 0xE0) return {3, 0xA0, 0xBF};
  if (Lead == 0xED) return {3, 0x80, 0x9F};
  if (Lead < 0xF0) return {3, 0x80, 0xBF};
  if (Lead == 0xF0) return {4, 0x90, 0xBF};
  if (Lead < 0xF4) return {4, 0x80, 0xBF};
  if (Lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// What the leading bytes say of text: text, no text, or text only if the file goes on past them (the
// bytes end inside a character).
enum class TTextVerdict { NotText, Text, TextIfMoreFollows };

// The ASCII bytes text may hold: the printable ones, tab, line feed, carriage return, form feed and escape.
constexpr std::array<bool, 128> kTextAscii = [] {
  std::array<bool, 128> table{};
  for (int c = 0x20; c < 0x7F; ++c)
    table[static_cast<std::size_t>(c)] = true;
  for (const char c : {'\t', '\n', '\r', '\f', '\x1B'})
    table[static_cast<std::size_t>(c)] = true;
  return table;
}();

TTextVerdict TextVerdict(std::span<const std::uint8_t> Bytes) {
  static constexpr std::uint8_t kBoms[][4] = {
      {0xEF, 0xBB, 0xBF}, {0xFF, 0xFE, 0x00, 0x00}, {0x00, 0x00, 0xFE, 0xFF}, {0xFF, 0xFE}, {0xFE, 0xFF}};
  static constexpr std::size_t kBomLengths[] = {3, 4, 4, 2, 2};
  for (std::size_t i = 0; i < std::size(kBoms); ++i)
    if (Bytes.size() >= kBomLengths[i] && std::equal(kBoms[i], kBoms[i] + kBomLengths[i], Bytes.begin()))
      return TTextVerdict::Text;
  const std::size_t size = Bytes.size();
  for (std::size_t at = 0; at < size;) {
    const auto c = Bytes[at];
    if (c < 0x80) {
      if (!kTextAscii[c]) return TTextVerdict::NotText;
      ++at;
      continue;
    }
    const auto lead = Utf8Lead(c);
    if (lead.Length == 0) return TTextVerdict::NotText;
    for (int k = 1; k < lead.Length; ++k) {
      // A character cut where the bytes end is whole in the file if the file goes on.
      if (at + static_cast<std::size_t>(k) == size) return TTextVerdict::TextIfMoreFollows;
      const auto next = Bytes[at + static_cast<std::size_t>(k)];
      const auto low = k == 1 ? lead.Low : std::uint8_t{0x80}, high = k == 1 ? lead.High : std::uint8_t{0xBF};
      if (next < low || next > high) return TTextVerdict::NotText;
    }
    at += static_cast<std::size_t>(lead.Length);
  }
  return TTextVerdict::Text;
}

// Matches the table against a file whose first Count bytes are Block (at most the leading block); Whole
// tells that the file ends there. ReadAt(offset, buffer) reads further bytes for the deep signatures (fewer,
// or none, where the file ends); LongerThan(n) tells whether the file has more than n bytes, and is asked
// only when the deep signatures or the text rule depend on it.
// With Full false, only the table's answer is wanted: nothing further is read or weighed.
template <class TReadAt, class TLongerThan>
TDetection Detect(const std::uint8_t* Block, std::size_t Count, bool Whole, TReadAt ReadAt,
                  TLongerThan LongerThan, bool Full = true) {
  TDetection detection;
  if (Count == 0) {
    detection.Text = true;
    return detection;
  }
  // One pass over the bytes; the size is asked only when a character cut at the end is all that decides.
  const auto isText = [&] {
    const auto verdict = TextVerdict({Block, Count});
    return verdict == TTextVerdict::Text ||
           (verdict == TTextVerdict::TextIfMoreFollows && !Whole && LongerThan(Count));
  };
  // Digits only for the bytes a signature covers: the rest of the text is never compared.
  const auto reach = std::min(Count, kBlockReach);
  wchar_t hexBuffer[2 * kBlockReach];
  for (std::size_t i = 0; i < kCovered.Count && kCovered.Ranges[i].First < reach; ++i) {
    const auto [first, end] = kCovered.Ranges[i];
    ToHex(Block + first, std::min(end, reach) - first, hexBuffer + 2 * first);
  }
  const std::wstring_view hex(hexBuffer, 2 * reach);
  for (const auto& entry : kSignatureTable)
    for (const auto& list : entry.Lists) {
      const auto from = FromByte(hex, list.Offset);
      for (const auto signature : list.Signatures) {
        if (!HexStartsWithAny(from, {&signature, 1})) continue;
        detection.FileType = detection.Family = entry.FileType;
        detection.Offset = static_cast<std::uint64_t>(list.Offset);
        detection.Length = signature.size() / 2;
        // A match of two or three bytes is as likely a coincidence in text ("BM", "MZ", "ID3" begin words).
        if (Full && detection.Weak()) detection.Text = isText();
        return detection;
      }
    }
  if (!Full) return detection;

  // Where the table found nothing, tar's header at byte 257 (in the block) and ISO 9660's descriptors (read
  // only from a file that reaches them).
  const auto found = [&](const TDeeper& Deeper) {
    detection.Family = Deeper.FileType;
    detection.Offset = Deeper.Offset;
    detection.Length = Deeper.Length;
    return detection;
  };
  for (const auto& entry : kDeeperTable)
    for (const auto& list : entry.Lists) {
      const auto at = static_cast<std::size_t>(list.Offset);
      if (!InBlock(list) || at >= Count) continue;
      wchar_t blockHex[2 * kDeepLengthInBlock];
      const auto cover = std::min(Count - at, kDeepLengthInBlock);
      for (const auto signature : list.Signatures)
        if (HexStartsWithAny(ToHex(Block + at, cover, blockHex), {&signature, 1}))
          return found({entry.FileType, at, signature.size() / 2});
    }
  if (!Whole && LongerThan(kDeepFirst)) {
    std::uint8_t deep[kDeepBytes];
    const std::size_t got = ReadAt(kDeepFirst, std::span<std::uint8_t>(deep, kDeepBytes));
    for (const auto& entry : kDeeperTable)
      for (const auto& list : entry.Lists) {
        if (InBlock(list)) continue;
        const auto at = static_cast<std::size_t>(list.Offset) - kDeepFirst;
        if (at >= got) continue;
        wchar_t deepHex[2 * kDeepLength];
        const auto hexAt = ToHex(deep + at, std::min(got - at, kDeepLength), deepHex);
        for (const auto signature : list.Signatures)
          if (HexStartsWithAny(hexAt, {&signature, 1}))
            return found({entry.FileType, static_cast<std::uint64_t>(list.Offset), signature.size() / 2});
      }
  }
  detection.Text = isText();
  detection.Family = detection.Text ? TFileType::Text : TFileType::Unknown;
  return detection;
}

// The size was taken when the file was opened; a file that shrank since then is not what was measured.
[[noreturn]] void RaiseShrunk(const TFileReader& File) {
  throw EFileReadFailure(L"The file could not be read completely: it became shorter while being read",
                         File.ShownName());
}

// Opens the file and reads its first min(size, Limit) bytes (all of them for -1) into the memory
// BufferFor(count) hands out. Answers the count.
template <class TBufferFor>
std::size_t ReadBytes(const std::filesystem::path& FileName, std::int64_t Limit, TBufferFor BufferFor) {
  if (Limit < -1) throw plat::EInvalidOperation(L"The byte limit must be -1 (whole file) or at least 0");
  TFileReader file(FileName);
  const auto size = file.Size();
  const std::uint64_t wanted = Limit >= 0 ? std::min(size, static_cast<std::uint64_t>(Limit)) : size;
  if (wanted > std::numeric_limits<std::size_t>::max() / 2)
    throw EFileTooLarge(L"The file is too large to read into memory", file.ShownName());
  const auto count = static_cast<std::size_t>(wanted);
  std::uint8_t* buffer = nullptr;
  try {
    buffer = BufferFor(count);
  } catch (const std::bad_alloc&) {
    throw EFileTooLarge(L"The file is too large to read into memory", file.ShownName());
  } catch (const std::length_error&) {
    throw EFileTooLarge(L"The file is too large to read into memory", file.ShownName());
  }
  if (file.ReadAt(0, {buffer, count}) < count) RaiseShrunk(file);
  return count;
}

// Windows paths are UTF-16 already; elsewhere the system takes a path as UTF-8 bytes.
std::filesystem::path ToPath(const plat::String& FileName) {
#ifdef _WIN32
  return std::filesystem::path(FileName);
#else
  return std::filesystem::path(plat::WideToUtf8(FileName));
#endif
}

} // namespace

plat::String FileTypeToString(TFileType FileType) {
  return NamesOf(FileType).ShortName;
}

plat::String FileTypeToDescription(TFileType FileType) {
  return NamesOf(FileType).Description;
}

plat::String ResultLineName(TFileType FileType) {
  return FileTypeToString(FileType == TFileType::Text ? TFileType::Unknown : FileType);
}

plat::String ResultLineDescription(TFileType FileType) {
  return FileTypeToDescription(FileType == TFileType::Text ? TFileType::Unknown : FileType);
}

std::span<const TSignatureEntry> SignatureTable() {
  return kSignatureTable;
}

plat::String UIntToHex(std::uint64_t Value) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  plat::String text(16, L'0');
  for (int i = 15; i >= 0; --i, Value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[Value & 0xF];
  const auto firstSignificant = std::min(text.find_first_not_of(L'0'), text.size() - 2);
  return text.substr(firstSignificant);
}

bool HexStartsWithAny(std::wstring_view Hex, std::span<const std::wstring_view> Signatures) {
  for (const auto& signature : Signatures) {
    // Compares the signature's space-free form without building it: the table's signatures have no
    // spaces, but a list from elsewhere may.
    std::size_t at = 0;
    bool same = true;
    for (const wchar_t c : signature) {
      if (c == L' ') continue;
      if (at == Hex.size() || Hex[at] != c) {
        same = false;
        break;
      }
      ++at;
    }
    if (same) return true;
  }
  return false;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& FileName, std::int64_t Limit) {
  std::vector<std::uint8_t> bytes;
  ReadBytes(FileName, Limit, [&](std::size_t Count) {
    bytes.resize(Count);
    return bytes.data();
  });
  return bytes;
}

std::size_t ReadLeadingBytes(const std::filesystem::path& FileName, std::span<std::uint8_t> Buffer) {
  return ReadBytes(FileName, static_cast<std::int64_t>(Buffer.size()),
                   [&](std::size_t) { return Buffer.data(); });
}

std::vector<plat::String> GetFileHexBytes(const std::filesystem::path& FileName, std::int64_t Limit) {
  const auto bytes = ReadFileBytes(FileName, Limit);
  std::vector<plat::String> pairs;
  pairs.reserve(bytes.size());
  for (const auto b : bytes)
    pairs.push_back(UIntToHex(b));
  return pairs;
}

bool LooksLikeText(std::span<const std::uint8_t> Bytes, bool MoreFollows) {
  const auto verdict = TextVerdict(Bytes);
  return verdict == TTextVerdict::Text || (MoreFollows && verdict == TTextVerdict::TextIfMoreFollows);
}

// The size is asked of the system once, with the kind (CheckKindAndSize, per system).
std::uint64_t TFileReader::Size() {
  if (!FSizeKnown) CheckKindAndSize();
  return FSize;
}

std::size_t TFileReader::ReadAt(std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
  std::size_t done = 0;
  while (done < Buffer.size()) {
    const auto got = ReadSome(Offset + done, Buffer.subspan(done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

TDetection DetectBytes(std::span<const std::uint8_t> Bytes) {
  const auto count = Bytes.size();
  const auto block = std::min(count, LeadingBlockSize);
  return Detect(
      Bytes.data(), block, count == block,
      [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
        const auto got = Offset < count
                             ? std::min<std::size_t>(count - static_cast<std::size_t>(Offset), Buffer.size())
                             : 0;
        std::copy_n(Bytes.data() + Offset, got, Buffer.begin());
        return got;
      },
      [&](std::size_t Needed) { return count > Needed; });
}

TFileType DetectFileTypeOfBytes(const std::uint8_t* Bytes, std::size_t Count) {
  const auto block = std::min(Count, LeadingBlockSize);
  return Detect(
             Bytes, block, Count == block,
             [](std::uint64_t, std::span<std::uint8_t>) { return std::size_t{0}; },
             [](std::size_t) { return false; }, false)
      .FileType;
}

TDetection DetectHead(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt) {
  const auto block = std::min(Head.size(), LeadingBlockSize);
  return Detect(
      Head.data(), block, Size <= block,
      [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) { return ReadAt(Offset, Buffer); },
      [&](std::size_t Bytes) { return Size > Bytes; });
}

TFileType DetectFileTypeOfHead(std::span<const std::uint8_t> Head, std::uint64_t Size,
                               const TReadAt& ReadAt) {
  return DetectHead(Head, Size, ReadAt).FileType;
}

std::size_t ReadHeadBlock(TFileReader& File, std::span<std::uint8_t> Block) {
  // The content is what the reads give, by whatever route the file came: a regular file gives fewer
  // bytes than asked only where it ends, and a file of the system's own (/proc, /sys) reports a size (0, a
  // page) that says nothing of what it gives. One read takes a small file whole; another follows only
  // while the size reported says more should come, and its 0 then ends the file.
  auto got = File.ReadSome(0, Block);
  if (got != 0 && got < Block.size() && File.SizeKnown() && File.Size() > got)
    got += File.ReadAt(got, Block.subspan(got));
  // A listed file that filled the block (or gave nothing) is asked its kind and size after all: the answer
  // then needs the size, and a device reads like that.
  if (!File.SizeKnown() && (got == 0 || got == Block.size())) File.Size();
  return got;
}

TFileType DetectFileType(const std::filesystem::path& FileName, TPathKind Kind, TSharing Sharing) {
  TFileReader file(FileName, Kind, Sharing);
  std::uint8_t block[LeadingBlockSize];
  const auto got = ReadHeadBlock(file, block);
  return Detect(
             block, got, got < LeadingBlockSize,
             [](std::uint64_t, std::span<std::uint8_t>) { return std::size_t{0}; },
             [](std::size_t) { return false; }, false)
      .FileType;
}

TFileType DetectFileType(const std::filesystem::path& FileName, TPathKind Kind) {
  return DetectFileType(FileName, Kind, TSharing::ReadersOnly);
}

TFileType DetectFileType(const std::filesystem::path& FileName) {
  return DetectFileType(FileName, TPathKind::Unchecked);
}

TFileType DetectFileType(const plat::String& FileName) {
  return DetectFileType(ToPath(FileName));
}

TFileType DetectFileType(const wchar_t* FileName) {
  return DetectFileType(FileName != nullptr ? plat::String(FileName) : plat::String{});
}

std::vector<plat::String> GetFileHexBytes(const plat::String& FileName, std::int64_t Limit) {
  return GetFileHexBytes(ToPath(FileName), Limit);
}

std::vector<plat::String> GetFileHexBytes(const wchar_t* FileName, std::int64_t Limit) {
  return GetFileHexBytes(FileName != nullptr ? plat::String(FileName) : plat::String{}, Limit);
}

bool ExtensionNamesType(std::wstring_view Extension, TFileType FileType) {
  if (Extension.empty() || FileType == T::Unknown) return false;
  std::wstring lower(Extension);
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  if (lower == NamesOf(FileType).ShortName) return true;
  struct TAlias {
    T Type;
    std::wstring_view Extension;
  };
  // Other names of the same formats, and the everyday formats stored in one of them.
  static constexpr TAlias kAliases[] = {
      {T::Text, L"text"}, {T::Text, L"md"},   {T::Text, L"csv"},  {T::Text, L"tsv"},  {T::Text, L"log"},
      {T::Text, L"ini"},  {T::Text, L"cfg"},  {T::Text, L"conf"}, {T::Text, L"json"}, {T::Text, L"xml"},
      {T::Text, L"html"}, {T::Text, L"htm"},  {T::Text, L"css"},  {T::Text, L"js"},   {T::Text, L"c"},
      {T::Text, L"h"},    {T::Text, L"cpp"},  {T::Text, L"hpp"},  {T::Text, L"cs"},   {T::Text, L"py"},
      {T::Text, L"sh"},   {T::Text, L"bat"},  {T::Text, L"cmd"},  {T::Text, L"ps1"},  {T::Text, L"yml"},
      {T::Text, L"yaml"}, {T::Text, L"toml"}, {T::Text, L"svg"},  {T::Text, L"rtf"},  {T::Text, L"m3u"},
      {T::BMP, L"dib"},   {T::JPEG, L"jpg"},  {T::JPEG, L"jpe"},  {T::JPEG, L"jfif"}, {T::HEIC, L"heic"},
      {T::HEIC, L"hif"},  {T::TIFF, L"tif"},  {T::MP4, L"m4v"},   {T::MP4, L"m4a"},   {T::MKV, L"mka"},
      {T::MKV, L"mk3d"},  {T::MKV, L"webm"},  {T::MDI, L"midi"},  {T::OGG, L"oga"},   {T::OGG, L"ogv"},
      {T::OGG, L"opus"},  {T::SND, L"au"},    {T::M3U8, L"m3u"},  {T::EXE, L"dll"},   {T::EXE, L"sys"},
      {T::EXE, L"scr"},   {T::EXE, L"ocx"},   {T::EXE, L"cpl"},   {T::EXE, L"efi"},   {T::MSI, L"msp"},
      {T::MSI, L"mst"},   {T::MSI, L"doc"},   {T::MSI, L"xls"},   {T::MSI, L"ppt"},   {T::MSI, L"msg"},
      {T::Zip, L"docx"},  {T::Zip, L"xlsx"},  {T::Zip, L"pptx"},  {T::Zip, L"odt"},   {T::Zip, L"ods"},
      {T::Zip, L"odp"},   {T::Zip, L"epub"},  {T::Zip, L"jar"},   {T::Zip, L"apk"},   {T::Zip, L"xpi"},
      {T::Zip, L"vsix"},  {T::Zip, L"nupkg"}, {T::Zip, L"whl"},   {T::Zip, L"kmz"},   {T::GZip, L"gz"},
      {T::GZip, L"tgz"},  {T::LZIP, L"lz"},
  };
  return std::any_of(std::begin(kAliases), std::end(kAliases),
                     [&](const TAlias& a) { return a.Type == FileType && lower == a.Extension; });
}

} // namespace vex
