// Feeds arbitrary bytes to the detector. The answer for bytes in memory must be a type of the table whose
// signature the bytes hold (or Text or Unknown when none does, by the text rule), and reading the same
// bytes from a file must give the same answer.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "identify/Vex.Files.h"

using namespace vex;

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// Whether any in-block signature list of the entry matches the bytes at its offset.
bool Holds(const TSignatureEntry& Entry, const std::wstring& Hex) {
  for (const TSignatureList& List : Entry.Lists) {
    const std::size_t At = std::size_t(List.Offset) * 2;
    if (std::size_t(List.Offset) >= LeadingBlockSize) continue;
    if (At <= Hex.size() && HexStartsWithAny(std::wstring_view(Hex).substr(At), List.Signatures)) return true;
  }
  return false;
}

const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("sigrove-detect-fuzz-" + std::to_string(::getpid()));
  return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const TFileType Type = DetectFileTypeOfBytes(Data, Size);
  Require(std::size_t(Type) <= std::size_t(TFileType::CHM));

  std::wstring Hex;
  for (std::size_t I = 0; I < std::min(Size, LeadingBlockSize); ++I) {
    const std::wstring Byte = UIntToHex(Data[I]);
    Require(Byte.size() == 2);
    Hex += Byte;
  }
  const TSignatureEntry* First = nullptr;
  for (const TSignatureEntry& Entry : SignatureTable())
    if (Holds(Entry, Hex)) {
      First = &Entry;
      break;
    }
  // The table's answer is its first entry that holds, and Text when none does: never Unknown.
  Require(Type == (First != nullptr ? First->FileType : TFileType::Text));
  const TDetection Detection = DetectBytes({Data, Size});
  Require(Detection.FileType == Type);
  if (First != nullptr) {
    Require(Detection.Family == Type);
  } else if (Detection.Family == TFileType::Text || Detection.Family == TFileType::Unknown) {
    const std::size_t Block = std::min(Size, LeadingBlockSize);
    Require((Detection.Family == TFileType::Text) == LooksLikeText({Data, Block}, Size > Block));
  } else {
    // A deeper signature matched where the table found nothing: tar's at 257, or ISO 9660's past the block.
    Require(Detection.Family == TFileType::TAR
                ? Size >= 257 + Detection.Length
                : Detection.Family == TFileType::ISO && Size > LeadingBlockSize);
  }

  // The same bytes in a file: the same answer through the file reader.
  {
    std::ofstream Out(ScratchFile(), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  Require(DetectFileType(ScratchFile()) == Type);
  return 0;
}
