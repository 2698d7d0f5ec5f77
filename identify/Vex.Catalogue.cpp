#include "identify/Vex.Catalogue.h"

#include "identify/Vex.Containers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace vex {

namespace {

using namespace std::string_view_literals;
using S = std::wstring_view;
using G = TFormatGroup;
using T = TFileType;

constexpr std::uint32_t Bit(T Type) {
  return 1u << static_cast<unsigned>(Type);
}
// Rows tried on what the signature table calls Unknown or Text, and on Unknown alone (rows that look at the
// file's end: a text file never pays for that read).
constexpr std::uint32_t kGeneral = Bit(T::Unknown) | Bit(T::Text);
constexpr std::uint32_t kBinary = Bit(T::Unknown);
constexpr T kNoDesign = static_cast<T>(0xFF);

// One format of the catalogue.
//   Design   the signature-table type whose answer the row is (kNoDesign for none); the answer when nothing
//            in the type's family proves more.
//   Tried    the signature table's answers the row is tried on, in table order: kGeneral for what the table
//            leaves unnamed, Bit(T::Zip) for a format inside a Zip archive, and so on.
//   Match    byte patterns, all of which must hold: "0='RIFF' 8='WAVE'". An offset below zero counts from the
//            file's end. Values are hex (with "&mask"), 'text' with \xHH escapes, i'text' for any case of
//            ASCII letters, u'text' for UTF-16LE; alternatives are separated by " | ".
//   Rule     a named look inside the file, with its argument: "zip-entry word/" (see kRules).
//   Sample   a minimal file of the format: patterns as in Match on zero bytes ("#N" makes it N bytes long),
//            or "@zip entry;entry=stored data", "@cfb clsid=hex;Stream".
struct TRowData {
  S ShortName;
  S Description;
  S MimeType;
  G Group;
  S Extensions; // separated by spaces; the first is the one a rename gives
  T Design;
  std::uint32_t Tried;
  std::string_view Match;
  std::string_view Rule;
  std::string_view Sample;
  bool Textual = false;
};

constexpr auto N = kNoDesign;
constexpr std::uint32_t kNone = 0;

// The catalogue. Where rows are tried on the same answers, the earlier one wins: a narrower format comes
// before the one it is a kind of (deb before ar, an APK before a JAR).
constexpr TRowData kRows[] = {
    // The signature table's own answers for nothing and for text.
    {L"Unknown", L"Unknown", L"application/octet-stream", G::Unknown, L"", T::Unknown, kNone, "", "", "0=00FE01FD"},
    {L"txt", L"Text document", L"text/plain", G::Text,
     // Extensions binary formats share with text ones: CONFIG.SYS, Wavefront .obj models, TypeScript's .ts and
     // .mts, Python's .pth path files, message catalogues' .msg, .po and .pot, Graphviz's .dot.
     L"txt text md csv tsv log ini cfg conf json xml html htm css js c h cpp hpp cs py sh bat cmd ps1 yml yaml toml "
     L"sys obj ts mts cts pth msg dot po pot "
     L"svg rtf m3u",
     T::Text, kNone, "", "", "0='plain words\\n'", true},

    // Images
    {L"bmp", L"Bitmap", L"image/bmp", G::Image, L"bmp dib", T::BMP, kNone, "", "", "0='BM' 2=46000000 10=36000000 #64"},
    {L"png", L"Portable Network Graphic", L"image/png", G::Image, L"png", T::PNG, kNone, "", "",
     "0=89504E470D0A1A0A0000000D'IHDR'"},
    {L"jpeg", L"Joint Photographic Experts Group", L"image/jpeg", G::Image, L"jpg jpeg jpe jfif", T::JPEG, kNone, "",
     "", "0=FFD8FFE00010'JFIF'00"},
    {L"gif", L"Graphics Interchange Format", L"image/gif", G::Image, L"gif", T::GIF, kNone, "", "", "0='GIF89a'0A000A00F70000"},
    {L"avif", L"AV1 image", L"image/avif", G::Image, L"avif", N, kGeneral | Bit(T::HEIC), "4='ftyp'",
     "bmff-major avif|avis", "0=00000018'ftypavif'00000000'mif1miaf'"},
    {L"heic", L"HEIC image", L"image/heic", G::Image, L"heic heif hif", N, kGeneral | Bit(T::HEIC), "4='ftyp'",
     "bmff-major heic|heix|hevc|hevx|heim|heis|hevm|hevs", "0=00000018'ftypheic'00000000'mif1heic'"},
    {L"heif", L"High Efficiency Image Codec", L"image/heif", G::Image, L"heif heic hif", T::HEIC, kGeneral,
     "4='ftyp'", "bmff-major mif1|msf1|heif", "0=00000018'ftypmif1'00000000'mif1heic'"},
    {L"tiff", L"Tagged Image File Format", L"image/tiff", G::Image, L"tif tiff", T::TIFF, kNone, "", "",
     "0=49492A0008000000"},
    {L"webp", L"WebP image", L"image/webp", G::Image, L"webp", N, kGeneral, "0='RIFF' 8='WEBPVP8'", "",
     "0='RIFF'1A000000'WEBPVP8 '"},
    {L"jxl", L"JPEG XL image", L"image/jxl", G::Image, L"jxl", N, kGeneral,
     "0=FF0A | 0=0000000C'JXL '0D0A870A", "", "0=0000000C'JXL '0D0A870A"},
    {L"jp2", L"JPEG 2000 image", L"image/jp2", G::Image, L"jp2 jpx jpf", N, kGeneral, "0=0000000C'jP  '0D0A870A",
     "", "0=0000000C'jP  '0D0A870A00000014'ftypjp2 '"},
    // An icon and a cursor share their layout, and tools write either under the other's name.
    {L"ico", L"Windows icon", L"image/vnd.microsoft.icon", G::Image, L"ico cur", N, kGeneral, "0=00000100", "icon",
     "0=0000010001001010000001002000680400001600 #40"},
    {L"cur", L"Windows cursor", L"image/x-win-bitmap", G::Image, L"cur ico", N, kGeneral, "0=00000200", "icon",
     "0=0000020001002020000010001000300100001600 #40"},
    {L"psd", L"Photoshop image", L"image/vnd.adobe.photoshop", G::Image, L"psd psb", N, kGeneral,
     "0='8BPS'0001 | 0='8BPS'0002", "", "0='8BPS'0001000000000000000300000010000000100008"},
    {L"dds", L"DirectDraw Surface", L"image/vnd-ms.dds", G::Image, L"dds", N, kGeneral, "0='DDS '7C000000", "",
     "0='DDS '7C000000"},
    {L"hdr", L"Radiance HDR image", L"image/vnd.radiance", G::Image, L"hdr pic", N, kGeneral,
     "0='#?RADIANCE\\n' | 0='#?RGBE\\n'", "", "0='#?RADIANCE\\nFORMAT=32-bit_rle_rgbe\\n\\n'"},
    {L"exr", L"OpenEXR image", L"image/x-exr", G::Image, L"exr", N, kGeneral, "0=762F3101", "", "0=762F310102000000"},
    {L"qoi", L"Quite OK image", L"image/x-qoi", G::Image, L"qoi", N, kGeneral, "0='qoif'", "",
     "0='qoif'00000010000000100400"},
    {L"wmf", L"Windows Metafile", L"image/wmf", G::Image, L"wmf", N, kGeneral,
     "0=D7CDC69A0000 | 0=0100090000 | 0=0200090000", "", "0=D7CDC69A0000"},
    {L"emf", L"Enhanced Metafile", L"image/emf", G::Image, L"emf", N, kGeneral, "0=01000000 40=' EMF'", "",
     "0=010000006C000000 40=' EMF'00000100 #108"},
    {L"xcf", L"GIMP image", L"image/x-xcf", G::Image, L"xcf", N, kGeneral, "0='gimp xcf '", "",
     "0='gimp xcf v011\\x00'"},

    // Audio
    {L"mp3", L"MPEG Layer-3", L"audio/mpeg", G::Audio, L"mp3 mp2 mp1 mpga", T::MP3, kGeneral, "0=FFE0&FFE0", "mpeg-audio",
     "0='ID3'0400000000000A"},
    // ADTS and FLAC streams may begin with an ID3 tag, which the table takes for MP3: looked at past the tag.
    {L"aac", L"AAC audio (ADTS)", L"audio/x-hx-aac-adts", G::Audio, L"aac adts", N, kGeneral | Bit(T::MP3),
     "0=FFF0&FFF6 | 0='ID3'", "adts",
     "0=FFF15080013FFC0000FFF15080013FFC"},
    {L"wav", L"Waveform audio", L"audio/x-wav", G::Audio, L"wav wave", N, kGeneral,
     "0='RIFF' 8='WAVE' | 0='RF64' 8='WAVE'", "", "0='RIFF'24000000'WAVEfmt '"},
    {L"aiff", L"Audio Interchange File", L"audio/x-aiff", G::Audio, L"aiff aif aifc", N, kGeneral,
     "0='FORM' 8='AIFF' | 0='FORM' 8='AIFC'", "", "0='FORM'00000004'AIFF'"},
    {L"flac", L"Free Lossless Audio Codec", L"audio/flac", G::Audio, L"flac", T::FLAC, Bit(T::MP3), "0='ID3'",
     "after-id3 fLaC",
     "0='fLaC'00000022"},
    {L"opus", L"Opus audio", L"audio/ogg", G::Audio, L"opus ogg oga", N, Bit(T::OGG), "", "ogg-packet OpusHead",
     "0='OggS'0002 26=0113'OpusHead'01"},
    {L"spx", L"Speex audio", L"audio/ogg", G::Audio, L"spx ogg oga", N, Bit(T::OGG), "", "ogg-packet Speex   ",
     "0='OggS'0002 26=0150'Speex   '"},
    {L"oga", L"Ogg FLAC audio", L"audio/ogg", G::Audio, L"oga ogg", N, Bit(T::OGG), "", "ogg-packet \\x7FFLAC",
     "0='OggS'0002 26=01337F'FLAC'"},
    {L"ogv", L"Ogg Theora video", L"video/ogg", G::Video, L"ogv ogg", N, Bit(T::OGG), "", "ogg-packet \\x80theora",
     "0='OggS'0002 26=012A80'theora'"},
    {L"ogg", L"OGG", L"audio/ogg", G::Audio, L"ogg oga ogv opus", T::OGG, Bit(T::OGG), "", "ogg-packet \\x01vorbis",
     "0='OggS'0002 26=011E01'vorbis'"},
    {L"amr", L"AMR audio", L"audio/amr", G::Audio, L"amr awb", N, kGeneral, "0='#!AMR\\n' | 0='#!AMR-WB\\n'", "",
     "0='#!AMR\\n'3C48F5"},
    {L"m4a", L"MPEG-4 audio", L"audio/x-m4a", G::Audio, L"m4a m4b m4p", N, kGeneral, "4='ftyp'",
     "bmff-major M4A |M4B |M4P ", "0=00000018'ftypM4A '00000000'M4A isom'"},
    {L"wma", L"Windows Media Audio", L"video/x-ms-asf", G::Audio, L"wma asf", N, kGeneral,
     "0=3026B2758E66CF11A6D900AA0062CE6C", "asf-stream audio",
     "0=3026B2758E66CF11A6D900AA0062CE6C 30=9107DCB7B7A9CF118EE600C00C205365 54=409E69F84D5BCF11A8FD00805F5C442B"},
    {L"mid", L"MIDI Sequence", L"audio/midi", G::Audio, L"mid midi", T::MDI, kNone, "", "", "0='MThd'00000006"},
    {L"snd", L"Sound", L"audio/basic", G::Audio, L"au snd", T::SND, kNone, "", "", "0='.snd'00000018"},

    // Video
    {L"mp4", L"MPEG-4 Video", L"video/mp4", G::Video, L"mp4 m4v m4a", T::MP4, kGeneral, "4='ftyp'",
     "bmff-major mp41|iso2|iso3|iso4|iso5|iso6|iso7|iso8|iso9|avc1|dash|mmp4|f4v |NDAS|MSNV|isom|mp42",
     "0=00000018'ftypisom'00000200'isomiso2'"},
    {L"m4v", L"MPEG-4 video (Apple)", L"video/x-m4v", G::Video, L"m4v", N, kGeneral, "4='ftyp'",
     "bmff-major M4V |M4VH|M4VP", "0=00000018'ftypM4V '00000001'M4V M4A '"},
    {L"mov", L"QuickTime movie", L"video/quicktime", G::Video, L"mov qt", N, kGeneral, "", "quicktime",
     "0=00000014'ftypqt  '00000200'qt  '"},
    {L"3gp", L"3GPP video", L"video/3gpp", G::Video, L"3gp 3gpp", N, kGeneral, "4='ftyp3g'",
     "bmff-major 3gp4|3gp5|3gp6|3gp7|3gg6|3ge6|3ge7|3gs7|3gr6", "0=00000018'ftyp3gp5'00000000'3gp5isom'"},
    {L"3g2", L"3GPP2 video", L"video/3gpp2", G::Video, L"3g2 3gp2", N, kGeneral, "4='ftyp3g2'",
     "bmff-major 3g2a|3g2b|3g2c", "0=00000018'ftyp3g2a'00000000'3g2aisom'"},
    {L"webm", L"WebM video", L"video/webm", G::Video, L"webm", N, Bit(T::MKV), "", "ebml-doctype webm",
     "0=1A45DFA39F 5=4282847765626D"},
    {L"mkv", L"Matroska Video Container", L"video/x-matroska", G::Video, L"mkv mka mk3d webm", T::MKV, kNone, "", "",
     "0=1A45DFA3A3 5=428288'matroska'"},
    {L"avi", L"AVI video", L"video/x-msvideo", G::Video, L"avi", N, kGeneral, "0='RIFF' 8='AVI '", "",
     "0='RIFF'00000000'AVI LIST'"},
    {L"flv", L"Flash video", L"video/x-flv", G::Video, L"flv", N, kGeneral, "0='FLV'01", "", "0='FLV'010500000009"},
    {L"mpg", L"MPEG program stream", L"video/mpeg", G::Video, L"mpg mpeg vob", N, kGeneral, "0=000001BA", "",
     "0=000001BA44000400040101"},
    {L"m2v", L"MPEG video stream", L"video/mpeg", G::Video, L"m2v mpv m1v", N, kGeneral, "0=000001B3", "",
     "0=000001B314000F"},
    {L"ts", L"MPEG transport stream", L"video/MP2T", G::Video, L"ts m2t mts", N, kGeneral, "0=47 188=47 376=47", "",
     "0=474000 188=471FFF 376=471FFF #564"},
    {L"wmv", L"Windows Media Video", L"video/x-ms-asf", G::Video, L"wmv asf", N, kGeneral,
     "0=3026B2758E66CF11A6D900AA0062CE6C", "asf-stream video",
     "0=3026B2758E66CF11A6D900AA0062CE6C 30=9107DCB7B7A9CF118EE600C00C205365 54=C0EF19BC4D5BCF11A8FD00805F5C442B"},
    {L"asf", L"Advanced Systems Format", L"video/x-ms-asf", G::Video, L"asf wmv wma", N, kGeneral,
     "0=3026B2758E66CF11A6D900AA0062CE6C", "", "0=3026B2758E66CF11A6D900AA0062CE6C #64"},

    // Archives and compressed streams
    {L"zip", L"Zipped Archive", L"application/zip", G::Archive,
     L"zip xpi cbz key numbers pages 3mf vsdx vssx vstx pth xps oxps appx msix aar ipa", T::Zip, kNone, "", "",
     "@zip hello.txt=hi"},
    {L"gzip", L"GZipped Archive", L"application/gzip", G::Archive, L"gz tgz gzip", T::GZip, kNone, "", "",
     "0=1F8B0800"},
    {L"7z", L"7Zip Archive", L"application/x-7z-compressed", G::Archive, L"7z", T::Zip7, kNone, "", "",
     "0=377ABCAF271C0004"},
    {L"cab", L"Windows Cabinet Archive", L"application/vnd.ms-cab-compressed", G::Archive, L"cab", T::Cabinet, kNone,
     "", "", "0='MSCF'00000000"},
    {L"tar", L"Tarred Archive", L"application/x-tar", G::Archive, L"tar", T::TAR, kNone, "", "",
     "0='a.txt' 257='ustar\\x0000' #512"},
    {L"rar", L"RAR Archive", L"application/x-rar", G::Archive, L"rar", T::RAR, kNone, "", "", "0='Rar!'1A0700"},
    {L"lzip", L"LZIP Archive", L"application/x-lzip", G::Archive, L"lz lzip", T::LZIP, kNone, "", "", "0='LZIP'01"},
    {L"iso", L"Disk Image", L"application/x-iso9660-image", G::Archive, L"iso", T::ISO, kNone, "", "",
     "32769='CD001'01 #34816"},
    {L"bz2", L"bzip2 compressed data", L"application/x-bzip2", G::Archive, L"bz2 tbz2 tbz", N, kGeneral,
     "0='BZh' 4=314159265359 | 0='BZh' 4=177245385090", "", "0='BZh91AY&SY'"},
    {L"xz", L"XZ compressed data", L"application/x-xz", G::Archive, L"xz txz", N, kGeneral, "0=FD377A585A00", "",
     "0=FD377A585A000004"},
    {L"zst", L"Zstandard compressed data", L"application/zstd", G::Archive, L"zst tzst", N, kGeneral, "0=28B52FFD", "",
     "0=28B52FFD2400"},
    {L"lz4", L"LZ4 compressed data", L"application/x-lz4", G::Archive, L"lz4", N, kGeneral,
     "0=04224D18 | 0=02214C18", "", "0=04224D186440A7"},
    {L"lzma", L"LZMA compressed data", L"application/x-lzma", G::Archive, L"lzma", N, kBinary, "0=5D0000", "lzma",
     "0=5D00008000FFFFFFFFFFFFFFFF00"},
    {L"z", L"compress'd data", L"application/x-compress", G::Archive, L"z taz", N, kGeneral, "0=1F9D", "",
     "0=1F9D90"},
    {L"cpio", L"cpio archive", L"application/x-cpio", G::Archive, L"cpio", N, kGeneral,
     "0='070701' | 0='070702' | 0='070707' | 0=C771 | 0=71C7", "", "0='07070100000000'"},
    {L"deb", L"Debian package", L"application/vnd.debian.binary-package", G::Archive, L"deb udeb", N, kGeneral,
     "0='!<arch>\\ndebian-binary'", "", "0='!<arch>\\ndebian-binary   '"},
    {L"a", L"ar archive", L"application/x-archive", G::Archive, L"a ar lib", N, kGeneral, "0='!<arch>\\n'", "",
     "0='!<arch>\\n/               '"},
    {L"rpm", L"RPM package", L"application/x-rpm", G::Archive, L"rpm", N, kGeneral, "0=EDABEEDB", "",
     "0=EDABEEDB03000000"},
    {L"wim", L"Windows Imaging archive", L"application/x-ms-wim", G::Archive, L"wim esd swm", N, kGeneral,
     "0='MSWIM'000000", "", "0='MSWIM'000000D0000000"},
    {L"dmg", L"Apple disk image", L"application/x-apple-diskimage", G::Archive, L"dmg", N, kBinary, "-512='koly'",
     "", "0=78DA #1024 -512='koly'00000004"},
    {L"vhd", L"Virtual PC disk image", L"application/x-virtualbox-vhd", G::Archive, L"vhd", N, kBinary,
     "0='conectix' | -512='conectix'", "", "0=EB3C90 510=55AA #1536 -512='conectix'00000002"},
    {L"vhdx", L"Hyper-V disk image", L"application/x-vhdx", G::Archive, L"vhdx", N, kGeneral, "0='vhdxfile'", "",
     "0='vhdxfile'"},
    {L"qcow2", L"QEMU disk image", L"application/x-qemu-disk", G::Archive, L"qcow2 qcow", N, kGeneral, "0='QFI'FB",
     "", "0='QFI'FB00000003"},
    {L"vmdk", L"VMware disk image", L"application/x-vmdk-disk", G::Archive, L"vmdk", N, kGeneral, "0='KDMV'", "",
     "0='KDMV'01000000"},
    {L"squashfs", L"SquashFS filesystem", L"application/x-squashfs", G::Archive, L"squashfs sqsh sfs", N, kGeneral,
     "0='hsqs' | 0='sqsh'", "", "0='hsqs'0200000000000000"},

    // Documents
    {L"pdf", L"Portable Document Format", L"application/pdf", G::Document, L"pdf", T::PDF, kNone, "", "",
     "0='%PDF-1.7\\n'"},
    {L"rtf", L"Rich Text Format", L"text/rtf", G::Document, L"rtf", N, kGeneral, "0='{\\\\rtf'", "",
     "0='{\\\\rtf1\\\\ansi hello}'", true},
    {L"eps", L"Encapsulated PostScript", L"application/postscript", G::Document, L"eps epsf epsi", N, kGeneral,
     "0='%!PS-Adobe-' 14=' EPSF-' | 0=C5D0D3C6", "", "0='%!PS-Adobe-3.0 EPSF-3.0\\n'", true},
    {L"ps", L"PostScript document", L"application/postscript", G::Document, L"ps", N, kGeneral, "0='%!PS'", "",
     "0='%!PS-Adobe-3.0\\n'", true},
    {L"docx", L"Word document", L"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     G::Document, L"docx docm dotx dotm", N, Bit(T::Zip), "", "zip-entry word/", "@zip [Content_Types].xml;word/document.xml"},
    {L"xlsx", L"Excel workbook", L"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", G::Document,
     L"xlsx xlsm xltx xltm xlsb xlam", N, Bit(T::Zip), "", "zip-entry xl/", "@zip [Content_Types].xml;xl/workbook.xml"},
    {L"pptx", L"PowerPoint presentation", L"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     G::Document, L"pptx pptm potx potm ppsx ppsm ppam", N, Bit(T::Zip), "", "zip-entry ppt/",
     "@zip [Content_Types].xml;ppt/presentation.xml"},
    {L"odt", L"OpenDocument text", L"application/vnd.oasis.opendocument.text", G::Document, L"odt ott", N, Bit(T::Zip), "",
     "zip-mimetype application/vnd.oasis.opendocument.text",
     "@zip mimetype=application/vnd.oasis.opendocument.text;content.xml"},
    {L"ods", L"OpenDocument spreadsheet", L"application/vnd.oasis.opendocument.spreadsheet", G::Document, L"ods ots", N,
     Bit(T::Zip), "", "zip-mimetype application/vnd.oasis.opendocument.spreadsheet",
     "@zip mimetype=application/vnd.oasis.opendocument.spreadsheet;content.xml"},
    {L"odp", L"OpenDocument presentation", L"application/vnd.oasis.opendocument.presentation", G::Document, L"odp otp", N,
     Bit(T::Zip), "", "zip-mimetype application/vnd.oasis.opendocument.presentation",
     "@zip mimetype=application/vnd.oasis.opendocument.presentation;content.xml"},
    {L"odg", L"OpenDocument drawing", L"application/vnd.oasis.opendocument.graphics", G::Document, L"odg otg", N,
     Bit(T::Zip), "", "zip-mimetype application/vnd.oasis.opendocument.graphics",
     "@zip mimetype=application/vnd.oasis.opendocument.graphics;content.xml"},
    // The templates say so in their stored mimetype.
    {L"ott", L"OpenDocument text template", L"application/vnd.oasis.opendocument.text-template", G::Document, L"ott", N, Bit(T::Zip), "",
     "zip-mimetype application/vnd.oasis.opendocument.text-template", "@zip mimetype=application/vnd.oasis.opendocument.text-template;content.xml"},
    {L"ots", L"OpenDocument spreadsheet template", L"application/vnd.oasis.opendocument.spreadsheet-template", G::Document, L"ots", N, Bit(T::Zip), "",
     "zip-mimetype application/vnd.oasis.opendocument.spreadsheet-template", "@zip mimetype=application/vnd.oasis.opendocument.spreadsheet-template;content.xml"},
    {L"otp", L"OpenDocument presentation template", L"application/vnd.oasis.opendocument.presentation-template", G::Document, L"otp", N, Bit(T::Zip), "",
     "zip-mimetype application/vnd.oasis.opendocument.presentation-template", "@zip mimetype=application/vnd.oasis.opendocument.presentation-template;content.xml"},
    {L"otg", L"OpenDocument drawing template", L"application/vnd.oasis.opendocument.graphics-template", G::Document, L"otg", N, Bit(T::Zip), "",
     "zip-mimetype application/vnd.oasis.opendocument.graphics-template", "@zip mimetype=application/vnd.oasis.opendocument.graphics-template;content.xml"},
    {L"epub", L"EPUB e-book", L"application/epub+zip", G::Document, L"epub", N, Bit(T::Zip), "",
     "zip-mimetype application/epub+zip", "@zip mimetype=application/epub+zip;META-INF/container.xml"},
    {L"doc", L"Word 97-2003 document", L"application/msword", G::Document, L"doc dot", N, Bit(T::MSI), "",
     "cfb-stream WordDocument", "@cfb WordDocument;1Table"},
    {L"xls", L"Excel 97-2003 workbook", L"application/vnd.ms-excel", G::Document, L"xls xlt xla", N, Bit(T::MSI), "",
     "cfb-stream Workbook|Book", "@cfb Workbook"},
    {L"ppt", L"PowerPoint 97-2003 presentation", L"application/vnd.ms-powerpoint", G::Document, L"ppt pps pot", N,
     Bit(T::MSI), "", "cfb-stream PowerPoint Document", "@cfb Current User;PowerPoint Document"},
    {L"msg", L"Outlook message", L"application/vnd.ms-outlook", G::Document, L"msg", N, Bit(T::MSI), "",
     "cfb-stream __properties_version1.0|__nameid_version1.0", "@cfb __nameid_version1.0;__properties_version1.0"},
    {L"msi", L"Microsoft Installer", L"application/x-msi", G::Archive, L"msi msp mst", T::MSI, Bit(T::MSI), "",
     "cfb-clsid 84100C0000000000C000000000000046|86100C0000000000C000000000000046|82100C0000000000C000000000000046",
     "@cfb clsid=84100C0000000000C000000000000046"},
    {L"cfb", L"Compound file", L"application/x-ole-storage", G::Data, L"cfb ole db", N, Bit(T::MSI), "", "cfb-other",
     "@cfb clsid=00000000000000000000000000000001;Contents"},
    {L"djvu", L"DjVu document", L"image/vnd.djvu", G::Document, L"djvu djv", N, kGeneral,
     "0='AT&TFORM' 12='DJV'", "", "0='AT&TFORM'00000010'DJVUINFO'"},
    {L"hlp", L"Windows Help File", L"application/winhelp", G::Document, L"hlp", T::HLP, kNone, "", "", "0=3F5F0300"},
    {L"chm", L"Windows Help File", L"application/vnd.ms-htmlhelp", G::Document, L"chm", T::CHM, kNone, "", "",
     "0='ITSF'03000000"},

    // Programs
    {L"dll", L"Windows dynamic-link library", L"application/vnd.microsoft.portable-executable", G::Executable,
     L"dll ocx cpl sys drv efi", N, Bit(T::EXE), "", "pe dll",
     "0='MZ' 60=40000000 64='PE'00006486 84=F0002220 88=0B02 #512"},
    {L"exe", L"Executable", L"application/vnd.microsoft.portable-executable", G::Executable,
     L"exe scr com efi sys dll", T::EXE, Bit(T::EXE), "", "pe exe",
     "0='MZ' 60=40000000 64='PE'00006486 84=F0002200 88=0B02 #512"},
    {L"ne", L"16-bit Windows executable", L"application/x-ms-ne-executable", G::Executable, L"exe dll fon drv", N,
     Bit(T::EXE), "", "mz NE", "0='MZ'9000 60=40000000 64='NE'0501 #128"},
    {L"mz", L"MS-DOS executable", L"application/x-dosexec", G::Executable, L"exe com", N, Bit(T::EXE), "", "mz",
     "0='MZ'9000 #64"},
    {L"o", L"ELF relocatable object", L"application/x-object", G::Executable, L"o ko obj", N, kGeneral, "0=7F'ELF'",
     "elf rel", "0=7F'ELF'020101 16=01003E00 #64"},
    {L"elf", L"ELF executable", L"application/x-executable", G::Executable, L"elf", N, kGeneral, "0=7F'ELF'",
     "elf exec", "0=7F'ELF'020101 16=02003E00 #64"},
    {L"pie", L"ELF position-independent executable", L"application/x-pie-executable", G::Executable, L"elf", N,
     kGeneral, "0=7F'ELF'", "elf pie",
     "0=7F'ELF'020101 16=03003E00 32=40 54=38000100 64=02 72=80 96=20 128=FBFFFF6F00000000 136=00000008 #160"},
    {L"so", L"ELF shared library", L"application/x-sharedlib", G::Executable, L"so", N, kGeneral, "0=7F'ELF'",
     "elf so", "0=7F'ELF'020101 16=03003E00 #64"},
    {L"core", L"ELF core dump", L"application/x-coredump", G::Executable, L"core", N, kGeneral, "0=7F'ELF'",
     "elf core", "0=7F'ELF'020101 16=04003E00 #64"},
    {L"macho", L"Mach-O program", L"application/x-mach-binary", G::Executable, L"dylib bundle o", N, kGeneral,
     "0=FEEDFACE | 0=FEEDFACF | 0=CEFAEDFE | 0=CFFAEDFE", "", "0=CFFAEDFE07000001"},
    {L"macho-fat", L"Mach-O universal program", L"application/x-mach-binary", G::Executable, L"dylib bundle", N,
     kGeneral, "0=CAFEBABE", "mach-fat", "0=CAFEBABE00000002"},
    {L"class", L"Java class", L"application/x-java-applet", G::Executable, L"class", N, kGeneral, "0=CAFEBABE",
     "java-class", "0=CAFEBABE00000034"},
    {L"wasm", L"WebAssembly module", L"application/wasm", G::Executable, L"wasm", N, kGeneral, "0=0061736D", "",
     "0=0061736D01000000"},
    {L"dex", L"Android Dalvik program", L"application/vnd.android.dex", G::Executable, L"dex", N, kGeneral,
     "0='dex\\n' 7=00", "", "0='dex\\n035\\x00'"},
    {L"pyc", L"Python bytecode", L"application/x-bytecode.python", G::Executable, L"pyc pyo", N, kBinary, "2=0D0A",
     "pyc", "0=A70D0D0A00000000"},
    {L"coff", L"COFF object", L"application/x-coff", G::Executable, L"obj o", N, kBinary,
     "0=6486 | 0=4C01 | 0=64AA | 0=C401", "coff", "0=64860100000000000000000000000000 16=0000 #60"},
    {L"jmod", L"Java module", L"application/x-java-jmod", G::Executable, L"jmod", N, kGeneral, "0='JM'0100", "",
     "0='JM'0100'PK'0304"},
    {L"jimage", L"Java runtime image", L"application/x-java-image", G::Executable, L"jimage", N, kGeneral,
     "0=DADAFECA", "", "0=DADAFECA00000100"},
    {L"apk", L"Android package", L"application/vnd.android.package-archive", G::Executable, L"apk", N, Bit(T::Zip), "",
     "zip-entry AndroidManifest.xml+classes.dex", "@zip AndroidManifest.xml;classes.dex;META-INF/MANIFEST.MF"},
    {L"aar", L"Android library", L"application/x-android-aar", G::Archive, L"aar", N, Bit(T::Zip), "",
     "zip-entry AndroidManifest.xml+classes.jar", "@zip AndroidManifest.xml;classes.jar;R.txt"},
    {L"war", L"Java web archive", L"application/java-archive", G::Executable, L"war", N, Bit(T::Zip), "",
     "zip-entry WEB-INF/", "@zip META-INF/MANIFEST.MF;WEB-INF/web.xml"},
    {L"jar", L"Java archive", L"application/java-archive", G::Executable, L"jar war ear", N, Bit(T::Zip), "",
     "zip-entry META-INF/MANIFEST.MF", "@zip META-INF/;META-INF/MANIFEST.MF;a/B.class"},
    {L"appx", L"Windows app package", L"application/vnd.ms-appx", G::Archive, L"appx msix appxbundle msixbundle", N,
     Bit(T::Zip), "", "zip-entry AppxManifest.xml+AppxBlockMap.xml", "@zip AppxManifest.xml;AppxBlockMap.xml;[Content_Types].xml"},
    {L"ipa", L"iOS app package", L"application/x-ios-app", G::Executable, L"ipa", N, Bit(T::Zip), "", "zip-entry Payload/",
     "@zip Payload/Demo.app/Info.plist"},
    {L"vsix", L"Visual Studio extension", L"application/vsix", G::Archive, L"vsix", N, Bit(T::Zip), "",
     "zip-entry extension.vsixmanifest", "@zip extension.vsixmanifest;[Content_Types].xml"},
    {L"nupkg", L"NuGet package", L"application/x-nupkg", G::Archive, L"nupkg snupkg", N, Bit(T::Zip), "",
     "zip-entry *.nuspec", "@zip _rels/.rels;demo.nuspec;[Content_Types].xml"},
    {L"whl", L"Python wheel", L"application/x-wheel+zip", G::Archive, L"whl", N, Bit(T::Zip), "",
     "zip-entry *.dist-info/WHEEL", "@zip demo/__init__.py;demo-1.0.dist-info/WHEEL"},
    {L"kmz", L"Google Earth placemarks", L"application/vnd.google-earth.kmz", G::Data, L"kmz", N, Bit(T::Zip), "",
     "zip-entry doc.kml", "@zip doc.kml"},

    // Fonts
    {L"woff", L"Web font", L"font/woff", G::Font, L"woff", N, kGeneral, "0='wOFF'", "", "0='wOFF'00010000"},
    {L"woff2", L"Web font 2", L"font/woff2", G::Font, L"woff2", N, kGeneral, "0='wOF2'", "", "0='wOF2'00010000"},
    {L"ttc", L"TrueType font collection", L"font/ttf", G::Font, L"ttc otc", N, kGeneral, "0='ttcf'", "",
     "0='ttcf'00010000"},
    {L"otf", L"OpenType font", L"application/vnd.ms-opentype", G::Font, L"otf", N, kGeneral, "0='OTTO'", "sfnt",
     "0='OTTO'000A00800003"},

    // Databases
    {L"sqlite", L"SQLite database", L"application/vnd.sqlite3", G::Database, L"sqlite sqlite3 db db3", N, kGeneral,
     "0='SQLite format 3\\x00'", "", "0='SQLite format 3\\x00'1000"},
    {L"mdb", L"Access database", L"application/x-msaccess", G::Database, L"mdb mde", N, kGeneral,
     "0=00010000'Standard Jet DB'", "", "0=00010000'Standard Jet DB'00"},
    {L"accdb", L"Access 2007 database", L"application/x-msaccess", G::Database, L"accdb accde", N, kGeneral,
     "0=00010000'Standard ACE DB'", "", "0=00010000'Standard ACE DB'00"},
    {L"ttf", L"TrueType font", L"font/sfnt", G::Font, L"ttf", N, kGeneral, "0=00010000 | 0='true'", "sfnt",
     "0=00010000000A00800003"},

    // Data
    {L"pcap", L"Packet capture", L"application/vnd.tcpdump.pcap", G::Data, L"pcap cap dmp", N, kGeneral,
     "0=D4C3B2A1 | 0=A1B2C3D4 | 0=4D3CB2A1 | 0=A1B23C4D", "", "0=D4C3B2A102000400"},
    {L"pcapng", L"Packet capture (next generation)", L"application/x-pcapng", G::Data, L"pcapng", N, kGeneral,
     "0=0A0D0D0A 8=4D3C2B1A | 0=0A0D0D0A 8=1A2B3C4D", "", "0=0A0D0D0A1C0000004D3C2B1A01000000"},
    {L"regf", L"Windows registry hive", L"application/x-ms-registry", G::Data, L"hiv", N, kGeneral, "0='regf'",
     "", "0='regf'01000000"},
    {L"evtx", L"Windows event log", L"application/x-ms-evtx", G::Data, L"evtx", N, kGeneral, "0='ElfFile'00", "",
     "0='ElfFile'00"},
    {L"lnk", L"Windows shortcut", L"application/x-ms-shortcut", G::Data, L"lnk", N, kGeneral,
     "0=4C0000000114020000000000C000000000000046", "", "0=4C0000000114020000000000C000000000000046"},
    {L"torrent", L"BitTorrent file", L"application/x-bittorrent", G::Data, L"torrent", N, kGeneral,
     "0='d8:announce' | 0='d13:announce-list' | 0='d7:comment' | 0='d10:created by' | 0='d4:info'", "",
     "0='d8:announce30:http://tracker.example/announce4:infod4:name1:ae'"},
    {L"terminfo", L"terminfo entry", L"application/x-terminfo", G::Data, L"", N, kGeneral, "0=1A01", "terminfo",
     "0=1A01080000000000000000 12='xterm|x\\x00'"},
    {L"terminfo2", L"terminfo entry (32-bit numbers)", L"application/x-terminfo2", G::Data, L"", N, kGeneral,
     "0=1E02", "terminfo", "0=1E02080000000000000000 12='xterm|x\\x00'"},
    {L"mo", L"gettext message catalogue", L"application/x-gettext-translation", G::Data, L"mo gmo", N, kGeneral,
     "0=DE120495 | 0=950412DE", "", "0=DE12049500000000"},
    {L"gpg", L"OpenPGP key", L"application/pgp-keys", G::Data, L"gpg pgp key", N, kBinary, "", "pgp-key",
     "0=99000D04000000000100"},
    {L"der", L"DER certificate or key", L"application/x-x509-ca-cert", G::Data, L"der cer crt", N, kBinary,
     "0=3082", "der", "0=3082000430020100"},
    {L"asc", L"OpenPGP armored key", L"application/pgp-keys", G::Text, L"asc gpg", N, kGeneral,
     "0='-----BEGIN PGP PUBLIC KEY BLOCK-----' | 0='-----BEGIN PGP PRIVATE KEY BLOCK-----'", "",
     "0='-----BEGIN PGP PUBLIC KEY BLOCK-----\\n'", true},
    {L"pgp", L"OpenPGP armored message", L"application/pgp-encrypted", G::Text, L"asc pgp", N, kGeneral,
     "0='-----BEGIN PGP MESSAGE-----'", "", "0='-----BEGIN PGP MESSAGE-----\\n'", true},
    {L"sig", L"OpenPGP armored signature", L"application/pgp-signature", G::Text, L"asc sig", N, kGeneral,
     "0='-----BEGIN PGP SIGNATURE-----'", "", "0='-----BEGIN PGP SIGNATURE-----\\n'", true},
    {L"pem", L"PEM certificate or key", L"text/plain", G::Text, L"pem crt cer key", N, kGeneral, "0='-----BEGIN '",
     "", "0='-----BEGIN CERTIFICATE-----\\nMIIB\\n'", true},

    // Kinds of text
    {L"m3u8", L"Text Playlist file", L"application/vnd.apple.mpegurl", G::Text, L"m3u8 m3u", T::M3U8, kNone, "", "",
     "0='#EXTM3U\\n#EXT-X-VERSION:3\\n'", true},
    {L"sh", L"Shell script", L"text/x-shellscript", G::Text, L"sh bash", N, kGeneral, "0='#!'",
     "shebang sh|bash|dash|zsh|ksh|mksh|ash|busybox", "0='#!/bin/sh\\necho hi\\n'", true},
    {L"py", L"Python script", L"text/x-script.python", G::Text, L"py pyw", N, kGeneral, "0='#!'",
     "shebang python|pypy", "0='#!/usr/bin/env python3\\nprint(1)\\n'", true},
    {L"pl", L"Perl script", L"text/x-perl", G::Text, L"pl pm", N, kGeneral, "0='#!'", "shebang perl",
     "0='#!/usr/bin/perl -w\\nprint 1;\\n'", true},
    {L"rb", L"Ruby script", L"text/x-ruby", G::Text, L"rb", N, kGeneral, "0='#!'", "shebang ruby",
     "0='#!/usr/bin/env ruby\\nputs 1\\n'", true},
    {L"js", L"JavaScript program", L"application/javascript", G::Text, L"js mjs cjs", N, kGeneral, "0='#!'",
     "shebang node|nodejs|deno|bun", "0='#!/usr/bin/env node\\nconsole.log(1)\\n'", true},
    {L"php", L"PHP script", L"text/x-php", G::Text, L"php", N, kNone, "", "text-kind php",
     "0='<?php echo 1;\\n'", true},
    {L"awk", L"awk script", L"text/x-awk", G::Text, L"awk", N, kGeneral, "0='#!'", "shebang awk|gawk|mawk|nawk",
     "0='#!/usr/bin/awk -f\\n{print}\\n'", true},
    {L"tcl", L"Tcl script", L"text/x-tcl", G::Text, L"tcl", N, kGeneral, "0='#!'", "shebang tclsh|wish",
     "0='#!/usr/bin/tclsh\\nputs 1\\n'", true},
    {L"lua", L"Lua script", L"text/x-lua", G::Text, L"lua", N, kGeneral, "0='#!'", "shebang lua|luajit",
     "0='#!/usr/bin/lua\\nprint(1)\\n'", true},
    {L"script", L"Script", L"text/plain", G::Text, L"", N, kGeneral, "0='#!'", "shebang *",
     "0='#!/usr/bin/foo\\nbar\\n'", true},
    {L"svg", L"SVG image", L"image/svg+xml", G::Image, L"svg", N, kNone, "", "text-kind svg",
     "0='<?xml version=\"1.0\"?>\\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\\n'", true},
    {L"html", L"HTML document", L"text/html", G::Text, L"html htm xhtml shtml", N, kNone, "", "text-kind html",
     "0='<!DOCTYPE html>\\n<html></html>\\n'", true},
    {L"xml", L"XML document", L"text/xml", G::Text,
     L"xml xsd xsl xslt rss atom svg kml gpx plist xhtml config csproj vbproj vcxproj props targets resx xaml "
     L"nuspec manifest wsdl dtd xul",
     N, kNone, "", "text-kind xml", "0='<?xml version=\"1.0\"?>\\n<a/>\\n'", true},
    // Structured text and text of a fixed opening, proved by the first block in any of its encodings
    // (Vex.TextKinds).
    {L"xhtml", L"XHTML document", L"application/xhtml+xml", G::Text, L"xhtml xht html htm", N, kNone, "",
     "text-kind xhtml", "0='<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head></html>\\n'",
     true},
    {L"rss", L"RSS feed", L"application/rss+xml", G::Text, L"rss xml", N, kNone, "", "text-kind rss",
     "0='<?xml version=\"1.0\"?>\\n<rss version=\"2.0\"><channel><title>t</title></channel></rss>\\n'", true},
    {L"atom", L"Atom feed", L"application/atom+xml", G::Text, L"atom xml", N, kNone, "", "text-kind atom",
     "0='<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title></feed>\\n'", true},
    {L"plist", L"Apple property list", L"application/x-plist", G::Data, L"plist xml", N, kNone, "",
     "text-kind plist",
     "0='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\\n<plist version=\"1.0\"><dict/></plist>\\n'",
     true},
    {L"kml", L"Google Earth placemarks (KML)", L"application/vnd.google-earth.kml+xml", G::Data, L"kml xml", N,
     kNone, "", "text-kind kml", "0='<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark/></kml>\\n'", true},
    {L"gpx", L"GPS exchange file", L"application/gpx+xml", G::Data, L"gpx xml", N, kNone, "", "text-kind gpx",
     "0='<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk/></gpx>\\n'", true},
    {L"xsl", L"XSLT stylesheet", L"application/xslt+xml", G::Text, L"xsl xslt xml", N, kNone, "", "text-kind xsl",
     "0='<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>\\n'", true},
    {L"xsd", L"XML Schema", L"text/xml", G::Text, L"xsd xml", N, kNone, "", "text-kind xsd",
     "0='<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"/></xs:schema>\\n'", true},
    {L"json", L"JSON document", L"application/json", G::Text, L"json geojson jsonld webmanifest ipynb har", N,
     kNone, "", "text-kind json", "0='{\"name\": \"sigrove\", \"tags\": [1, -2.5e3, true, null]}\\n'", true},
    {L"jsonl", L"JSON Lines", L"application/jsonl", G::Text, L"jsonl ndjson json", N, kNone, "", "text-kind jsonl",
     "0='{\"a\": 1}\\n{\"a\": 2}\\n'", true},
    {L"csv", L"CSV table", L"text/csv", G::Text, L"csv", N, kNone, "", "text-kind csv",
     "0='name,size,kind\\na,1,x\\n\"b, c\",2,y\\n'", true},
    {L"tsv", L"Tab-separated table", L"text/tab-separated-values", G::Text, L"tsv tab", N, kNone, "",
     "text-kind tsv", "0='name\\tsize\\na\\t1\\nb\\t2\\n'", true},
    {L"ini", L"Settings file (INI)", L"text/x-ini", G::Text, L"ini cfg conf inf desktop", N, kNone, "",
     "text-kind ini", "0='[section]\\nname=value\\nother = two words\\n'", true},
    {L"toml", L"TOML document", L"application/toml", G::Text, L"toml", N, kNone, "", "text-kind toml",
     "0='[package]\\nname = \"sigrove\"\\nversion = 1\\n'", true},
    {L"reg", L"Windows registry export", L"text/x-ms-regedit", G::Text, L"reg", N, kNone, "", "text-kind reg",
     "0='Windows Registry Editor Version 5.00\\r\\n\\r\\n[HKEY_CURRENT_USER\\\\Software\\\\Sigrove]\\r\\n'", true},
    {L"ics", L"iCalendar file", L"text/calendar", G::Text, L"ics ical ifb", N, kNone, "", "text-kind ics",
     "0='BEGIN:VCALENDAR\\r\\nVERSION:2.0\\r\\n'", true},
    {L"vcf", L"vCard contact", L"text/vcard", G::Text, L"vcf vcard", N, kNone, "", "text-kind vcf",
     "0='BEGIN:VCARD\\r\\nVERSION:4.0\\r\\nFN:Ann\\r\\nEND:VCARD\\r\\n'", true},
    {L"vtt", L"WebVTT captions", L"text/vtt", G::Text, L"vtt", N, kNone, "", "text-kind vtt",
     "0='WEBVTT\\n\\n00:00.000 --> 00:01.000\\nHello\\n'", true},
    {L"srt", L"SubRip subtitles", L"application/x-subrip", G::Text, L"srt", N, kNone, "", "text-kind srt",
     "0='1\\n00:00:01,000 --> 00:00:02,500\\nHello\\n'", true},
    {L"eml", L"E-mail message", L"message/rfc822", G::Text, L"eml", N, kNone, "", "text-kind eml",
     "0='From: Ann <ann@example.com>\\r\\nTo: bob@example.com\\r\\nSubject: Hi\\r\\n\\r\\nHello\\r\\n'", true},
    {L"mht", L"Web archive (MHT)", L"multipart/related", G::Text, L"mht mhtml", N, kNone, "", "text-kind mht",
     "0='MIME-Version: 1.0\\r\\nContent-Type: multipart/related; boundary=\"b\"\\r\\n\\r\\n'", true},
    {L"mbox", L"Mailbox (mbox)", L"application/mbox", G::Text, L"mbox mbx", N, kNone, "", "text-kind mbox",
     "0='From ann@example.com Mon Jan  1 00:00:00 2024\\nFrom: ann@example.com\\n\\nHi\\n'", true},
    {L"ged", L"GEDCOM family tree", L"application/x-gedcom", G::Data, L"ged gedcom", N, kNone, "", "text-kind ged",
     "0='0 HEAD\\n1 GEDC\\n2 VERS 5.5.1\\n0 TRLR\\n'", true},
    {L"stl", L"STL model (ASCII)", L"model/stl", G::Data, L"stl", N, kNone, "", "text-kind stl",
     "0='solid cube\\n  facet normal 0 0 1\\n    outer loop\\n'", true},
    {L"pbm", L"Portable bitmap (ASCII)", L"image/x-portable-bitmap", G::Image, L"pbm pnm", N, kNone, "",
     "text-kind pbm", "0='P1\\n2 2\\n0 1\\n1 0\\n'", true},
    {L"pgm", L"Portable graymap (ASCII)", L"image/x-portable-greymap", G::Image, L"pgm pnm", N, kNone, "",
     "text-kind pgm", "0='P2\\n# grey\\n2 1\\n255\\n0 255\\n'", true},
    {L"ppm", L"Portable pixmap (ASCII)", L"image/x-portable-pixmap", G::Image, L"ppm pnm", N, kNone, "",
     "text-kind ppm", "0='P3\\n1 1\\n255\\n255 0 0\\n'", true},
    {L"tex", L"LaTeX document", L"text/x-tex", G::Text, L"tex latex ltx", N, kNone, "", "text-kind tex",
     "0='% a paper\\n\\\\documentclass[a4paper]{article}\\n'", true},
    {L"diff", L"Unified diff", L"text/x-diff", G::Text, L"diff patch", N, kNone, "", "text-kind diff",
     "0='--- a/x.txt\\n+++ b/x.txt\\n@@ -1 +1 @@\\n-a\\n+b\\n'", true},
    {L"vault", L"Ansible Vault", L"text/x-ansible-vault", G::Text, L"yml yaml vault", N, kNone, "",
     "text-kind vault", "0='$ANSIBLE_VAULT;1.1;AES256\\n6162636465\\n'", true},

    // Weak signatures last: a field-by-field header check names only what nothing else claimed.
    {L"pcx", L"PCX image", L"image/x-pcx", G::Image, L"pcx", N, kBinary, "0=0A 2=01", "pcx",
     "0=0A0501080000000063006300 65=01 #128"},
    {L"tga", L"Truevision TGA image", L"image/x-tga", G::Image, L"tga icb vda vst", N, kBinary, "", "tga",
     "0=000002 12=01000100 16=20 #48 -18='TRUEVISION-XFILE.\\x00'"},
};

constexpr std::size_t kRowCount = std::size(kRows);

// ---- Patterns --------------------------------------------------------------------------------------------

struct TPattern {
  std::int64_t Offset = 0; // below zero: from the end
  std::string Bytes;
  std::string Mask; // one byte per byte of Bytes
};
using TAlternative = std::vector<TPattern>;

[[noreturn]] void BadRow(std::string_view Text) {
  throw std::logic_error("catalogue row: cannot read \"" + std::string(Text) + "\"");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one value at Text[At...] up to a blank outside quotes: hex pairs (optionally "&mask" pairs after
// them), 'text', i'text', u'text', concatenated.
void ReadValue(std::string_view Text, std::size_t& At, TPattern& Pattern) {
  bool inMask = false;
  std::size_t maskAt = 0;
  while (At < Text.size() && Text[At] != ' ') {
    char c = Text[At];
    if (c == '&') {
      // The mask's bytes apply to the value's bytes from its first.
      inMask = true;
      maskAt = 0;
      ++At;
      continue;
    }
    const bool caseless = c == 'i' && At + 1 < Text.size() && Text[At + 1] == '\'';
    const bool wide = c == 'u' && At + 1 < Text.size() && Text[At + 1] == '\'';
    if (caseless || wide) c = Text[++At];
    if (c == '\'') {
      ++At;
      while (At < Text.size() && Text[At] != '\'') {
        char ch = Text[At++];
        if (ch == '\\' && At < Text.size()) {
          const char e = Text[At++];
          if (e == 'n')
            ch = '\n';
          else if (e == 'r')
            ch = '\r';
          else if (e == 't')
            ch = '\t';
          else if (e == 'x' && At + 1 < Text.size() && HexDigit(Text[At]) >= 0 && HexDigit(Text[At + 1]) >= 0) {
            ch = static_cast<char>(HexDigit(Text[At]) * 16 + HexDigit(Text[At + 1]));
            At += 2;
          } else
            ch = e;
        }
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        Pattern.Bytes += ch;
        Pattern.Mask += caseless && letter ? '\xDF' : '\xFF';
        if (wide) {
          Pattern.Bytes += '\0';
          Pattern.Mask += '\xFF';
        }
      }
      if (At == Text.size()) BadRow(Text);
      ++At;
      continue;
    }
    if (At + 1 >= Text.size() || HexDigit(c) < 0 || HexDigit(Text[At + 1]) < 0) BadRow(Text);
    const auto byte = static_cast<char>(HexDigit(c) * 16 + HexDigit(Text[At + 1]));
    At += 2;
    if (inMask) {
      if (maskAt >= Pattern.Mask.size()) BadRow(Text);
      Pattern.Mask[maskAt++] = byte;
    } else {
      Pattern.Bytes += byte;
      Pattern.Mask += '\xFF';
    }
  }
  if (Pattern.Bytes.empty()) BadRow(Text);
}

// "offset=value" terms separated by blanks; "#N" terms are handed to SizeTerm.
template <class TSizeTerm> std::vector<TPattern> ReadTerms(std::string_view Text, TSizeTerm SizeTerm) {
  std::vector<TPattern> terms;
  std::size_t at = 0;
  while (at < Text.size()) {
    if (Text[at] == ' ') {
      ++at;
      continue;
    }
    if (Text[at] == '#') {
      std::size_t n = 0;
      while (++at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
        n = n * 10 + static_cast<std::size_t>(Text[at] - '0');
      SizeTerm(n);
      continue;
    }
    TPattern pattern;
    const bool negative = Text[at] == '-';
    if (negative) ++at;
    std::int64_t offset = 0;
    const auto digits = at;
    while (at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
      offset = offset * 10 + (Text[at++] - '0');
    if (at == digits || at == Text.size() || Text[at] != '=') BadRow(Text);
    ++at;
    pattern.Offset = negative ? -offset : offset;
    ReadValue(Text, at, pattern);
    terms.push_back(std::move(pattern));
  }
  return terms;
}

std::vector<TAlternative> ReadMatch(std::string_view Text) {
  std::vector<TAlternative> alternatives;
  while (!Text.empty()) {
    // " | " separates alternatives; a quoted bar is part of a value.
    std::size_t split = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      if (Text[i] == '\'' && (i == 0 || Text[i - 1] != '\\')) quoted = !quoted;
      if (!quoted && Text.substr(i, 3) == " | ") {
        split = i;
        break;
      }
    }
    alternatives.push_back(ReadTerms(Text.substr(0, split), [&](std::size_t) { BadRow(Text); }));
    Text = split == std::string_view::npos ? std::string_view{} : Text.substr(split + 3);
  }
  return alternatives;
}

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> parts;
  while (!Text.empty()) {
    const auto at = Text.find(Separator);
    parts.push_back(Text.substr(0, at));
    Text = at == std::string_view::npos ? std::string_view{} : Text.substr(at + 1);
  }
  return parts;
}

// ---- Rules -----------------------------------------------------------------------------------------------

// A rule looks inside the file; it may replace the evidence of the row's patterns, and add detail.
using TRule = bool (*)(TProbe& Probe, std::string_view Argument, TIdentity& Identity);

void SetBytes(TIdentity& Identity, std::span<const std::uint8_t> Bytes, std::uint64_t Offset) {
  Identity.Evidence.Offset = Offset;
  Identity.Evidence.Bytes.assign(Bytes.begin(), Bytes.end());
  Identity.Evidence.Rule.clear();
}

void SetRule(TIdentity& Identity, std::string Rule) {
  Identity.Evidence.Offset = 0;
  Identity.Evidence.Bytes.clear();
  Identity.Evidence.Rule = std::move(Rule);
}

// Whether Value is one of the '|'-separated words of List.
bool OneOf(std::string_view List, std::string_view Value) {
  while (true) {
    const auto bar = List.find('|');
    if (List.substr(0, bar) == Value) return true;
    if (bar == std::string_view::npos) return false;
    List.remove_prefix(bar + 1);
  }
}

// The major brand of an ISO media file's leading "ftyp" box; empty without one.
std::string_view MajorBrandOf(std::span<const std::uint8_t> Head) {
  const auto size = U32BE(Head, 0);
  if (!size || *size < 16 || Head.size() < 16 || !BytesAt(Head, 4, "ftyp")) return {};
  return {reinterpret_cast<const char*>(Head.data()) + 8, 4};
}

bool MajorBrand(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto brand = MajorBrandOf(Probe.Head());
  if (brand.empty() || !OneOf(Argument, brand)) return false;
  SetBytes(Identity, Probe.Head().subspan(4, 8), 4);
  return true;
}

bool QuickTime(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto head = Probe.Head();
  if (const auto brand = MajorBrandOf(head); !brand.empty()) {
    if (brand != "qt  ") return false;
    SetBytes(Identity, head.subspan(4, 8), 4);
    return true;
  }
  // An old movie without a file-type box starts with one of these atoms.
  const auto size = U32BE(head, 0);
  if (!size || head.size() < 8) return false;
  const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
  const bool known = type == "moov" || type == "mdat" || type == "wide" || type == "pnot" || type == "free" ||
                     type == "skip";
  if (!known || (*size < 8 && *size != 1 && !(*size == 0 && type == "mdat")) || *size > Probe.Size()) return false;
  SetBytes(Identity, head.subspan(4, 4), 4);
  return true;
}

bool ZipEntry(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& zip = Probe.Zip();
  std::string first;
  while (!Argument.empty()) {
    const auto plus = Argument.find('+');
    const auto pattern = Argument.substr(0, plus);
    const auto* name = zip.Find(pattern);
    std::string nameText;
    if (name != nullptr)
      nameText = *name;
    else if (zip.FirstName.starts_with(pattern) || (pattern.starts_with('*') && zip.FirstName.ends_with(pattern.substr(1))))
      nameText = zip.FirstName;
    else
      return false;
    if (first.empty()) first = nameText;
    Argument = plus == std::string_view::npos ? std::string_view{} : Argument.substr(plus + 1);
  }
  SetRule(Identity, "zip entry " + first);
  return true;
}

bool ZipMimeType(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& zip = Probe.Zip();
  if (zip.FirstName != "mimetype" || zip.FirstStored != Argument) return false;
  SetRule(Identity, "zip entry mimetype: " + std::string(Argument));
  return true;
}

std::string Guid(const std::array<std::uint8_t, 16>& Id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  std::string text = "{";
  for (const int i : kOrder) {
    if (i < 0) {
      text += '-';
      continue;
    }
    text += kDigits[Id[static_cast<std::size_t>(i)] >> 4];
    text += kDigits[Id[static_cast<std::size_t>(i)] & 15];
  }
  return text + "}";
}

bool CompoundClass(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  if (!compound.Valid) return false;
  for (const auto id : Split(Argument, '|')) {
    bool same = id.size() == 32;
    for (std::size_t i = 0; i < 16 && same; ++i)
      same = HexDigit(id[2 * i]) * 16 + HexDigit(id[2 * i + 1]) == compound.RootClassId[i];
    if (same) {
      SetRule(Identity, "compound file root class " + Guid(compound.RootClassId));
      return true;
    }
  }
  return false;
}

// A compound file whose directory was read and named none of the formats before: not an installer, whose
// root always carries the installer's class.
bool CompoundOther(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  if (!compound.Valid) return false;
  SetRule(Identity, "compound file root class " + Guid(compound.RootClassId));
  return true;
}

bool CompoundStream(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  for (const auto& name : compound.Names)
    if (OneOf(Argument, name)) {
      SetRule(Identity, "compound file stream " + name);
      return true;
    }
  return false;
}

std::string MachineName(std::uint16_t Machine, bool Pe) {
  struct TName {
    std::uint16_t Id;
    const char* Name;
  };
  static constexpr TName kPe[] = {{0x14C, "x86"}, {0x8664, "x86-64"}, {0xAA64, "ARM64"}, {0x1C0, "ARM"},
                                  {0x1C4, "ARM Thumb-2"}, {0x200, "Itanium"}, {0xEBC, "EFI byte code"}};
  static constexpr TName kElf[] = {{3, "x86"},      {62, "x86-64"},  {183, "AArch64"}, {40, "ARM"},
                                   {243, "RISC-V"}, {8, "MIPS"},     {20, "PowerPC"},  {21, "PowerPC64"},
                                   {22, "S/390"},   {2, "SPARC"},    {43, "SPARC V9"}, {258, "LoongArch"}};
  for (const auto& name : Pe ? std::span<const TName>(kPe) : std::span<const TName>(kElf))
    if (name.Id == Machine) return name.Name;
  return "machine " + std::to_string(Machine);
}

bool PortableExecutable(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& pe = Probe.Pe();
  if (!pe.Valid || pe.Dll != (Argument == "dll")) return false;
  SetBytes(Identity, Probe.At(pe.Offset, 4), pe.Offset);
  Identity.Detail = std::string(pe.Pe64 ? "PE32+ (64-bit)" : "PE32 (32-bit)") + ", " + MachineName(pe.Machine, true);
  if (pe.Subsystem == 2) Identity.Detail += ", GUI";
  if (pe.Subsystem == 3) Identity.Detail += ", console";
  if (pe.Subsystem >= 10 && pe.Subsystem <= 13) Identity.Detail += ", EFI";
  if (pe.DotNet) Identity.Detail += ", .NET";
  return true;
}

// An MZ program without a PE header: with Argument "NE", one whose MZ header points at a 16-bit Windows
// header; without, any other.
bool DosExecutable(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& pe = Probe.Pe();
  if (pe.Valid || (pe.NewHeader == "NE") != (Argument == "NE")) return false;
  if (Argument == "NE")
    SetBytes(Identity, Probe.At(pe.Offset, 2), pe.Offset);
  else
    SetBytes(Identity, Probe.Head().subspan(0, 2), 0);
  return true;
}

bool Elf(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& elf = Probe.Elf();
  if (!elf.Valid) return false;
  // A shared object with an interpreter may be a program or a library that runs (as the C library does): only
  // the linker's DF_1_PIE flag tells a position-independent program.
  const bool pie = elf.Type == 3 && elf.PieFlag == 1;
  const bool match = (Argument == "rel" && elf.Type == 1) || (Argument == "exec" && elf.Type == 2) ||
                     (Argument == "pie" && pie) || (Argument == "so" && elf.Type == 3 && !pie) ||
                     (Argument == "core" && elf.Type == 4);
  if (!match) return false;
  Identity.Detail = std::string(elf.Is64 ? "64-bit" : "32-bit") + (elf.BigEndian ? " MSB" : " LSB") + ", " +
                    MachineName(elf.Machine, false);
  return true;
}

// CA FE BA BE starts both: a universal binary counts its architectures next, a class file its version.
// A COFF object: a few sections, no optional header, a symbol table inside the file.
bool Coff(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  const auto sections = U16LE(head, 2), optional = U16LE(head, 16);
  const auto symbols = U32LE(head, 8);
  return sections && *sections >= 1 && *sections <= 1000 && optional && *optional == 0 && symbols &&
         *symbols <= Probe.Size();
}

bool MachFat(TProbe& Probe, std::string_view, TIdentity&) {
  const auto count = U32BE(Probe.Head(), 4);
  return count && *count > 0 && *count < 0x30;
}

bool JavaClass(TProbe& Probe, std::string_view, TIdentity&) {
  const auto major = U16BE(Probe.Head(), 6);
  return major && *major >= 45;
}

// Frame sync is a dozen bits, found in one random file of a few thousand: a second frame of the same
// stream where the first one ends is the proof, read when it lies past the head. A file that ends with its
// first frame gives none.
bool SecondMpegFrame(TProbe& Probe) {
  const auto head = Probe.Head();
  const auto first = MpegAudioFrame(head, 0);
  if (first == 0) return false;
  const auto next = Probe.At(first, 4), header = Probe.At(0, 4);
  if (next.size() < 4 || header.size() < 4) return false;
  const auto word = [](std::span<const std::uint8_t> b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  };
  // The same version, layer and sample rate.
  return (word(next) & 0xFFFE0C00u) == (word(header) & 0xFFFE0C00u);
}

bool MpegAudio(TProbe& Probe, std::string_view, TIdentity&) {
  return SecondMpegFrame(Probe);
}

// Where the stream begins after an ID3v2 tag at the start (10 bytes of header, a size in 7-bit bytes, a
// footer of 10 more when flagged); 0 without one.
std::uint64_t Id3End(TProbe& Probe) {
  const auto tag = Probe.At(0, 10);
  if (tag.size() < 10 || !BytesAt(tag, 0, "ID3") || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0) return 0;
  const std::uint64_t size = std::uint64_t{tag[6]} << 21 | std::uint64_t{tag[7]} << 14 | std::uint64_t{tag[8]} << 7 | tag[9];
  return 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
}

bool Adts(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto at = Id3End(Probe);
  const auto frame = Probe.At(at, 16);
  const auto first = AdtsFrame(frame, 0);
  if (first == 0) return false;
  const auto next = Probe.At(at + first, 2);
  if (next.size() != 2 || next[0] != 0xFF || (next[1] & 0xF6) != 0xF0) return false;
  if (at != 0) SetBytes(Identity, frame.first(2), at);
  return true;
}

// The stream's own signature right after an ID3 tag: "fLaC".
bool AfterId3(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto at = Id3End(Probe);
  if (at == 0) return false;
  const auto bytes = Probe.At(at, Argument.size());
  if (!BytesAt(bytes, 0, Argument)) return false;
  SetBytes(Identity, bytes, at);
  return true;
}

bool OggPacket(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto head = Probe.Head();
  if (!BytesAt(head, 0, "OggS") || head.size() < 27) return false;
  const std::size_t packet = 27u + head[26];
  if (!BytesAt(head, packet, Argument)) return false;
  SetBytes(Identity, head.subspan(packet, Argument.size()), packet);
  return true;
}

bool EbmlDocType(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto head = Probe.Head().first(std::min<std::size_t>(Probe.Head().size(), 64));
  for (std::size_t at = 4; at + 3 <= head.size(); ++at)
    if (head[at] == 0x42 && head[at + 1] == 0x82 && (head[at + 2] & 0x80) != 0) {
      const std::size_t length = head[at + 2] & 0x7Fu;
      if (length != Argument.size() || !BytesAt(head, at + 3, Argument)) return false;
      SetBytes(Identity, head.subspan(at, 3 + length), at);
      return true;
    }
  return false;
}

bool AsfStream(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  static constexpr std::string_view kStream = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
  static constexpr std::string_view kAudio = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
  static constexpr std::string_view kVideo = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
  const auto head = Probe.Head();
  std::optional<std::size_t> audio, video;
  for (std::size_t at = 30; at + 40 <= head.size(); ++at) {
    if (!BytesAt(head, at, kStream)) continue;
    if (BytesAt(head, at + 24, kAudio) && !audio) audio = at + 24;
    if (BytesAt(head, at + 24, kVideo) && !video) video = at + 24;
  }
  const auto found = Argument == "video" ? video : video ? std::nullopt : audio;
  if (!found) return false;
  SetBytes(Identity, head.subspan(*found, 16), *found);
  return true;
}

bool Icon(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  const auto count = U16LE(head, 4);
  const auto size = U32LE(head, 14), offset = U32LE(head, 18);
  return count && *count > 0 && head.size() > 9 && head[9] == 0 && size && *size > 0 && offset &&
         *offset >= 6u + 16u * *count;
}

// A TGA file's footer names it; an older one has only its header, checked field by field.
bool Tga(TProbe& Probe, std::string_view, TIdentity& Identity) {
  static constexpr std::string_view kFooter = "TRUEVISION-XFILE.\0"sv;
  if (Probe.Size() >= 18 + 26 && BytesAt(Probe.Tail(18), 0, kFooter)) {
    SetBytes(Identity, Probe.Tail(18), Probe.Size() - 18);
    return true;
  }
  const auto h = Probe.Head();
  if (h.size() < 19) return false;
  const auto mapType = h[1], imageType = h[2], mapBits = h[7], depth = h[16], descriptor = h[17];
  const auto mapLength = *U16LE(h, 5), width = *U16LE(h, 12), height = *U16LE(h, 14);
  const bool mapped = imageType == 1 || imageType == 9;
  const bool plain = imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
  const bool map = mapType == 1 ? (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32) && mapLength > 0
                                : mapType == 0 && mapBits == 0 && mapLength == 0 && !mapped;
  const bool pixels = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32 || (depth == 1 && plain);
  if (!(mapped || plain) || !map || !pixels || (descriptor & 0xC0) != 0 || (descriptor & 15) > 8 || width == 0 ||
      height == 0)
    return false;
  SetBytes(Identity, h.first(18), 0);
  return true;
}

bool Pcx(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  if (head.size() < 128) return false;
  const auto version = head[1], bits = head[3], planes = head[65];
  const auto xmin = *U16LE(head, 4), ymin = *U16LE(head, 6), xmax = *U16LE(head, 8), ymax = *U16LE(head, 10);
  return (version == 0 || (version >= 2 && version <= 5)) && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
         head[64] == 0 && planes >= 1 && planes <= 4 && xmax >= xmin && ymax >= ymin;
}

bool Lzma(TProbe& Probe, std::string_view, TIdentity&) {
  const auto dictionary = U32LE(Probe.Head(), 1);
  const auto size = U64LE(Probe.Head(), 5);
  if (!dictionary || !size) return false;
  // A power of two, or one and a half of one, as the encoders write it.
  const auto d = *dictionary;
  const bool plain = d >= 4096 && ((d & (d - 1)) == 0 || ((d / 3 * 2) & (d / 3 * 2 - 1)) == 0);
  return plain && (*size == ~std::uint64_t{0} || *size < (std::uint64_t{1} << 40));
}

bool Sfnt(TProbe& Probe, std::string_view, TIdentity&) {
  const auto tables = U16BE(Probe.Head(), 4), range = U16BE(Probe.Head(), 6);
  if (!tables || !range || *tables == 0 || *tables > 200) return false;
  unsigned power = 1;
  while (power * 2 <= *tables)
    power *= 2;
  return *range == power * 16;
}

bool Pyc(TProbe& Probe, std::string_view, TIdentity&) {
  const auto magic = U16LE(Probe.Head(), 0);
  // 3.x numbers its formats from 3000 on; "\n\r\r\n" is a capture file's block, no Python's.
  return magic && ((*magic >= 3000 && *magic < 4000 && *magic != 0x0D0A) || *magic == 62211);
}

bool Terminfo(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  const auto names = U16LE(head, 2);
  if (!names || *names < 2 || 12u + *names > head.size()) return false;
  for (std::size_t i = 12; i + 1 < 12u + *names; ++i)
    if (head[i] < 0x20 || head[i] > 0x7E) return false;
  return head[12u + *names - 1] == 0;
}

bool PgpKey(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto head = Probe.Head();
  if (head.empty()) return false;
  const auto tag = head[0];
  // Old-format packets of a public or secret key, with a one- or two-byte length.
  if (tag != 0x98 && tag != 0x99 && tag != 0x94 && tag != 0x95) return false;
  const std::size_t body = (tag & 1) ? 3 : 2;
  if (head.size() < body + 6) return false;
  const auto version = head[body], algorithm = head[body + 5];
  const bool known = algorithm == 1 || algorithm == 2 || algorithm == 3 || algorithm == 16 || algorithm == 17 ||
                     algorithm == 18 || algorithm == 19 || algorithm == 22;
  if ((version != 4 && version != 5) || !known) return false;
  SetBytes(Identity, head.subspan(0, body + 1), 0);
  return true;
}

bool Der(TProbe& Probe, std::string_view, TIdentity&) {
  const auto length = U16BE(Probe.Head(), 2);
  return length && Probe.Head().size() > 4 && std::uint64_t{*length} + 4 == Probe.Size() &&
         (Probe.Head()[4] == 0x30 || Probe.Head()[4] == 0x02);
}

// The first block as text, where the file is left to the rows of text, or to those of unnamed bytes when it
// is UTF-16 without a byte-order mark (whose zero bytes read as binary).
const TTextView* TextOf(TProbe& Probe, const TIdentity& Identity) {
  const auto& text = Probe.Text();
  if (!text.Decoded) return nullptr;
  const auto encoding = text.Decoded->Encoding;
  if (!Identity.Text && encoding != TTextEncoding::Utf16LENoBom && encoding != TTextEncoding::Utf16BENoBom)
    return nullptr;
  return &text;
}

// The rule names the kind and the encoding, so that the tooltip and sigrove-cli show both.
void SetText(TIdentity& Identity, const TTextView& Text, std::string_view Why) {
  auto described = DescribeText(*Text.Decoded);
  SetRule(Identity, std::string(Why) + " (" + described + ")");
  Identity.Detail = std::move(described);
  Identity.Text = true;
}

// A kind of text, as NameText finds it (the rows of kinds are not walked: one look at the text decides).
bool TextKindRule(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto* text = TextOf(Probe, Identity);
  if (text == nullptr || TextKindName(text->Match.Kind) != Argument) return false;
  SetText(Identity, *text, text->Match.Why);
  return true;
}

// Whether Program is one of the '|'-separated interpreters of List: python3.11 is python, pythonista is not.
bool ProgramOneOf(std::string_view List, std::string_view Program) {
  if (List == "*") return true;
  for (; !List.empty();) {
    const auto bar = List.find('|');
    const auto name = List.substr(0, bar);
    if (Program.starts_with(name) &&
        Program.substr(name.size()).find_first_not_of("0123456789.") == std::string_view::npos)
      return true;
    List = bar == std::string_view::npos ? std::string_view{} : List.substr(bar + 1);
  }
  return false;
}

// A script that names its interpreter (or an editor's mode line that names its language; any interpreter,
// "*", only by an interpreter line).
bool Shebang(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  if (const auto* text = TextOf(Probe, Identity)) {
    const auto& match = text->Match;
    if (match.Kind != TTextKind::Script || (match.ModeLine && Argument == "*") ||
        !ProgramOneOf(Argument, match.Program))
      return false;
    SetText(Identity, *text, match.Why);
    return true;
  }
  // A script whose first block holds bytes no text has (an installer's payload after its shell script).
  const auto head = Probe.Head();
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
  if (!bytes.starts_with("#!") || bytes.find('\n') == std::string_view::npos) return false;
  auto line = bytes.substr(0, bytes.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto program = InterpreterOf(line);
  if (!program || !ProgramOneOf(Argument, *program)) return false;
  SetRule(Identity, "script for " + *program);
  return true;
}

struct TNamedRule {
  std::string_view Name;
  TRule Rule;
};
constexpr TNamedRule kRules[] = {
    {"bmff-major", MajorBrand}, {"quicktime", QuickTime},   {"zip-entry", ZipEntry},     {"zip-mimetype", ZipMimeType},
    {"cfb-clsid", CompoundClass}, {"cfb-stream", CompoundStream}, {"cfb-other", CompoundOther}, {"pe", PortableExecutable}, {"mz", DosExecutable},
    {"elf", Elf},               {"mach-fat", MachFat},     {"coff", Coff},     {"java-class", JavaClass},   {"mpeg-audio", MpegAudio},
    {"adts", Adts},             {"after-id3", AfterId3},             {"ogg-packet", OggPacket}, {"ebml-doctype", EbmlDocType}, {"asf-stream", AsfStream},
    {"icon", Icon},             {"tga", Tga},             {"pcx", Pcx},              {"lzma", Lzma},              {"sfnt", Sfnt},
    {"pyc", Pyc},               {"terminfo", Terminfo},    {"pgp-key", PgpKey},         {"der", Der},
    {"shebang", Shebang},       {"text-kind", TextKindRule},
};

// ---- The catalogue, built once ---------------------------------------------------------------------------

struct TEntry {
  TFormat Format;
  const TRowData* Row = nullptr;
  std::vector<std::wstring_view> Extensions;
  std::vector<TAlternative> Alternatives;
  TRule Rule = nullptr;
  std::string RuleArgument;
  bool FromEnd = false; // a pattern counts from the file's end
  // Alternatives of a binary format that may hold by chance in text: fewer than four bytes, or bits under a
  // mask (frame sync). Never tried on what reads as text, where "BM" or "G" at three places mean nothing;
  // a row whose alternatives are all weak is not tried on text at all.
  std::vector<bool> WeakAlternatives; // one per alternative
  bool Weak = false;
};

struct TCatalogue {
  std::vector<TEntry> Entries;
  std::vector<const TFormat*> Formats;
  std::array<const TEntry*, FileTypeCount> Design{};
  // The rows tried on each answer of the signature table, in table order; for Unknown and Text, by the first
  // byte of the file.
  std::array<std::vector<const TEntry*>, FileTypeCount> Family;
  std::array<std::vector<const TEntry*>, 256> TextByByte, UnknownByByte;
  // The row of each kind of text, and the scripts by interpreter in row order, for NameText.
  std::array<const TEntry*, static_cast<std::size_t>(TTextKind::AnsibleVault) + 1> TextKinds{};
  std::vector<const TEntry*> Scripts;
};

std::vector<std::wstring_view> Words(S Text) {
  std::vector<std::wstring_view> words;
  while (!Text.empty()) {
    const auto blank = Text.find(L' ');
    if (blank != 0) words.push_back(Text.substr(0, blank));
    Text = blank == S::npos ? S{} : Text.substr(blank + 1);
  }
  return words;
}

// Whether a file whose first byte is Byte can match the row.
bool FirstByteMay(const TEntry& Entry, std::uint8_t Byte) {
  if (Entry.Alternatives.empty()) return true;
  for (const auto& alternative : Entry.Alternatives) {
    bool may = true;
    for (const auto& pattern : alternative)
      if (pattern.Offset == 0 && (Byte & static_cast<std::uint8_t>(pattern.Mask[0])) !=
                                     (static_cast<std::uint8_t>(pattern.Bytes[0]) & static_cast<std::uint8_t>(pattern.Mask[0])))
        may = false;
    if (may) return true;
  }
  return false;
}

// The family a row's format belongs to: its own table type, or the one table type it is tried on (a Zip's
// formats, a compound file's); the ISO media brands, found by their "ftyp" box, are MP4's.
T FamilyOfRow(const TRowData& Row, const TEntry& Entry) {
  const auto named = [](T Type) { return Type != T::Unknown && Type != T::Text && Type != kNoDesign; };
  if (named(Row.Design)) return Row.Design;
  T only = T::Unknown;
  int count = 0;
  for (int type = static_cast<int>(T::BMP); type < FileTypeCount; ++type)
    if (Row.Tried & (1u << type)) only = static_cast<T>(type), ++count;
  if (count == 1) return only;
  for (const auto& alternative : Entry.Alternatives)
    for (const auto& pattern : alternative)
      if (pattern.Offset == 4 && pattern.Bytes.starts_with("ftyp")) return T::MP4;
  return T::Unknown;
}

TCatalogue* Build() {
  auto* catalogue = new TCatalogue;
  catalogue->Entries.reserve(kRowCount);
  for (const auto& row : kRows) {
    auto& entry = catalogue->Entries.emplace_back();
    entry.Row = &row;
    entry.Extensions = Words(row.Extensions);
    entry.Alternatives = ReadMatch(row.Match);
    for (const auto& alternative : entry.Alternatives) {
      std::size_t bytes = 0;
      bool masked = false;
      for (const auto& pattern : alternative) {
        entry.FromEnd = entry.FromEnd || pattern.Offset < 0;
        bytes += pattern.Bytes.size();
        masked = masked || pattern.Mask.find_first_not_of('\xFF') != std::string::npos;
      }
      entry.WeakAlternatives.push_back(!row.Textual && (bytes < 4 || masked));
    }
    entry.Weak = !entry.WeakAlternatives.empty() &&
                 std::all_of(entry.WeakAlternatives.begin(), entry.WeakAlternatives.end(), [](bool b) { return b; });
    if (!row.Rule.empty()) {
      const auto blank = row.Rule.find(' ');
      const auto name = row.Rule.substr(0, blank);
      for (const auto& rule : kRules)
        if (rule.Name == name) entry.Rule = rule.Rule;
      if (entry.Rule == nullptr) BadRow(row.Rule);
      if (blank != std::string_view::npos) entry.RuleArgument = ReadTerms("0='" + std::string(row.Rule.substr(blank + 1)) + "'", [](std::size_t) {})[0].Bytes;
    }
    entry.Format = {row.ShortName, row.Description, row.MimeType, row.Group, {}, row.Textual};
    entry.Format.Family = FamilyOfRow(row, entry);
    // The design's row of a family is its broad format; compound files are named "cfb" when no stream or
    // class names more, whatever the table calls them.
    entry.Format.Broad = entry.Format.Family != T::Unknown && (row.Design == entry.Format.Family || row.ShortName == L"cfb");
  }
  for (auto& entry : catalogue->Entries) {
    entry.Format.Extensions = entry.Extensions;
    catalogue->Formats.push_back(&entry.Format);
    const auto& row = *entry.Row;
    if (row.Design != kNoDesign) catalogue->Design[static_cast<std::size_t>(row.Design)] = &entry;
    for (int type = 2; type < FileTypeCount; ++type)
      if (row.Tried & (1u << type)) catalogue->Family[static_cast<std::size_t>(type)].push_back(&entry);
    for (int byte = 0; byte < 256; ++byte) {
      if (!FirstByteMay(entry, static_cast<std::uint8_t>(byte))) continue;
      if ((row.Tried & Bit(T::Text)) && !entry.Weak)
        catalogue->TextByByte[static_cast<std::size_t>(byte)].push_back(&entry);
      if (row.Tried & Bit(T::Unknown)) catalogue->UnknownByByte[static_cast<std::size_t>(byte)].push_back(&entry);
    }
  }
  for (const auto* design : catalogue->Design)
    if (design == nullptr) throw std::logic_error("catalogue: a type of the signature table has no row");
  for (const auto& entry : catalogue->Entries) {
    if (entry.Rule == Shebang) catalogue->Scripts.push_back(&entry);
    if (entry.Rule != TextKindRule) continue;
    bool known = false;
    for (std::size_t kind = 0; kind < catalogue->TextKinds.size(); ++kind)
      if (!TextKindName(static_cast<TTextKind>(kind)).empty() &&
          TextKindName(static_cast<TTextKind>(kind)) == entry.RuleArgument) {
        catalogue->TextKinds[kind] = &entry;
        known = true;
      }
    if (!known) BadRow(entry.Row->Rule);
  }
  return catalogue;
}

// Never freed: an identification still running while the process exits reads whole data.
const TCatalogue& Rows() {
  static const TCatalogue* const catalogue = Build();
  return *catalogue;
}

// ---- Matching --------------------------------------------------------------------------------------------

std::span<const std::uint8_t> PatternBytes(TProbe& Probe, const TPattern& Pattern, std::uint64_t& Offset) {
  if (Pattern.Offset < 0) {
    const auto back = static_cast<std::size_t>(-Pattern.Offset);
    if (Probe.Size() < back) return {};
    Offset = Probe.Size() - back;
    return Probe.Tail(back).first(std::min(Pattern.Bytes.size(), back));
  } else {
    Offset = static_cast<std::uint64_t>(Pattern.Offset);
  }
  return Probe.At(Offset, Pattern.Bytes.size());
}

bool Holds(TProbe& Probe, const TPattern& Pattern) {
  std::uint64_t offset = 0;
  const auto bytes = PatternBytes(Probe, Pattern, offset);
  if (bytes.size() != Pattern.Bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if ((bytes[i] & static_cast<std::uint8_t>(Pattern.Mask[i])) !=
        (static_cast<std::uint8_t>(Pattern.Bytes[i]) & static_cast<std::uint8_t>(Pattern.Mask[i])))
      return false;
  return true;
}

// The bytes an alternative matched: all of them when they lie close together, else its first pattern's.
void PatternEvidence(TProbe& Probe, const TAlternative& Alternative, TIdentity& Identity) {
  std::uint64_t first = UINT64_MAX, end = 0;
  for (const auto& pattern : Alternative) {
    std::uint64_t offset = 0;
    PatternBytes(Probe, pattern, offset);
    first = std::min(first, offset);
    end = std::max(end, offset + pattern.Bytes.size());
  }
  if (end - first > 32) {
    PatternBytes(Probe, Alternative.front(), first);
    end = first + Alternative.front().Bytes.size();
  }
  SetBytes(Identity, Probe.At(first, static_cast<std::size_t>(end - first)), first);
}

bool Matches(TProbe& Probe, const TEntry& Entry, TIdentity& Identity, bool Text) {
  const TAlternative* matched = nullptr;
  for (std::size_t i = 0; i < Entry.Alternatives.size(); ++i) {
    const auto& alternative = Entry.Alternatives[i];
    if (Text && Entry.WeakAlternatives[i]) continue;
    if (std::all_of(alternative.begin(), alternative.end(), [&](const TPattern& p) { return Holds(Probe, p); })) {
      matched = &alternative;
      break;
    }
  }
  if (!Entry.Alternatives.empty() && matched == nullptr) return false;
  TIdentity candidate;
  candidate.FileType = Identity.FileType;
  candidate.Text = Identity.Text;
  if (matched != nullptr) PatternEvidence(Probe, *matched, candidate);
  if (Entry.Rule != nullptr && !Entry.Rule(Probe, Entry.RuleArgument, candidate)) return false;
  candidate.Format = &Entry.Format;
  Identity = std::move(candidate);
  return true;
}

// The family the catalogue looks in: the detection's, except where the table's signature is too weak to
// stand: two or three bytes that begin text ("MZ", "BM", "ID3" are words too) leave the file to the text
// rows, and MPEG frame sync without a second frame leaves it to the rows of unnamed bytes.
T FamilyOf(TProbe& Probe, const TDetection& Detection) {
  if (!Detection.Weak()) return Detection.Family;
  if (Detection.Text) return T::Text;
  const auto head = Probe.Head();
  if (Detection.FileType == T::MP3 && !head.empty() && head[0] == 0xFF && !SecondMpegFrame(Probe)) return T::Unknown;
  return Detection.Family;
}

// Text that no row of bytes claimed: the row of the kind its first block proves, the script row of the
// interpreter it names, or plain text (with the language a mode line declares, if any); in its encoding.
void NameText(const TCatalogue& Catalogue, const TTextView& Text, TIdentity& Identity) {
  const auto& match = Text.Match;
  const TEntry* row = Catalogue.TextKinds[static_cast<std::size_t>(match.Kind)];
  if (match.Kind == TTextKind::Script)
    for (const auto* script : Catalogue.Scripts)
      if (!(match.ModeLine && script->RuleArgument == "*") && ProgramOneOf(script->RuleArgument, match.Program)) {
        row = script;
        break;
      }
  if (row == nullptr) row = Catalogue.Design[static_cast<std::size_t>(T::Text)];
  Identity.Format = &row->Format;
  SetText(Identity, Text, match.Why.empty() ? "the leading bytes are text" : match.Why);
}

TIdentity IdentifyByRows(TProbe& Probe, const TDetection& Detection) {
  const auto& catalogue = Rows();
  TIdentity identity;
  identity.FileType = Detection.FileType;
  const T family = FamilyOf(Probe, Detection);
  identity.Text = family == T::Text;
  identity.Empty = Probe.Head().empty();
  const auto type = static_cast<std::size_t>(family);
  const bool unnamed = family == T::Text || family == T::Unknown;
  const auto head = Probe.Head();
  const auto& tried = !unnamed ? catalogue.Family[type]
                      : head.empty() ? catalogue.Family[0]
                      : family == T::Text ? catalogue.TextByByte[head[0]]
                                          : catalogue.UnknownByByte[head[0]];
  for (const auto* entry : tried)
    if (Matches(Probe, *entry, identity, family == T::Text)) return identity;
  identity.Format = &catalogue.Design[type]->Format;
  // The signature that gave the family's answer.
  if (!unnamed && Detection.Length != 0) {
    SetBytes(identity, Probe.At(Detection.Offset, Detection.Length), Detection.Offset);
  } else if (const auto* text = unnamed && !head.empty() ? TextOf(Probe, identity) : nullptr) {
    NameText(catalogue, *text, identity);
  } else if (family == T::Text) {
    SetRule(identity, head.empty() ? "empty file" : "the leading bytes are text");
  }
  return identity;
}

// ---- Samples -------------------------------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Out[At] = static_cast<std::uint8_t>(Value);
  Out[At + 1] = static_cast<std::uint8_t>(Value >> 8);
}
void Put32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Put16(Out, At, Value & 0xFFFF);
  Put16(Out, At + 2, Value >> 16);
}


// A Zip archive of stored entries ("name=data"), with its central directory and end record.
std::vector<std::uint8_t> ZipSample(std::string_view Entries) {
  std::vector<std::uint8_t> out, directory;
  std::size_t count = 0;
  for (const auto entry : Split(Entries, ';')) {
    const auto equals = entry.find('=');
    const auto name = entry.substr(0, equals);
    const auto data = equals == std::string_view::npos ? std::string_view{} : entry.substr(equals + 1);
    const auto offset = out.size();
    std::vector<std::uint8_t> local(30);
    Put32(local, 0, 0x04034B50);
    Put16(local, 4, 20);
    Put32(local, 18, static_cast<std::uint32_t>(data.size()));
    Put32(local, 22, static_cast<std::uint32_t>(data.size()));
    Put16(local, 26, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), local.begin(), local.end());
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    std::vector<std::uint8_t> central(46);
    Put32(central, 0, 0x02014B50);
    Put16(central, 4, 20);
    Put16(central, 6, 20);
    Put32(central, 20, static_cast<std::uint32_t>(data.size()));
    Put32(central, 24, static_cast<std::uint32_t>(data.size()));
    Put16(central, 28, static_cast<std::uint32_t>(name.size()));
    Put32(central, 42, static_cast<std::uint32_t>(offset));
    directory.insert(directory.end(), central.begin(), central.end());
    directory.insert(directory.end(), name.begin(), name.end());
    ++count;
  }
  const auto directoryAt = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  std::vector<std::uint8_t> end(22);
  Put32(end, 0, 0x06054B50);
  Put16(end, 8, static_cast<std::uint32_t>(count));
  Put16(end, 10, static_cast<std::uint32_t>(count));
  Put32(end, 12, static_cast<std::uint32_t>(directory.size()));
  Put32(end, 16, static_cast<std::uint32_t>(directoryAt));
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// A compound file of 512-byte sectors: the header, then one directory sector with the root (of the given
// class) and the named streams.
std::vector<std::uint8_t> CompoundSample(std::string_view Recipe) {
  std::vector<std::uint8_t> out(1024);
  static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  Put16(out, 0x18, 0x3E);
  Put16(out, 0x1A, 3);
  Put16(out, 0x1C, 0xFFFE);
  Put16(out, 0x1E, 9);
  Put16(out, 0x20, 6);
  Put32(out, 0x30, 0); // the directory is sector 0, at byte 512
  std::vector<std::string> names{"Root Entry"};
  std::string clsid;
  for (const auto part : Split(Recipe, ';')) {
    if (part.starts_with("clsid="))
      clsid = part.substr(6);
    else
      names.emplace_back(part);
  }
  for (std::size_t i = 0; i < names.size() && i < 4; ++i) {
    const std::size_t at = 512 + 128 * i;
    for (std::size_t c = 0; c < names[i].size() && c < 31; ++c)
      Put16(out, at + 2 * c, static_cast<unsigned char>(names[i][c]));
    Put16(out, at + 0x40, static_cast<std::uint32_t>(2 * (std::min<std::size_t>(names[i].size(), 31) + 1)));
    out[at + 0x42] = i == 0 ? 5 : 2;
    if (i == 0)
      for (std::size_t b = 0; b + 1 < clsid.size() && b < 32; b += 2)
        out[at + 0x50 + b / 2] = static_cast<std::uint8_t>(HexDigit(clsid[b]) * 16 + HexDigit(clsid[b + 1]));
  }
  return out;
}

std::vector<std::uint8_t> PatternSample(std::string_view Recipe) {
  std::size_t size = 0;
  const auto terms = ReadTerms(Recipe, [&](std::size_t n) { size = std::max(size, n); });
  for (const auto& term : terms)
    size = term.Offset >= 0 ? std::max(size, static_cast<std::size_t>(term.Offset) + term.Bytes.size())
                            : std::max(size, static_cast<std::size_t>(-term.Offset));
  std::vector<std::uint8_t> out(size);
  for (const auto& term : terms) {
    const auto at = term.Offset >= 0 ? static_cast<std::size_t>(term.Offset) : size - static_cast<std::size_t>(-term.Offset);
    std::copy(term.Bytes.begin(), term.Bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

} // namespace

TIdentity IdentifyByCatalogue(TProbe& Probe, const TDetection& Detection) {
  return IdentifyByRows(Probe, Detection);
}

std::wstring_view FormatGroupName(TFormatGroup Group) {
  static constexpr S kNames[] = {L"unknown", L"image", L"audio",      L"video", L"archive", L"document",
                                 L"executable", L"font", L"database", L"text",  L"data"};
  const auto index = static_cast<std::size_t>(Group);
  return index < std::size(kNames) ? kNames[index] : kNames[0];
}

bool TIdentity::Certain() const noexcept {
  return Format != nullptr && Format->Group != TFormatGroup::Unknown && Format->Group != TFormatGroup::Text &&
         !Format->Textual && !Text;
}

const TFormat& FormatOfFileType(TFileType FileType) {
  const auto index = static_cast<std::size_t>(FileType);
  const auto& design = Rows().Design;
  return index < design.size() ? design[index]->Format : design[0]->Format;
}

std::span<const TFormat* const> Catalogue() {
  return Rows().Formats;
}

bool ExtensionMatches(std::wstring_view Extension, const TIdentity& Identity) {
  if (Extension.empty() || Identity.Format == nullptr) return false;
  std::wstring lower(Extension);
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  const auto& extensions = Identity.Format->Extensions;
  return std::find(extensions.begin(), extensions.end(), S(lower)) != extensions.end();
}

std::wstring PreciseAnswer(const TIdentity& Identity) {
  const TFormat* format = Identity.Format;
  if (format == nullptr || format == &FormatOfFileType(TFileType::Unknown)) return {};
  if (format->ShortName == ResultLineName(Identity.FileType) && format->Description == ResultLineDescription(Identity.FileType))
    return {};
  return std::wstring(format->Description) + L" (" + std::wstring(format->ShortName) + L")";
}

std::wstring DescribeEvidence(const TEvidence& Evidence) {
  if (!Evidence.Rule.empty()) return plat::Utf8ToWide(Evidence.Rule);
  if (Evidence.Bytes.empty()) return {};
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text = L"Matched";
  for (const auto b : Evidence.Bytes) {
    text += L' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text + L" at byte " + std::to_wstring(Evidence.Offset);
}

std::vector<TWeakSignature> WeakSignatures() {
  std::vector<TWeakSignature> weak;
  for (const auto& entry : SignatureTable())
    for (const auto& list : entry.Lists)
      for (const auto signature : list.Signatures)
        if (signature.size() < 8) {
          TWeakSignature w{&FormatOfFileType(entry.FileType), static_cast<std::uint64_t>(list.Offset), {}, false};
          for (std::size_t i = 0; i + 1 < signature.size(); i += 2)
            w.Bytes.push_back(static_cast<std::uint8_t>(HexDigit(static_cast<char>(signature[i])) * 16 +
                                                        HexDigit(static_cast<char>(signature[i + 1]))));
          weak.push_back(std::move(w));
        }
  for (const auto& entry : Rows().Entries)
    for (std::size_t i = 0; i < entry.Alternatives.size(); ++i)
      if (entry.WeakAlternatives[i]) {
        const auto& pattern = entry.Alternatives[i].front();
        TWeakSignature w{&entry.Format, static_cast<std::uint64_t>(pattern.Offset),
                         std::vector<std::uint8_t>(pattern.Bytes.begin(), pattern.Bytes.end()), false};
        for (const auto& p : entry.Alternatives[i])
          w.Masked = w.Masked || p.Mask.find_first_not_of('\xFF') != std::string::npos;
        weak.push_back(std::move(w));
      }
  return weak;
}

std::vector<std::uint8_t> FormatSample(const TFormat& Format) {
  for (const auto& entry : Rows().Entries) {
    if (&entry.Format != &Format) continue;
    const auto sample = entry.Row->Sample;
    if (sample.starts_with("@zip ")) return ZipSample(sample.substr(5));
    if (sample.starts_with("@cfb ")) return CompoundSample(sample.substr(5));
    return PatternSample(sample);
  }
  return {};
}

} // namespace vex
