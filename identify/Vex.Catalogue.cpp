#include "identify/Vex.Catalogue.h"

#include <algorithm>
#include <array>

namespace vex {

namespace {

using S = std::wstring_view;
using G = TFormatGroup;

// Usual extensions of the signature table's types: the first is the one a rename gives.
constexpr S kTxt[] = {L"txt", L"text", L"md", L"csv", L"tsv", L"log", L"ini", L"cfg", L"conf", L"json", L"xml",
                      L"html", L"htm", L"css", L"js", L"c", L"h", L"cpp", L"hpp", L"cs", L"py", L"sh", L"bat",
                      L"cmd", L"ps1", L"yml", L"yaml", L"toml", L"svg", L"rtf", L"m3u"};
constexpr S kBmp[] = {L"bmp", L"dib"};
constexpr S kPng[] = {L"png"};
constexpr S kJpeg[] = {L"jpg", L"jpeg", L"jpe", L"jfif"};
constexpr S kGif[] = {L"gif"};
constexpr S kHeif[] = {L"heic", L"heif", L"hif"};
constexpr S kTiff[] = {L"tif", L"tiff"};
constexpr S kMp3[] = {L"mp3"};
constexpr S kMp4[] = {L"mp4", L"m4v", L"m4a"};
constexpr S kMkv[] = {L"mkv", L"mka", L"mk3d", L"webm"};
constexpr S kFlac[] = {L"flac"};
constexpr S kMid[] = {L"mid", L"midi"};
constexpr S kOgg[] = {L"ogg", L"oga", L"ogv", L"opus"};
constexpr S kSnd[] = {L"au", L"snd"};
constexpr S kM3u8[] = {L"m3u8", L"m3u"};
constexpr S kExe[] = {L"exe", L"dll", L"sys", L"scr", L"ocx", L"cpl", L"efi"};
constexpr S kMsi[] = {L"msi", L"msp", L"mst", L"doc", L"xls", L"ppt", L"msg"};
constexpr S kZip[] = {L"zip", L"docx", L"xlsx", L"pptx", L"odt", L"ods", L"odp", L"epub", L"jar", L"apk",
                      L"xpi", L"vsix", L"nupkg", L"whl", L"kmz"};
constexpr S kGzip[] = {L"gz", L"tgz", L"gzip"};
constexpr S k7z[] = {L"7z"};
constexpr S kCab[] = {L"cab"};
constexpr S kTar[] = {L"tar"};
constexpr S kRar[] = {L"rar"};
constexpr S kLzip[] = {L"lz", L"lzip"};
constexpr S kIso[] = {L"iso"};
constexpr S kPdf[] = {L"pdf"};
constexpr S kHlp[] = {L"hlp"};
constexpr S kChm[] = {L"chm"};

// One row per type of the signature table, in TFileType order, with FileTypeToString's and
// FileTypeToDescription's names.
const std::array<TFormat, FileTypeCount> kDesignRows{{
    {L"Unknown", L"Unknown", L"application/octet-stream", G::Unknown, {}},
    {L"txt", L"Text document", L"text/plain", G::Text, kTxt},
    {L"bmp", L"Bitmap", L"image/bmp", G::Image, kBmp},
    {L"png", L"Portable Network Graphic", L"image/png", G::Image, kPng},
    {L"jpeg", L"Joint Photographic Experts Group", L"image/jpeg", G::Image, kJpeg},
    {L"gif", L"Graphics Interchange Format", L"image/gif", G::Image, kGif},
    {L"heif", L"High Efficiency Image Codec", L"image/heic", G::Image, kHeif},
    {L"tiff", L"Tagged Image File Format", L"image/tiff", G::Image, kTiff},
    {L"mp3", L"MPEG Layer-3", L"audio/mpeg", G::Audio, kMp3},
    {L"mp4", L"MPEG-4 Video", L"video/mp4", G::Video, kMp4},
    {L"mkv", L"Matroska Video Container", L"video/x-matroska", G::Video, kMkv},
    {L"flac", L"Free Lossless Audio Codec", L"audio/flac", G::Audio, kFlac},
    {L"mid", L"MIDI Sequence", L"audio/midi", G::Audio, kMid},
    {L"ogg", L"OGG", L"audio/ogg", G::Audio, kOgg},
    {L"snd", L"Sound", L"audio/basic", G::Audio, kSnd},
    {L"m3u8", L"Text Playlist file", L"application/vnd.apple.mpegurl", G::Text, kM3u8},
    {L"exe", L"Executable", L"application/vnd.microsoft.portable-executable", G::Executable, kExe},
    {L"msi", L"Microsoft Installer", L"application/x-msi", G::Archive, kMsi},
    {L"zip", L"Zipped Archive", L"application/zip", G::Archive, kZip},
    {L"gzip", L"GZipped Archive", L"application/gzip", G::Archive, kGzip},
    {L"7z", L"7Zip Archive", L"application/x-7z-compressed", G::Archive, k7z},
    {L"cab", L"Windows Cabinet Archive", L"application/vnd.ms-cab-compressed", G::Archive, kCab},
    {L"tar", L"Tarred Archive", L"application/x-tar", G::Archive, kTar},
    {L"rar", L"RAR Archive", L"application/vnd.rar", G::Archive, kRar},
    {L"lzip", L"LZIP Archive", L"application/x-lzip", G::Archive, kLzip},
    {L"iso", L"Disk Image", L"application/x-iso9660-image", G::Archive, kIso},
    {L"pdf", L"Portable Document Format", L"application/pdf", G::Document, kPdf},
    {L"hlp", L"Windows Help File", L"application/winhlp", G::Document, kHlp},
    {L"chm", L"Windows Help File", L"application/vnd.ms-htmlhelp", G::Document, kChm},
}};

const std::array<const TFormat*, FileTypeCount> kRows = [] {
  std::array<const TFormat*, FileTypeCount> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = &kDesignRows[i];
  return rows;
}();

TIdentity Named(TFileType FileType) {
  TIdentity identity;
  identity.FileType = FileType;
  identity.Format = &FormatOfFileType(FileType);
  return identity;
}

} // namespace

std::wstring_view FormatGroupName(TFormatGroup Group) {
  static constexpr S kNames[] = {L"unknown", L"image", L"audio",      L"video", L"archive", L"document",
                                 L"executable", L"font", L"database", L"text",  L"data"};
  const auto index = static_cast<std::size_t>(Group);
  return index < std::size(kNames) ? kNames[index] : kNames[0];
}

bool TIdentity::Certain() const noexcept {
  return Format != nullptr && Format->Group != TFormatGroup::Unknown && Format->Group != TFormatGroup::Text &&
         FileType != TFileType::Text && FileType != TFileType::Unknown;
}

const TFormat& FormatOfFileType(TFileType FileType) {
  const auto index = static_cast<std::size_t>(FileType);
  return index < kDesignRows.size() ? kDesignRows[index] : kDesignRows[0];
}

std::span<const TFormat* const> Catalogue() {
  return kRows;
}

TIdentity IdentifyFile(const std::filesystem::path& FileName, TPathKind Kind) {
  return Named(DetectFileType(FileName, Kind));
}

TIdentity IdentifyBytes(std::span<const std::uint8_t> Bytes) {
  return Named(DetectFileTypeOfBytes(Bytes.data(), Bytes.size()));
}

bool ExtensionMatches(std::wstring_view Extension, const TIdentity& Identity) {
  if (Extension.empty() || Identity.Format == nullptr) return false;
  std::wstring lower(Extension);
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  const auto& extensions = Identity.Format->Extensions;
  return std::find(extensions.begin(), extensions.end(), S(lower)) != extensions.end();
}

} // namespace vex
