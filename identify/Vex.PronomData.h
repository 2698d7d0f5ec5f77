#pragma once
// The PRONOM registry (The National Archives, UK) as constant tables, made at build time by
// identify/pronom/pronom_tables.py from the two signature files beside it. Indices point into the other
// tables; the shapes follow the registry's: a format has signatures, a signature byte sequences, a sequence
// subsequences, and a subsequence an anchor with fragments chained out to its left and right.

#include <cstdint>

namespace vex::pronom {

inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFF;

// Operations of a pattern's code: each tests a fixed number of bytes.
enum TOp : std::uint8_t {
  OpLiteral = 1,    // n, n bytes: equal
  OpRange = 2,      // k, k low bytes, k high bytes: the k bytes read big-endian lie in [low, high]
  OpNot = 3,        // k, k bytes: the k bytes differ from them
  OpAllBits = 4,    // mask: byte & mask == mask
  OpNotAllBits = 5, // mask: byte & mask != mask
  OpSet = 6,        // n, n bytes: one byte equal to one of them
};

struct TPattern {
  std::uint32_t Code; // into kCode
  std::uint16_t CodeLength;
  std::uint16_t Width;    // bytes it covers
  std::uint16_t Literal;  // of those, bytes that must hold one value
  std::int16_t FirstByte; // the first byte when the pattern starts with a literal, else -1
};

// Fragments of one position: any alternative, MinGap..MaxGap bytes away from the inner neighbour.
struct TFragment {
  std::uint32_t MinGap, MaxGap;
  std::uint32_t FirstAlternative; // into kAlternatives, which holds pattern indices
  std::uint32_t AlternativeCount;
};

struct TSubSequence {
  std::uint32_t MinOffset, MaxOffset; // MaxOffset kUnbounded: no upper limit
  std::uint32_t Anchor;               // pattern index
  std::uint32_t FirstLeft, LeftCount, FirstRight, RightCount;
};

enum TReference : std::uint8_t { RefBof = 0, RefEof = 1, RefVariable = 2 };

struct TByteSequence {
  std::uint8_t Reference;
  std::uint16_t SubSequenceCount;
  std::uint32_t FirstSubSequence;
};

struct TSignature {
  std::uint32_t FirstSequence;
  std::uint8_t SequenceCount;
  // A byte the signature needs at a fixed place, tested before anything else: KeyKind 1 counts Offset from
  // the start, 2 from the end (the byte at size - Offset); 0 is none.
  std::uint8_t KeyKind;
  std::uint32_t KeyOffset;
  std::uint8_t KeyByte;
  // For a key from the start, the whole anchor that holds it and where that anchor starts.
  std::uint32_t KeyPattern, KeyStart;
  // The bytes needed from each end to decide it; kUnbounded when no window can.
  std::uint32_t BofReach, EofReach;
  std::uint16_t Literal; // bytes of fixed value in its anchors: the more, the more specific
  std::uint16_t Format;  // into kFormats; 0xFFFF for a container file's signature
  std::uint32_t Id;      // the registry's InternalSignature ID
};

struct TFormat {
  const char* Puid;
  const char* Name;
  const char* Version;  // may be empty
  const char* MimeType; // may be empty, or a ", " list
  std::uint16_t FirstExtension, ExtensionCount;
  std::uint16_t FirstSignature, SignatureCount;
  std::uint16_t FirstBeaten, BeatenCount; // into kBeats: every format it has priority over, transitively
};

struct TContainerFile {
  const char* Path; // the entry's name, or a compound file's storages and stream joined by '/'
  std::uint32_t FirstSignature, SignatureCount; // any one of them must match the entry's bytes
};

enum TContainerKind : std::uint8_t { ContainerOle2 = 0, ContainerZip = 1 };

struct TContainer {
  std::uint32_t Id;
  std::uint8_t Kind;
  std::uint16_t FirstFile, FileCount; // every file must be there and match
  std::uint16_t Format;
};

extern const char kBinaryVersion[];
extern const char kContainerVersion[];
extern const std::uint8_t kCode[];
extern const std::uint32_t kCodeCount;
extern const TPattern kPatterns[];
extern const std::uint32_t kPatternsCount;
extern const std::uint32_t kAlternatives[];
extern const std::uint32_t kAlternativesCount;
extern const TFragment kFragments[];
extern const std::uint32_t kFragmentsCount;
extern const TSubSequence kSubSequences[];
extern const std::uint32_t kSubSequencesCount;
extern const TByteSequence kByteSequences[];
extern const std::uint32_t kByteSequencesCount;
extern const TSignature kSignatures[];
extern const std::uint32_t kSignaturesCount;
extern const std::uint32_t kBinarySignatureCount; // the first ones; the rest belong to container files
extern const TFormat kFormats[];
extern const std::uint32_t kFormatsCount;
extern const char* const kExtensions[];
extern const std::uint32_t kExtensionsCount;
extern const std::uint16_t kBeats[];
extern const std::uint32_t kBeatsCount;
extern const TContainerFile kContainerFiles[];
extern const std::uint32_t kContainerFilesCount;
extern const TContainer kContainers[];
extern const std::uint32_t kContainersCount;
// Binary signatures of formats that container signatures name, left out as the registry intends.
extern const std::uint32_t kIgnoredBinarySignatures;

} // namespace vex::pronom
