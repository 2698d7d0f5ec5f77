#pragma once
// The closed set of file types Sigrove can name.

#include <cstdint>

namespace vex {

// Stored in one byte; the order is the order in which the detector tries the types, so members are
// only ever appended, never reordered.
enum class TFileType : std::uint8_t {
  Unknown,
  Text,
  BMP,
  PNG,
  JPEG,
  GIF,
  HEIC,
  TIFF,
  MP3,
  MP4,
  MKV,
  FLAC,
  MDI,
  OGG,
  SND,
  M3U8,
  EXE,
  MSI,
  Zip,
  GZip,
  Zip7,
  Cabinet,
  TAR,
  RAR,
  LZIP,
  ISO,
  PDF,
  HLP,
  CHM,
};

inline constexpr int FileTypeCount = 29;

} // namespace vex
