#pragma once
// Matching a file against the PRONOM registry's signatures (Vex.PronomData.h): byte sequences anchored at
// the file's start or end or anywhere in it, with their fragments, ranges, alternatives and negations; then
// the container signatures, by the entries of a Zip archive or the streams of a compound file. Reads at most
// a window of WindowSize bytes at each end of the file, and only as far as the signatures its first bytes
// can start need. Portable.

#include "identify/Vex.Files.h"
#include "identify/Vex.PronomData.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {
class TContainers;
} // namespace vex

namespace vex::pronom {

inline constexpr std::size_t WindowSize = 65536;

// One matched signature. Offset and Length locate the bytes its first sequence's anchor matched (in the
// file, or in the container entry Entry names).
struct THit {
  std::uint16_t Format = 0;
  std::uint32_t Signature = 0; // into kSignatures; for a container hit, its first file's
  std::uint32_t Container = 0; // the container signature's registry Id, 0 for a binary hit
  std::uint64_t Offset = 0;
  std::uint32_t Length = 0;
  std::string Entry; // the container entry whose bytes matched, or the first one named
};

struct TResult {
  // The formats that matched and that no other match has priority over, the most specific first.
  std::vector<THit> Hits;
  // A match cut short by the step budget of one signature (a pathological file): its answer may miss it.
  bool Truncated = false;
};

// How far the engine may read: the whole window, or only the bytes already read (Head).
enum class TReach { Window, HeadOnly };
// Which signatures it tries: all, or only those that need a byte at a fixed place (a few per file, found
// by the index); the others search their anchors through the bytes and cost most of the time.
enum class TScope { All, Keyed };

// Matches a file of Size bytes whose first bytes are Head (at least min(Size, 4 KiB)); ReadAt reads
// further bytes when a candidate signature needs them. Container signatures are tried when the file starts
// as a Zip archive or a compound file, in Containers when given (the archives another look has read
// already), else in archives read for the purpose.
// Useful, when given, says which binary signatures could change the caller's answer (a format of the
// family it knows, or a narrower one): they are matched only when one of the file's candidates is such a
// signature, else the answer holds container hits alone.
using TUseful = std::function<bool(std::uint32_t Signature)>;
TResult Identify(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt,
                 TReach Reach = TReach::Window, TScope Scope = TScope::All, TContainers* Containers = nullptr,
                 const TUseful& Useful = {});
// The same for bytes in memory (the whole file).
TResult IdentifyBytes(std::span<const std::uint8_t> Bytes);

// The format with this PUID ("fmt/353"), or nullopt.
std::optional<std::uint16_t> FormatOfPuid(std::string_view Puid);
// Whether format A has priority over B, directly or through others.
bool HasPriorityOver(std::uint16_t A, std::uint16_t B);
// "Digital Negative (DNG) 1.4": the registry's name with its version, when it has one.
std::string FormatTitle(std::uint16_t Format);
// The format's usual extension, lower case ("dng"), or its PUID when it has none.
std::string ShortName(std::uint16_t Format);
// "fmt/437 signature 123: 49 49 2A 00 at byte 0" or "fmt/412 container 1030: entry [Content_Types].xml".
std::string DescribeHit(const THit& Hit);

// The smallest byte string that satisfies binary signature Signature: each sequence at its least offset,
// each range at its lowest value, each negation by a byte that differs; nullopt when the sequences
// cannot all be laid in one file (two claim the same bytes with different values).
std::optional<std::vector<std::uint8_t>> SignatureSample(std::uint32_t Signature);

// The number of binary signatures that need more than WindowSize bytes at an end, with finite reach.
std::size_t SignaturesBeyondWindow();

} // namespace vex::pronom
