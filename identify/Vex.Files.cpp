#include "identify/Vex.Files.h"

#include <algorithm>
#include <array>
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
    {L"jpeg", L"Joint Photography Experts Group"},
    {L"gif", L"Graphics Interchange Format"},
    {L"heif", L"High Efficency Image Codec"},
    {L"tiff", L"Tagged Image File Format"},
    {L"mp3", L"MPEG Layer-3"},
    {L"mp4", L"MPEG Layer-4"},
    {L"mkv", L"Matroska Video Container"},
    {L"flac", L"Free Lossless Audio Codec"},
    {L"mdi", L"MDI"},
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
    {T::BMP, kBmpLists},   {T::PNG, kPngLists},         {T::JPEG, kJpegLists}, {T::GIF, kGifLists},
    {T::HEIC, kHeicLists}, {T::TIFF, kTiffLists},       {T::MP3, kMp3Lists},   {T::MP4, kMp4Lists},
    {T::MKV, kMkvLists},   {T::FLAC, kFlacLists},       {T::MDI, kMidiLists},  {T::OGG, kOggLists},
    {T::SND, kSndLists},   {T::M3U8, kM3u8Lists},       {T::EXE, kExeLists},   {T::MSI, kMsiLists},
    {T::Zip, kZipLists},   {T::GZip, kGzipLists},       {T::Zip7, kZip7Lists}, {T::Cabinet, kCabinetLists},
    {T::TAR, kTarLists},   {T::RAR, kRarLists},         {T::LZIP, kLzipLists}, {T::ISO, kIsoLists},
    {T::PDF, kPdfLists},   {T::HLP, kHlpLists},         {T::CHM, kChmLists},
};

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

// The hex text without the digits of its first Offset bytes; empty when it is not longer than that.
std::wstring_view FromByte(std::wstring_view Hex, int Offset) {
  const auto skip = static_cast<std::size_t>(Offset) * 2;
  return Hex.size() > skip ? Hex.substr(skip) : std::wstring_view{};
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

std::vector<plat::String> GetFileHexBytes(const std::filesystem::path& FileName, std::int64_t Limit) {
  const auto bytes = ReadFileBytes(FileName, Limit);
  std::vector<plat::String> pairs;
  pairs.reserve(bytes.size());
  for (const auto b : bytes)
    pairs.push_back(UIntToHex(b));
  return pairs;
}

TFileType DetectFileTypeOfBytes(const std::uint8_t* Bytes, std::size_t Count) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  Count = std::min<std::size_t>(Count, DetectedByteCount);
  plat::String hex;
  hex.reserve(Count * 2);
  for (std::size_t i = 0; i < Count; ++i) {
    hex += kDigits[Bytes[i] >> 4];
    hex += kDigits[Bytes[i] & 0xF];
  }
  if (hex.empty()) return TFileType::Text;
  for (const auto& entry : kSignatureTable)
    for (const auto& list : entry.Lists)
      if (HexStartsWithAny(FromByte(hex, list.Offset), list.Signatures)) return entry.FileType;
  return TFileType::Text;
}

TFileType DetectFileType(const std::filesystem::path& FileName) {
  std::uint8_t bytes[DetectedByteCount];
  return DetectFileTypeOfBytes(bytes, ReadLeadingBytes(FileName, bytes));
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

} // namespace vex
