// Feeds arbitrary bytes to the container readers: raw deflate data to the inflater (the cap holds whatever
// the data expands to), and the same bytes as a Zip archive and as a compound file, reading every entry
// and stream the directories list (each read within its cap).

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "identify/Vex.Archives.h"

using namespace vex;

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  constexpr std::size_t kCap = 1 << 16;
  Require(InflateRaw({Data, Size}, kCap).size() <= kCap);
  const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    if (Offset >= Size) return std::size_t{0};
    const auto n = std::min<std::size_t>(Buffer.size(), Size - static_cast<std::size_t>(Offset));
    if (n != 0) std::memcpy(Buffer.data(), Data + Offset, n);
    return n;
  };
  TZipArchive zip(Size, readAt);
  std::size_t entries = 0;
  for (const auto& entry : zip.Entries()) {
    Require(zip.Read(entry, kCap).size() <= kCap);
    if (++entries == 64) break;
  }
  TCompoundFile file(Size, readAt);
  for (const auto& [path, index] : file.Streams())
    Require(file.Read(path, kCap).size() <= kCap);
  return 0;
}
