// Feeds arbitrary bytes to the PRONOM matcher, whole and as a huge file whose middle is zeros: every hit
// names a format of the registry, no survivor is beaten by another, and the reads of the huge file stay
// bounded. The signatures with a key name the same formats from the first 4 KiB and the reads the engine
// asks for as from the whole file in memory.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "identify/Vex.Pronom.h"

using namespace vex::pronom;

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

void Check(const TResult& Result) {
  for (const auto& hit : Result.Hits) {
    Require(hit.Format < kFormatsCount);
    for (const auto& other : Result.Hits)
      Require(!HasPriorityOver(other.Format, hit.Format));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  Check(IdentifyBytes({Data, Size}));
  {
    const vex::TReadAt inMemory = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
      if (Offset >= Size) return std::size_t{0};
      const auto n = std::min<std::size_t>(Buffer.size(), Size - static_cast<std::size_t>(Offset));
      if (n != 0) std::memcpy(Buffer.data(), Data + Offset, n);
      return n;
    };
    const auto whole = Identify({Data, Size}, Size, inMemory, TReach::Window, TScope::Keyed);
    const auto staged =
        Identify({Data, Size < 4096 ? Size : 4096}, Size, inMemory, TReach::Window, TScope::Keyed);
    Require(whole.Hits.size() == staged.Hits.size() || whole.Truncated || staged.Truncated);
    for (std::size_t i = 0; i < whole.Hits.size() && i < staged.Hits.size(); ++i)
      Require(whole.Hits[i].Format == staged.Hits[i].Format || whole.Truncated || staged.Truncated);
  }
  // The same bytes at both ends of a 1 TiB file.
  const std::uint64_t huge = std::uint64_t{1} << 40;
  std::uint64_t read = 0;
  const vex::TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    read += Buffer.size();
    Require(read <= (std::uint64_t{64} << 20));
    for (std::size_t i = 0; i < Buffer.size(); ++i) {
      const std::uint64_t at = Offset + i;
      Buffer[i] = at < Size ? Data[at] : at >= huge - Size ? Data[at - (huge - Size)] : 0;
    }
    return Buffer.size();
  };
  Check(Identify({Data, Size < 4096 ? Size : 4096}, huge, readAt));
  return 0;
}
