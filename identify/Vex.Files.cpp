#include "identify/Vex.Files.h"

#include <algorithm>
#include <array>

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

plat::String WithoutSpaces(std::wstring_view Text) {
  plat::String result;
  result.reserve(Text.size());
  for (const wchar_t c : Text)
    if (c != L' ') result += c;
  return result;
}

TSignatureEntry Entry(TFileType FileType, int Offset, std::initializer_list<std::wstring_view> Written) {
  TSignatureList list;
  for (const auto s : Written)
    list.push_back(WithoutSpaces(s));
  return {FileType, Offset, {std::move(list)}};
}

// Signatures as they are written in the catalogue, spaces and all; the table keeps only their
// space-free form, so nothing is rewritten while detections read it.
std::vector<TSignatureEntry> BuildSignatureTable() {
  using T = TFileType;
  std::vector<TSignatureEntry> table;
  table.reserve(FileTypeCount - 2);
  table.push_back(Entry(T::BMP, 0, {L"42 4D"}));
  table.push_back(Entry(T::PNG, 0, {L"89 50 4E 47 0D 0A 1A 0A"}));
  table.push_back(Entry(T::JPEG, 0, {L"FF D8 FF", L"49 46 00 01"}));
  table.push_back(Entry(T::GIF, 0, {L"47 49 46"}));
  table.push_back(Entry(T::HEIC, 4, {L"66 74 79 7068 65 69 63"}));
  table.push_back(Entry(T::TIFF, 0, {L"49 49 2A 00", L"4D 4D 00 2A"}));
  table.push_back(Entry(T::MP3, 0, {L"49 44 33", L"FF FB", L"FF F3", L"FF F2"}));
  TSignatureEntry mp4{T::MP4, 4, {}};
  for (const auto brand : {L"66 74 79 7069 73 6F 6D", L"66 74 79 704D 53 4E 56", L"66 74 79 706D 70 34 32"})
    mp4.Lists.push_back({WithoutSpaces(brand)});
  table.push_back(std::move(mp4));
  table.push_back(Entry(T::MKV, 0, {L"1A 45 DF A3"}));
  table.push_back(Entry(T::FLAC, 0, {L"66 4C 61 43"}));
  table.push_back(Entry(T::MDI, 0, {L"4D 54 68 64"}));
  table.push_back(Entry(T::OGG, 0, {L"4F 67 67 53"}));
  table.push_back(Entry(T::SND, 0, {L"2E 73 6E 64"}));
  table.push_back(Entry(T::M3U8, 0, {L"23 45 58 54 4D 33 55"}));
  table.push_back(Entry(T::EXE, 0, {L"4D 5A"}));
  table.push_back(Entry(T::MSI, 0, {L"D0 CF 11 E0 A1 B1 1A E1"}));
  table.push_back(Entry(T::Zip, 0, {L"50 4B 03 04", L"50 4B 05 06", L"50 4B 07 08"}));
  table.push_back(Entry(T::GZip, 0, {L"1F 8B"}));
  table.push_back(Entry(T::Zip7, 0, {L"37 7A BC AF 27 1C"}));
  table.push_back(Entry(T::Cabinet, 0, {L"4D 53 43 46"}));
  table.push_back(Entry(T::TAR, 0, {L"75 73 74 61 72 00 30 30", L"75 73 74 61 72 20 20 00"}));
  table.push_back(Entry(T::RAR, 0, {L"52 61 72 21 1A 07 00", L"52 61 72 21 1A 07 01 00"}));
  table.push_back(Entry(T::LZIP, 0, {L"4C 5A 49 50"}));
  table.push_back(Entry(T::ISO, 0, {L"43 44 30 30 31", L"49 73 5A 21"}));
  table.push_back(Entry(T::PDF, 0, {L"25 50 44 46 2D"}));
  table.push_back(Entry(T::HLP, 0, {L"3F 5F"}));
  table.push_back(Entry(T::CHM, 0, {L"49 54 53 46 03 00 00 00"}));
  return table;
}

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

const std::vector<TSignatureEntry>& SignatureTable() {
  static const std::vector<TSignatureEntry> table = BuildSignatureTable();
  return table;
}

plat::String UIntToHex(std::uint64_t Value) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  plat::String text(16, L'0');
  for (int i = 15; i >= 0; --i, Value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[Value & 0xF];
  const auto firstSignificant = std::min(text.find_first_not_of(L'0'), text.size() - 2);
  return text.substr(firstSignificant);
}

bool HexStartsWithAny(std::wstring_view Hex, const TSignatureList& Signatures) {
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
  for (const auto& entry : SignatureTable()) {
    const auto from = FromByte(hex, entry.Offset);
    for (const auto& list : entry.Lists)
      if (HexStartsWithAny(from, list)) return entry.FileType;
  }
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
