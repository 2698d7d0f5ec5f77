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
  if (First != nullptr) {
    Require(Type == First->FileType);
  } else if (Size == 0) {
    Require(Type == TFileType::Text);
  } else if (Type == TFileType::Text || Type == TFileType::Unknown) {
    const std::size_t Block = std::min(Size, LeadingBlockSize);
    Require((Type == TFileType::Text) == LooksLikeText({Data, Block}, Size > Block));
  }
  // Otherwise a deep signature matched: it lies past the leading block, where the file must reach.
  else {
    Require(Size > LeadingBlockSize);
  }

  // The same bytes in a file: the same answer through the file reader.
  {
    std::ofstream Out(ScratchFile(), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  Require(DetectFileType(ScratchFile()) == Type);
  return 0;
}
