// Feeds arbitrary bytes to the PRONOM matcher, whole and as a huge file whose middle is zeros: every hit
// names a format of the registry, no survivor is beaten by another, and the reads of the huge file stay
// bounded.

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
