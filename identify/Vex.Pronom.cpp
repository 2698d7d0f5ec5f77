#include "identify/Vex.Pronom.h"

#include "identify/Vex.Archives.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace vex::pronom {

namespace {

constexpr std::uint64_t kNone = UINT64_MAX;
// Pattern tests one signature may make before it is given up: the registry's widest searches (fragments
// with gaps of up to 999,999 bytes, dozens of alternatives) would otherwise let a crafted file cost
// seconds.
constexpr long kStepsPerSignature = 200000;

// Bytes of the file at absolute offsets [Base, End), in a file of Size bytes.
struct TBytes {
  const std::uint8_t* Data = nullptr;
  std::uint64_t Base = 0, End = 0, Size = 0;
};

struct TBudget {
  long Left = kStepsPerSignature;
  bool Out = false;
  bool Spend() {
    if (--Left >= 0) return true;
    Out = true;
    return false;
  }
};

bool MatchPattern(const TPattern& P, const TBytes& B, std::uint64_t At, TBudget& Budget) {
  if (!Budget.Spend() || At < B.Base || At > B.End || B.End - At < P.Width) return false;
  const std::uint8_t* b = B.Data + (At - B.Base);
  const std::uint8_t* c = kCode + P.Code;
  const std::uint8_t* const end = c + P.CodeLength;
  while (c < end) {
    switch (*c++) {
    case OpLiteral: {
      const std::size_t n = *c++;
      if (std::memcmp(b, c, n) != 0) return false;
      b += n, c += n;
      break;
    }
    case OpRange: {
      // Bytes compared in order are big-endian numbers compared.
      const std::size_t k = *c++;
      if (std::memcmp(b, c, k) < 0 || std::memcmp(b, c + k, k) > 0) return false;
      b += k, c += 2 * k;
      break;
    }
    case OpNot: {
      const std::size_t k = *c++;
      if (std::memcmp(b, c, k) == 0) return false;
      b += k, c += k;
      break;
    }
    case OpAllBits: {
      const auto m = *c++;
      if ((*b++ & m) != m) return false;
      break;
    }
    case OpNotAllBits: {
      const auto m = *c++;
      if ((*b++ & m) == m) return false;
      break;
    }
    case OpSet: {
      const std::size_t n = *c++;
      if (std::memchr(c, *b++, n) == nullptr) return false;
      c += n;
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

// The first two bytes of a pattern that starts with at least two fixed ones, as one number; -1 otherwise.
std::int32_t LeadingPair(const TPattern& P) {
  const std::uint8_t* c = kCode + P.Code;
  if (P.CodeLength < 4 || c[0] != OpLiteral || c[1] < 2) return -1;
  return (std::int32_t{c[2]} << 8) | c[3];
}

struct TLengths {
  std::uint64_t MinLeft = 0, MaxLeft = 0, MinRight = 0, MaxRight = 0;
};

std::pair<std::uint64_t, std::uint64_t> FragmentLengths(std::uint32_t First, std::uint32_t Count) {
  std::uint64_t lo = 0, hi = 0;
  for (std::uint32_t f = First; f < First + Count; ++f) {
    const auto& frag = kFragments[f];
    std::uint64_t wmin = UINT64_MAX, wmax = 0;
    for (std::uint32_t a = 0; a < frag.AlternativeCount; ++a) {
      const auto w = kPatterns[kAlternatives[frag.FirstAlternative + a]].Width;
      wmin = std::min<std::uint64_t>(wmin, w);
      wmax = std::max<std::uint64_t>(wmax, w);
    }
    lo += frag.MinGap + wmin;
    hi += frag.MaxGap + wmax;
  }
  return {lo, hi};
}

const std::vector<TLengths>& Lengths() {
  static const auto* lengths = [] {
    auto* out = new std::vector<TLengths>(kSubSequencesCount);
    for (std::uint32_t s = 0; s < kSubSequencesCount; ++s) {
      const auto& sub = kSubSequences[s];
      const auto [ll, lh] = FragmentLengths(sub.FirstLeft, sub.LeftCount);
      const auto [rl, rh] = FragmentLengths(sub.FirstRight, sub.RightCount);
      (*out)[s] = {ll, lh, rl, rh};
    }
    return out;
  }();
  return *lengths;
}

// Where a pattern's longest run of fixed bytes starts, its first byte and the one after it (-1 when the
// run is one byte); Byte -1 when the pattern has no fixed byte.
struct TScan {
  std::uint32_t Offset = 0;
  int Byte = -1, Next = -1;
};

const std::vector<TScan>& Scans() {
  static const auto* scans = [] {
    auto* out = new std::vector<TScan>(kPatternsCount);
    for (std::uint32_t i = 0; i < kPatternsCount; ++i) {
      const auto& p = kPatterns[i];
      const std::uint8_t* c = kCode + p.Code;
      const std::uint8_t* const end = c + p.CodeLength;
      std::uint32_t at = 0, longest = 0;
      while (c < end) {
        const auto op = *c++;
        const std::uint32_t n = op == OpLiteral || op == OpRange || op == OpNot || op == OpSet ? *c++ : 1;
        if (op == OpLiteral && n > longest) {
          longest = n;
          (*out)[i] = {at, c[0], n > 1 ? c[1] : -1};
        }
        at += op == OpSet || op == OpAllBits || op == OpNotAllBits ? 1 : n;
        c += op == OpRange ? 2 * n : op == OpAllBits || op == OpNotAllBits ? 1 : n;
      }
    }
    return out;
  }();
  return *scans;
}

// Whether alternative A of a fragment placed at Start has its longest fixed run's first byte there: a
// test inline, before the whole pattern's, that most placements of a wide gap fail.
inline bool ScanByteAt(const TFragment& Frag, std::uint32_t A, const TBytes& B, std::uint64_t Start) {
  const auto pattern = kAlternatives[Frag.FirstAlternative + A];
  const auto& scan = Scans()[pattern];
  if (scan.Byte < 0) return true;
  const std::uint64_t at = Start + scan.Offset;
  return at >= B.Base && at < B.End && B.Data[at - B.Base] == scan.Byte;
}

// Whether fragments J.. of the left side can lie left of R, the outermost starting in [Lo, Hi].
bool Left(const TBytes& B, const TSubSequence& Sub, std::uint32_t J, std::uint64_t R, std::uint64_t Lo,
          std::uint64_t Hi, TBudget& Budget) {
  if (J == Sub.LeftCount) return Lo <= R && R <= Hi;
  const auto& frag = kFragments[Sub.FirstLeft + J];
  for (std::uint64_t gap = frag.MinGap; gap <= frag.MaxGap && !Budget.Out; ++gap) {
    if (R < gap || R - gap < B.Base || R - gap < Lo) break;
    const std::uint64_t end = R - gap;
    for (std::uint32_t a = 0; a < frag.AlternativeCount; ++a) {
      const auto& p = kPatterns[kAlternatives[frag.FirstAlternative + a]];
      if (end < p.Width) continue;
      const std::uint64_t start = end - p.Width;
      if (!ScanByteAt(frag, a, B, start)) continue;
      if (MatchPattern(p, B, start, Budget) && Left(B, Sub, J + 1, start, Lo, Hi, Budget)) return true;
    }
  }
  return false;
}

// The least end of fragments J.. of the right side laid from S, ending in [ELo, EHi]; kNone when none fits.
std::uint64_t Right(const TBytes& B, const TSubSequence& Sub, std::uint32_t J, std::uint64_t S,
                    std::uint64_t ELo, std::uint64_t EHi, TBudget& Budget) {
  if (J == Sub.RightCount) return S >= ELo && S <= EHi ? S : kNone;
  const auto& frag = kFragments[Sub.FirstRight + J];
  std::uint64_t best = kNone;
  for (std::uint64_t gap = frag.MinGap; gap <= frag.MaxGap && !Budget.Out; ++gap) {
    const std::uint64_t start = S + gap;
    if (start >= B.End || start > EHi || start >= best) break;
    for (std::uint32_t a = 0; a < frag.AlternativeCount; ++a) {
      const auto& p = kPatterns[kAlternatives[frag.FirstAlternative + a]];
      if (ScanByteAt(frag, a, B, start) && MatchPattern(p, B, start, Budget))
        best = std::min(best, Right(B, Sub, J + 1, start + p.Width, ELo, EHi, Budget));
    }
  }
  return best;
}

struct TPlaced {
  std::uint64_t End = kNone, Anchor = 0;
};

// A placement of subsequence Index whose first byte lies in [LLo, LHi] and whose end lies in [ELo, EHi]:
// the one that ends first, or (FromEnd) the one found first searching back from the end.
TPlaced MatchSub(const TBytes& B, std::uint32_t Index, std::uint64_t LLo, std::uint64_t LHi,
                 std::uint64_t ELo, std::uint64_t EHi, bool FromEnd, TBudget& Budget) {
  const auto& sub = kSubSequences[Index];
  const auto& Sub = sub;
  const auto& len = Lengths()[Index];
  const auto& anchor = kPatterns[sub.Anchor];
  const std::uint64_t w = anchor.Width;
  if (B.End - B.Base < w) return {};
  std::uint64_t pmin = std::max(LLo + len.MinLeft, B.Base + len.MinLeft);
  std::uint64_t pmax = B.End - w;
  if (LHi != kNone) pmax = std::min(pmax, LHi + len.MaxLeft);
  if (EHi != kNone) {
    if (EHi < w + len.MinRight) return {};
    pmax = std::min(pmax, EHi - w - len.MinRight);
  }
  if (ELo != 0 && ELo > w + len.MaxRight) pmin = std::max(pmin, ELo - w - len.MaxRight);
  if (pmin > pmax) return {};
  TPlaced best;
  auto tryAt = [&](std::uint64_t p) {
    if (!MatchPattern(anchor, B, p, Budget)) return false;
    const std::uint64_t lhi = LHi == kNone ? p : std::min(LHi, p);
    if (!Left(B, sub, 0, p, LLo, lhi, Budget)) return false;
    const auto e = Right(B, sub, 0, p + w, ELo, EHi, Budget);
    if (e < best.End) best = {e, p};
    return e != kNone;
  };
  const auto& scan = Scans()[Sub.Anchor];
  // From the end any placement will do (nothing follows it), so the search stops at the first.
  // The anchor is looked for by its longest run of fixed bytes: the library's scan finds the run's first
  // byte, and its second must follow before the whole pattern is tried.
  if (scan.Byte < 0) {
    for (std::uint64_t p = pmin; p <= pmax && !Budget.Out; ++p) {
      if (best.End != kNone && p + w + len.MinRight >= best.End) break;
      if (tryAt(p) && FromEnd) break;
    }
    return best;
  }
  for (std::uint64_t p = pmin; p <= pmax && !Budget.Out; ++p) {
    if (best.End != kNone && p + w + len.MinRight >= best.End) break;
    const auto* from = B.Data + (p - B.Base) + scan.Offset;
    const auto* hit = static_cast<const std::uint8_t*>(
        std::memchr(from, scan.Byte, static_cast<std::size_t>(pmax - p + 1)));
    if (hit == nullptr) break;
    p += static_cast<std::uint64_t>(hit - from);
    if (scan.Next >= 0 && hit[1] != scan.Next) continue;
    if (tryAt(p) && FromEnd) break;
  }
  return best;
}

// Whether byte sequence Index matches; Anchor is where its first anchor lay.
bool MatchSequence(const TBytes& Head, const TBytes& Tail, std::uint32_t Index, std::uint64_t& Anchor,
                   TBudget& Budget) {
  const auto& seq = kByteSequences[Index];
  if (seq.Reference == RefEof) {
    if (Tail.Data == nullptr) return false;
    const auto& sub = kSubSequences[seq.FirstSubSequence];
    const std::uint64_t size = Tail.Size;
    if (size < sub.MinOffset) return false;
    const std::uint64_t elo = sub.MaxOffset == kUnbounded || sub.MaxOffset >= size ? 0 : size - sub.MaxOffset;
    const auto placed =
        MatchSub(Tail, seq.FirstSubSequence, 0, kNone, elo, size - sub.MinOffset, true, Budget);
    Anchor = placed.Anchor;
    return placed.End != kNone;
  }
  std::uint64_t end = 0;
  for (std::uint32_t k = 0; k < seq.SubSequenceCount; ++k) {
    const auto index = seq.FirstSubSequence + k;
    const auto& sub = kSubSequences[index];
    const std::uint64_t lo = end + sub.MinOffset;
    const std::uint64_t hi = sub.MaxOffset == kUnbounded ? kNone : end + sub.MaxOffset;
    const auto placed = MatchSub(Head, index, lo, hi, 0, kNone, false, Budget);
    if (placed.End == kNone) return false;
    if (k == 0) Anchor = placed.Anchor;
    end = placed.End;
  }
  return true;
}

// Roughly how many tests a byte sequence's search may take: its anchor's room times its fragments' gaps.
double SearchCost(std::uint32_t Sequence) {
  const auto& seq = kByteSequences[Sequence];
  double cost = 0;
  for (std::uint32_t k = 0; k < seq.SubSequenceCount; ++k) {
    const auto& sub = kSubSequences[seq.FirstSubSequence + k];
    double room = sub.MaxOffset == kUnbounded || k > 0 || seq.Reference == RefVariable
                      ? double(WindowSize)
                      : double(sub.MaxOffset - sub.MinOffset) + 1;
    double fragments = 1;
    for (std::uint32_t f = 0; f < sub.LeftCount + sub.RightCount; ++f) {
      const auto& frag =
          kFragments[f < sub.LeftCount ? sub.FirstLeft + f : sub.FirstRight + f - sub.LeftCount];
      fragments *= double(frag.MaxGap - frag.MinGap + 1) * frag.AlternativeCount;
      if (fragments > 1e12) break;
    }
    cost += room * std::min(fragments, 1e12);
  }
  return cost;
}

// Each signature's sequences, the cheapest search first: the one that fails soonest decides.
const std::vector<std::vector<std::uint8_t>>& SequenceOrder() {
  static const auto* order = [] {
    auto* out = new std::vector<std::vector<std::uint8_t>>(kSignaturesCount);
    for (std::uint32_t s = 0; s < kSignaturesCount; ++s) {
      const auto& sig = kSignatures[s];
      auto& o = (*out)[s];
      for (std::uint8_t q = 0; q < sig.SequenceCount; ++q)
        o.push_back(q);
      std::stable_sort(o.begin(), o.end(), [&](std::uint8_t a, std::uint8_t b) {
        return SearchCost(sig.FirstSequence + a) < SearchCost(sig.FirstSequence + b);
      });
    }
    return out;
  }();
  return *order;
}

bool KeyHolds(const TSignature& Sig, const TBytes& Head, const TBytes& Tail);

// How many bytes from its end of the file each byte sequence may touch (from the start for one from the
// start, from the end for one from the end); kNone when no window bounds it (a variable sequence, an
// unbounded offset).
const std::vector<std::uint64_t>& SequenceReach() {
  static const auto* reach = [] {
    auto* out = new std::vector<std::uint64_t>(kByteSequencesCount, kNone);
    const auto& lengths = Lengths();
    for (std::uint32_t q = 0; q < kByteSequencesCount; ++q) {
      const auto& seq = kByteSequences[q];
      if (seq.Reference == RefVariable) continue;
      // A subsequence lies after the one before it, from MinOffset to MaxOffset past its end; its
      // fragments reach out from its anchor. One from the end has a single subsequence.
      const std::uint32_t count = seq.Reference == RefEof ? 1 : seq.SubSequenceCount;
      std::uint64_t end = 0;
      for (std::uint32_t k = 0; k < count && end != kNone; ++k) {
        const auto index = seq.FirstSubSequence + k;
        const auto& sub = kSubSequences[index];
        const auto& len = lengths[index];
        end = sub.MaxOffset == kUnbounded
                  ? kNone
                  : end + sub.MaxOffset + len.MaxLeft + kPatterns[sub.Anchor].Width + len.MaxRight;
      }
      (*out)[q] = end;
    }
    return out;
  }();
  return *reach;
}

// For each byte sequence whose anchor lies at a fixed place, one of the anchor's fixed bytes and where it
// lies (from the start, or back from the end for a sequence from the end); Byte -1 for a sequence whose
// anchor may move. One compare then fails most sequences before their search is set up. The first byte
// that is not zero is taken where there is one: zeros fill files, and a zero tells least.
struct TFixedByte {
  std::uint64_t At = 0;
  int Byte = -1;
};

// The anchor's first fixed byte that is not zero (else its first fixed byte), and where in it; Byte -1 for
// none.
TFixedByte TellingByte(const TPattern& P) {
  TFixedByte found;
  const std::uint8_t* c = kCode + P.Code;
  const std::uint8_t* const end = c + P.CodeLength;
  std::uint32_t at = 0;
  while (c < end) {
    const auto op = *c++;
    const std::uint32_t n = op == OpLiteral || op == OpRange || op == OpNot || op == OpSet ? *c++ : 1;
    if (op == OpLiteral)
      for (std::uint32_t i = 0; i < n; ++i) {
        if (found.Byte < 0 || (found.Byte == 0 && c[i] != 0)) found = {at + i, c[i]};
        if (found.Byte != 0) return found;
      }
    at += op == OpSet || op == OpAllBits || op == OpNotAllBits ? 1 : n;
    c += op == OpRange ? 2 * n : op == OpAllBits || op == OpNotAllBits ? 1 : n;
  }
  return found;
}

const std::vector<TFixedByte>& FixedBytes() {
  static const auto* fixed = [] {
    auto* out = new std::vector<TFixedByte>(kByteSequencesCount);
    for (std::uint32_t q = 0; q < kByteSequencesCount; ++q) {
      const auto& seq = kByteSequences[q];
      const auto& sub = kSubSequences[seq.FirstSubSequence];
      const auto telling = TellingByte(kPatterns[sub.Anchor]);
      if (seq.Reference == RefVariable || sub.MinOffset != sub.MaxOffset || telling.Byte < 0) continue;
      if (seq.Reference == RefBof && sub.LeftCount == 0)
        (*out)[q] = {sub.MinOffset + telling.At, telling.Byte};
      else if (seq.Reference == RefEof && sub.RightCount == 0)
        (*out)[q] = {sub.MinOffset + kPatterns[sub.Anchor].Width - telling.At, telling.Byte};
    }
    return out;
  }();
  return *fixed;
}

// Whether the fixed byte of sequence Q, where it lies in the bytes at hand, rules the sequence out.
bool FixedByteFails(std::uint32_t Q, const TBytes& Head, const TBytes& Tail) {
  const auto& fixed = FixedBytes()[Q];
  if (fixed.Byte < 0) return false;
  if (kByteSequences[Q].Reference == RefBof) return fixed.At < Head.End && Head.Data[fixed.At] != fixed.Byte;
  if (Tail.Data == nullptr || fixed.At > Tail.Size || Tail.Size - fixed.At < Tail.Base) return false;
  return Tail.Data[Tail.Size - fixed.At - Tail.Base] != fixed.Byte;
}

enum class TVerdict { No, Yes, Open };

// Signature Index as far as the bytes at hand decide it: a sequence is tried once every byte it may touch
// has been read or no more will be (HeadFinal, TailFinal), and the first that fails decides No. Open while
// one could not be tried; Yes fills Hit. With both final this is the whole match.
TVerdict Evaluate(const TBytes& Head, bool HeadFinal, const TBytes& Tail, bool TailFinal, std::uint32_t Index,
                  THit& Hit, bool& Truncated) {
  const auto& sig = kSignatures[Index];
  const auto& reach = SequenceReach();
  const std::uint64_t tailLength = Tail.Data == nullptr ? 0 : Tail.End - Tail.Base;
  bool open = false;
  if (sig.KeyKind == 1 && !HeadFinal && sig.KeyOffset >= Head.End)
    open = true;
  else if (sig.KeyKind == 2 && !TailFinal && tailLength < sig.KeyOffset)
    open = true;
  else if (!KeyHolds(sig, Head, Tail))
    return TVerdict::No;
  TBudget budget;
  for (const auto q : SequenceOrder()[Index]) {
    const auto r = reach[sig.FirstSequence + q];
    const bool fromEnd = kByteSequences[sig.FirstSequence + q].Reference == RefEof;
    if (fromEnd ? !TailFinal && (r == kNone || r > tailLength) : !HeadFinal && (r == kNone || r > Head.End)) {
      open = true;
      continue;
    }
    std::uint64_t anchor = 0;
    if (FixedByteFails(sig.FirstSequence + q, Head, Tail)) return TVerdict::No;
    if (!MatchSequence(Head, Tail, sig.FirstSequence + q, anchor, budget)) {
      Truncated = Truncated || budget.Out;
      return TVerdict::No;
    }
    if (q == 0) {
      Hit.Offset = anchor;
      Hit.Length = kPatterns[kSubSequences[kByteSequences[sig.FirstSequence].FirstSubSequence].Anchor].Width;
    }
  }
  if (open) return TVerdict::Open;
  Hit.Signature = Index;
  Hit.Format = sig.Format;
  return TVerdict::Yes;
}

bool MatchSignature(const TBytes& Head, const TBytes& Tail, std::uint32_t Index, THit& Hit, bool& Truncated) {
  return Evaluate(Head, true, Tail, true, Index, Hit, Truncated) == TVerdict::Yes;
}

// Which binary signatures a file may match, by a byte each needs at a fixed place.
struct TIndex {
  // The key byte at offset 0, with the byte the signature's anchor needs after it (-1 for none).
  struct TFirst {
    std::uint32_t Signature;
    std::int32_t Second;
  };
  std::array<std::vector<TFirst>, 256> ByFirstByte;
  // A key elsewhere, in a compact form of its own: the loop over them runs for every file.
  struct TKey {
    std::uint32_t Offset;
    std::uint8_t Kind, Byte;
    std::uint32_t Signature;
  };
  std::vector<TKey> Keyed; // sorted by kind, offset and byte
  // Where each offset's keys from the start begin in Keyed: [Offset, First) pairs, in offset order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Offsets;
  // For each of those offsets, the bytes some key there needs, as 256 bits: most bytes of a file are no
  // key's, and one test passes over them.
  std::vector<std::array<std::uint64_t, 4>> OffsetBytes;
  std::uint32_t FromStartEnd = 0; // where the keys from the end begin in Keyed
  std::vector<std::uint32_t> Unkeyed;
  // For each signature, the two bytes each anchor of its sequences from the start begins with (where it
  // begins with two fixed ones): all must occur somewhere in the bytes read from the start.
  std::vector<std::vector<std::int32_t>> Pairs;
};

const TIndex& Index() {
  static const TIndex* index = [] {
    auto* out = new TIndex;
    for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s) {
      const auto& sig = kSignatures[s];
      if (sig.KeyKind == 1 && sig.KeyOffset == 0) {
        const auto pair = sig.KeyStart == 0 ? LeadingPair(kPatterns[sig.KeyPattern]) : -1;
        out->ByFirstByte[sig.KeyByte].push_back({s, pair >= 0 ? pair & 0xFF : -1});
      } else if (sig.KeyKind != 0)
        out->Keyed.push_back({sig.KeyOffset, sig.KeyKind, sig.KeyByte, s});
      else
        out->Unkeyed.push_back(s);
      auto& pairs = out->Pairs.emplace_back();
      for (std::uint32_t q = 0; q < sig.SequenceCount; ++q) {
        const auto& seq = kByteSequences[sig.FirstSequence + q];
        if (seq.Reference == RefEof) continue;
        for (std::uint32_t k = 0; k < seq.SubSequenceCount; ++k)
          if (const auto pair = LeadingPair(kPatterns[kSubSequences[seq.FirstSubSequence + k].Anchor]);
              pair >= 0)
            pairs.push_back(pair);
      }
    }
    std::sort(out->Keyed.begin(), out->Keyed.end(), [](const TIndex::TKey& a, const TIndex::TKey& b) {
      return std::tie(a.Kind, a.Offset, a.Byte, a.Signature) <
             std::tie(b.Kind, b.Offset, b.Byte, b.Signature);
    });
    for (std::uint32_t k = 0; k < out->Keyed.size(); ++k) {
      const auto& key = out->Keyed[k];
      if (key.Kind != 1) continue;
      if (k == 0 || out->Keyed[k - 1].Offset != key.Offset) {
        out->Offsets.emplace_back(key.Offset, k);
        out->OffsetBytes.emplace_back();
      }
      out->OffsetBytes.back()[key.Byte >> 6] |= std::uint64_t{1} << (key.Byte & 63);
    }
    while (out->FromStartEnd < out->Keyed.size() && out->Keyed[out->FromStartEnd].Kind == 1)
      ++out->FromStartEnd;
    return out;
  }();
  return *index;
}

bool KeyHolds(const TSignature& Sig, const TBytes& Head, const TBytes& Tail) {
  if (Sig.KeyKind == 1) {
    if (Sig.KeyOffset >= Head.End || Head.Data[Sig.KeyOffset] != Sig.KeyByte) return false;
    // The whole anchor that holds the key, where it lies in the bytes at hand.
    TBudget budget;
    const auto& anchor = kPatterns[Sig.KeyPattern];
    return Sig.KeyStart + anchor.Width > Head.End || MatchPattern(anchor, Head, Sig.KeyStart, budget);
  }
  if (Sig.KeyKind == 2)
    return Tail.Data != nullptr && Sig.KeyOffset <= Tail.Size && Tail.Size - Sig.KeyOffset >= Tail.Base &&
           Tail.Data[Tail.Size - Sig.KeyOffset - Tail.Base] == Sig.KeyByte;
  return true;
}

std::uint64_t Capped(std::uint32_t Value) {
  return std::min<std::uint64_t>(Value, WindowSize);
}

// Keeps the hits no other hit has priority over, the most specific first.
void Rank(std::vector<THit>& Hits) {
  std::vector<THit> kept;
  for (const auto& h : Hits) {
    const bool beaten = std::any_of(Hits.begin(), Hits.end(), [&](const THit& o) {
      return o.Format != h.Format && HasPriorityOver(o.Format, h.Format);
    });
    const bool repeated =
        std::any_of(kept.begin(), kept.end(), [&](const THit& o) { return o.Format == h.Format; });
    if (!beaten && !repeated) kept.push_back(h);
  }
  auto weight = [](const THit& h) { return h.Container != 0 ? 0x10000 : kSignatures[h.Signature].Literal; };
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const THit& a, const THit& b) { return weight(a) > weight(b); });
  Hits = std::move(kept);
}

// Any one of a container file's signatures matches the entry's bytes (or it has none).
bool EntryMatches(const TContainerFile& File, const std::vector<std::uint8_t>& Data, THit& Hit,
                  bool& Truncated) {
  if (File.SignatureCount == 0) return true;
  const TBytes bytes{Data.data(), 0, Data.size(), Data.size()};
  for (std::uint32_t s = File.FirstSignature; s < File.FirstSignature + File.SignatureCount; ++s) {
    THit hit;
    if (MatchSignature(bytes, bytes, s, hit, Truncated)) {
      Hit.Offset = hit.Offset;
      Hit.Length = hit.Length;
      return true;
    }
  }
  return false;
}

template <class TExists, class TRead>
void MatchContainers(std::uint8_t Kind, TExists Exists, TRead Read, std::vector<THit>& Hits,
                     bool& Truncated) {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> entries;
  for (std::uint32_t c = 0; c < kContainersCount; ++c) {
    const auto& container = kContainers[c];
    if (container.Kind != Kind) continue;
    THit hit;
    bool all = true;
    for (std::uint32_t f = container.FirstFile; f < container.FirstFile + container.FileCount && all; ++f) {
      const auto& file = kContainerFiles[f];
      const std::string_view path = file.Path;
      if (!Exists(path)) {
        all = false;
        break;
      }
      THit part;
      if (file.SignatureCount != 0) {
        auto it = entries.find(path);
        if (it == entries.end()) it = entries.emplace(std::string(path), Read(path)).first;
        all = EntryMatches(file, it->second, part, Truncated);
      }
      if (f == container.FirstFile || (file.SignatureCount != 0 && hit.Length == 0)) {
        hit.Entry = path;
        hit.Offset = part.Offset;
        hit.Length = part.Length;
      }
    }
    if (!all) continue;
    hit.Format = container.Format;
    hit.Container = container.Id;
    hit.Signature = container.FirstFile;
    Hits.push_back(std::move(hit));
  }
}

} // namespace

bool HasPriorityOver(std::uint16_t A, std::uint16_t B) {
  if (A >= kFormatsCount) return false;
  const auto& f = kFormats[A];
  const auto* first = kBeats + f.FirstBeaten;
  return std::binary_search(first, first + f.BeatenCount, B);
}

std::optional<std::uint16_t> FormatOfPuid(std::string_view Puid) {
  static const auto* byPuid = [] {
    auto* out = new std::map<std::string_view, std::uint16_t>;
    for (std::uint32_t i = 0; i < kFormatsCount; ++i)
      out->emplace(kFormats[i].Puid, static_cast<std::uint16_t>(i));
    return out;
  }();
  const auto it = byPuid->find(Puid);
  if (it == byPuid->end()) return std::nullopt;
  return it->second;
}

std::string FormatTitle(std::uint16_t Format) {
  const auto& f = kFormats[Format];
  std::string title = f.Name;
  if (*f.Version != '\0' && title.find(f.Version) == std::string::npos) title += std::string(" ") + f.Version;
  return title;
}

std::string ShortName(std::uint16_t Format) {
  const auto& f = kFormats[Format];
  if (f.ExtensionCount == 0) return f.Puid;
  std::string name = kExtensions[f.FirstExtension];
  for (auto& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

std::string DescribeHit(const THit& Hit) {
  std::string text = std::string("PRONOM ") + kFormats[Hit.Format].Puid;
  if (Hit.Container != 0) {
    text += " container " + std::to_string(Hit.Container) + ": entry " + Hit.Entry;
    if (Hit.Length != 0) text += " at byte " + std::to_string(Hit.Offset);
    return text;
  }
  return text + " signature " + std::to_string(kSignatures[Hit.Signature].Id) + ": " +
         std::to_string(Hit.Length) + (Hit.Length == 1 ? " byte" : " bytes") + " at byte " +
         std::to_string(Hit.Offset);
}

TResult Identify(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt, TReach Reach,
                 TScope Scope, TContainers* Containers, const TUseful& Useful) {
  TResult result;
  Head = Head.first(static_cast<std::size_t>(std::min<std::uint64_t>(Head.size(), Size)));
  // Containers first, by their magic numbers at byte 0: a container hit outranks every binary one, and
  // then the binary windows need not be read.
  std::vector<THit> containerHits;
  const bool compound =
      Head.size() >= 8 && std::memcmp(Head.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
  const bool zipped = !compound && Head.size() >= 4 && std::memcmp(Head.data(), "PK\x03\x04", 4) == 0;
  std::optional<TContainers> own;
  if ((compound || zipped) && Containers == nullptr) Containers = &own.emplace(Size, ReadAt);
  if (compound) {
    auto& file = Containers->Compound();
    if (file.Valid())
      MatchContainers(
          ContainerOle2, [&](std::string_view Path) { return file.Streams().contains(Path); },
          [&](std::string_view Path) { return file.Read(Path, WindowSize); }, containerHits,
          result.Truncated);
  } else if (zipped) {
    const auto& zip = Containers->Zip();
    if (zip.Valid())
      MatchContainers(
          ContainerZip,
          [&](std::string_view Path) {
            if (zip.Find(Path) != nullptr) return true;
            // A folder a signature names need not have an entry of its own: any entry inside it will do.
            return Path.ends_with('/') && zip.FindPrefix(Path) != nullptr;
          },
          [&](std::string_view Path) {
            const auto* entry = zip.Find(Path);
            return entry != nullptr ? zip.Read(*entry, WindowSize) : std::vector<std::uint8_t>{};
          },
          containerHits, result.Truncated);
  }
  if (!containerHits.empty()) {
    result.Hits = std::move(containerHits);
    Rank(result.Hits);
    return result;
  }
  const auto& index = Index();
  // The candidates, before anything more is read, in a list each thread keeps: no allocation per file.
  thread_local std::vector<std::uint32_t> candidateList;
  thread_local std::vector<std::size_t> pendingList;
  auto& candidates = candidateList;
  candidates.clear();
  const bool headOnly = Reach == TReach::HeadOnly && Head.size() < Size;
  // By their key bytes alone: the anchors that hold the keys are matched with the rest of each signature.
  if (!Head.empty())
    for (const auto [s, second] : index.ByFirstByte[Head[0]])
      if (second < 0 || Head.size() < 2 || Head[1] == second) candidates.push_back(s);
  // Keys from the start, offset by offset: in the head, only those of the byte found there; past it (while
  // the file reaches and more may be read), all of them, decided once more is read.
  for (std::size_t g = 0; g < index.Offsets.size(); ++g) {
    const auto [offset, first] = index.Offsets[g];
    if (offset >= Size || (headOnly && offset >= Head.size())) break;
    const auto last = g + 1 < index.Offsets.size() ? index.Offsets[g + 1].second : index.FromStartEnd;
    auto from = index.Keyed.begin() + first, to = index.Keyed.begin() + last;
    if (offset < Head.size()) {
      const auto byte = Head[offset];
      if ((index.OffsetBytes[g][byte >> 6] >> (byte & 63) & 1) == 0) continue;
      from = std::lower_bound(from, to, byte, [](const auto& k, std::uint8_t b) { return k.Byte < b; });
      to = std::upper_bound(from, to, byte, [](std::uint8_t b, const auto& k) { return b < k.Byte; });
    }
    for (auto k = from; k != to; ++k)
      candidates.push_back(k->Signature);
  }
  // Keys from the end, unless no more than the head will be read of a file it does not hold.
  if (!headOnly)
    for (auto k = index.Keyed.begin() + index.FromStartEnd; k != index.Keyed.end(); ++k)
      if (k->Offset <= Size) candidates.push_back(k->Signature);
  const std::size_t keyed = candidates.size();
  if (Scope == TScope::All) candidates.insert(candidates.end(), index.Unkeyed.begin(), index.Unkeyed.end());

  // The bytes at hand: the head, and the whole file when it holds it. More is read in two steps, each only
  // as far as the signatures still open need: first the end (most keys and sequences there are a few
  // bytes long, and a failed one closes its signature before its start needs more), then the start, up to
  // the window. The signatures without a byte at a fixed place search the head alone (the first 4 KiB,
  // which decide most files), with the end as far as they need it: searched through the whole window they
  // would cost a file nothing names forty times its reading.
  const bool whole = Head.size() >= Size;
  TBytes head{Head.data(), 0, Head.size(), Size};
  TBytes tail = whole ? head : TBytes{};
  bool headFinal = whole || Reach == TReach::HeadOnly, tailFinal = headFinal;
  std::unique_ptr<std::uint8_t[]> bof, eof;
  // Which pairs of bytes occur in the head: a signature without a key, searched in the head alone, whose
  // anchors start with a pair that does not cannot match, and is not searched for. Kept in 4,096 bits by a
  // hash of the pair: a pair taken for another only filters less. Made only for those: the pass over the
  // head costs more than the searches of the few signatures a key lets through, which look for their
  // anchors' bytes themselves.
  std::array<std::uint64_t, 64> pairs{};
  bool pairsCounted = false;
  auto bit = [](unsigned Pair) { return (Pair * 40503u >> 4) & 4095u; };
  auto pairsOccur = [&](std::uint32_t Signature) {
    if (index.Pairs[Signature].empty()) return true;
    if (!pairsCounted) {
      pairsCounted = true;
      for (std::size_t i = 1; i < Head.size(); ++i) {
        const auto b = bit((unsigned{Head[i - 1]} << 8) | Head[i]);
        pairs[b >> 6] |= std::uint64_t{1} << (b & 63);
      }
    }
    for (const auto pair : index.Pairs[Signature]) {
      const auto b = bit(static_cast<unsigned>(pair));
      if ((pairs[b >> 6] >> (b & 63) & 1) == 0) return false;
    }
    return true;
  };
  // Candidate C on the bytes at hand.
  auto judge = [&](std::size_t C, THit& Hit) {
    const auto s = candidates[C];
    if (C >= keyed && !pairsOccur(s)) return TVerdict::No;
    const TBytes start{Head.data(), 0, Head.size(), Size};
    return Evaluate(C >= keyed ? start : head, headFinal || C >= keyed, tail, tailFinal, s, Hit,
                    result.Truncated);
  };
  // The matches with the candidate each came from: the hits keep the candidates' order, whatever step
  // decided them.
  std::vector<std::pair<std::size_t, THit>> found;
  auto open = [&](std::size_t C) {
    THit hit;
    const auto verdict = judge(C, hit);
    if (verdict == TVerdict::Yes) found.emplace_back(C, std::move(hit));
    return verdict == TVerdict::Open;
  };
  auto& pending = pendingList;
  pending.clear();
  // When only some signatures could change the caller's answer, those go first: if none of them can still
  // match, no other is tried and nothing more is read.
  std::size_t first = 0;
  if (Useful) {
    bool any = false;
    for (std::size_t c = 0; c < candidates.size(); ++c)
      if (Useful(candidates[c])) {
        if (open(c)) pending.push_back(c);
        any = any || !found.empty() || !pending.empty();
      }
    if (!any) return result;
    // The others, in their turn; the pending and the found keep their candidates' places.
    for (std::size_t c = 0; c < candidates.size(); ++c)
      if (!Useful(candidates[c]) && open(c)) pending.push_back(c);
    std::sort(pending.begin(), pending.end());
    first = candidates.size();
  }
  for (std::size_t c = first; c < candidates.size(); ++c)
    if (open(c)) pending.push_back(c);
  auto decide = [&] { std::erase_if(pending, [&](std::size_t C) { return !open(C); }); };

  if (!pending.empty() && !tailFinal) {
    std::uint64_t need = 0;
    for (const auto c : pending) {
      const auto& sig = kSignatures[candidates[c]];
      need = std::max({need, Capped(sig.EofReach), sig.KeyKind == 2 ? std::uint64_t{sig.KeyOffset} : 0});
    }
    need = std::min(need, Size);
    if (need != 0) {
      // The end's bytes, without reading again what the head holds; where they meet, one span of the whole
      // file.
      const std::uint64_t from = std::max<std::uint64_t>(Size - need, head.End);
      const auto count = static_cast<std::size_t>(Size - from);
      if (from == head.End) {
        eof.reset(new std::uint8_t[static_cast<std::size_t>(Size)]);
        std::memcpy(eof.get(), head.Data, static_cast<std::size_t>(head.End));
        if (ReadAt(from, {eof.get() + head.End, count}) == count) {
          head = tail = {eof.get(), 0, Size, Size};
          headFinal = true;
        }
      } else {
        eof.reset(new std::uint8_t[count]);
        if (ReadAt(from, {eof.get(), count}) == count) tail = {eof.get(), from, Size, Size};
      }
    }
    tailFinal = true;
    decide();
  }
  if (!pending.empty() && !headFinal) {
    std::uint64_t need = head.End;
    for (const auto c : pending)
      need = std::max(need, Capped(kSignatures[candidates[c]].BofReach));
    need = std::min(need, Size);
    if (need > head.End) {
      const bool meets = tail.Data != nullptr && need >= tail.Base;
      const auto count = static_cast<std::size_t>((meets ? Size : need) - head.End);
      bof.reset(new std::uint8_t[static_cast<std::size_t>(head.End) + count]);
      std::memcpy(bof.get(), head.Data, static_cast<std::size_t>(head.End));
      const auto middle = static_cast<std::size_t>(meets ? tail.Base - head.End : count);
      const auto got = ReadAt(head.End, {bof.get() + head.End, middle});
      if (meets && got == middle) {
        std::memcpy(bof.get() + head.End + middle, tail.Data, static_cast<std::size_t>(tail.End - tail.Base));
        head = tail = {bof.get(), 0, Size, Size};
      } else
        head = {bof.get(), 0, head.End + std::min(got, middle), Size};
    }
    headFinal = true;
    decide();
  }

  std::sort(found.begin(), found.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& [c, hit] : found)
    result.Hits.push_back(std::move(hit));
  Rank(result.Hits);
  return result;
}

TResult IdentifyBytes(std::span<const std::uint8_t> Bytes) {
  const TReadAt readAt = [Bytes](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    if (Offset >= Bytes.size()) return std::size_t{0};
    const auto n = std::min<std::size_t>(Buffer.size(), Bytes.size() - static_cast<std::size_t>(Offset));
    if (n != 0) std::memcpy(Buffer.data(), Bytes.data() + Offset, n);
    return n;
  };
  return Identify(Bytes, Bytes.size(), readAt);
}

std::size_t SignaturesBeyondWindow() {
  std::size_t n = 0;
  for (std::uint32_t s = 0; s < kBinarySignatureCount; ++s) {
    const auto& sig = kSignatures[s];
    if ((sig.BofReach != kUnbounded && sig.BofReach > WindowSize) ||
        (sig.EofReach != kUnbounded && sig.EofReach > WindowSize))
      ++n;
  }
  return n;
}

// ---- Samples ---------------------------------------------------------------------------------------------

namespace {

// A file being laid out: bytes with whether each is claimed.
struct TLayout {
  std::vector<std::uint8_t> Bytes;
  std::vector<bool> Claimed;
  bool Conflict = false;

  void Put(std::uint64_t At, std::uint8_t Value) {
    if (At >= Bytes.size()) Bytes.resize(static_cast<std::size_t>(At + 1)), Claimed.resize(Bytes.size());
    const auto i = static_cast<std::size_t>(At);
    if (Claimed[i] && Bytes[i] != Value) Conflict = true;
    Bytes[i] = Value;
    Claimed[i] = true;
  }
  // The least bytes a pattern accepts.
  void Lay(const TPattern& P, std::uint64_t At) {
    const std::uint8_t* c = kCode + P.Code;
    const std::uint8_t* const end = c + P.CodeLength;
    while (c < end) {
      switch (*c++) {
      case OpLiteral: {
        const std::size_t n = *c++;
        for (std::size_t i = 0; i < n; ++i)
          Put(At++, c[i]);
        c += n;
        break;
      }
      case OpRange: {
        const std::size_t k = *c++;
        for (std::size_t i = 0; i < k; ++i)
          Put(At++, c[i]);
        c += 2 * k;
        break;
      }
      case OpNot: {
        const std::size_t k = *c++;
        for (std::size_t i = 0; i < k; ++i)
          Put(At++, static_cast<std::uint8_t>(i == 0 ? c[i] ^ 0xFF : c[i]));
        c += k;
        break;
      }
      case OpAllBits:
        Put(At++, *c++);
        break;
      case OpNotAllBits: {
        const auto m = *c++;
        Put(At++, static_cast<std::uint8_t>(m == 0 ? 0 : 0));
        break;
      }
      case OpSet: {
        const std::size_t n = *c++;
        Put(At++, c[0]);
        c += n;
        break;
      }
      default:
        Conflict = true;
        return;
      }
    }
  }
};

// The shortest of a fragment's alternatives: the least bytes that satisfy it.
const TPattern& Narrowest(const TFragment& Frag) {
  const TPattern* best = &kPatterns[kAlternatives[Frag.FirstAlternative]];
  for (std::uint32_t a = 1; a < Frag.AlternativeCount; ++a) {
    const auto& p = kPatterns[kAlternatives[Frag.FirstAlternative + a]];
    if (p.Width < best->Width) best = &p;
  }
  return *best;
}

// Lays a subsequence with its first byte at L; answers its end.
std::uint64_t LaySub(TLayout& Out, const TSubSequence& Sub, std::uint64_t L) {
  std::uint64_t at = L;
  for (std::uint32_t j = Sub.LeftCount; j-- > 0;) {
    const auto& frag = kFragments[Sub.FirstLeft + j];
    const auto& p = Narrowest(frag);
    Out.Lay(p, at);
    at += p.Width + frag.MinGap;
  }
  Out.Lay(kPatterns[Sub.Anchor], at);
  at += kPatterns[Sub.Anchor].Width;
  for (std::uint32_t j = 0; j < Sub.RightCount; ++j) {
    const auto& frag = kFragments[Sub.FirstRight + j];
    const auto& p = Narrowest(frag);
    at += frag.MinGap;
    Out.Lay(p, at);
    at += p.Width;
  }
  return at;
}

// Lays byte sequence Seq into Out (its subsequences at their least offsets, then moved further in one
// byte at a time where they would overwrite another sequence's bytes); false when no place within Tries fits.
bool LaySequence(TLayout& Out, const TByteSequence& Seq, std::uint64_t EndSpace) {
  constexpr std::uint64_t kTries = 4096;
  for (std::uint64_t shift = 0; shift < kTries; ++shift) {
    TLayout trial = Out;
    std::uint64_t e = 0;
    bool shifted = shift == 0;
    for (std::uint32_t k = 0; k < Seq.SubSequenceCount; ++k) {
      const auto& sub = kSubSequences[Seq.FirstSubSequence + k];
      std::uint64_t extra = 0;
      if (!shifted && (sub.MaxOffset == kUnbounded || sub.MaxOffset - sub.MinOffset >= shift))
        extra = shift, shifted = true;
      if (Seq.Reference == RefEof) {
        // Laid from the end: the end space counts back from the buffer's end.
        const auto& len = Lengths()[Seq.FirstSubSequence];
        const std::uint64_t length = len.MinLeft + kPatterns[sub.Anchor].Width + len.MinRight;
        if (EndSpace < sub.MinOffset + extra + length) return false;
        LaySub(trial, sub, EndSpace - sub.MinOffset - extra - length);
      } else
        e = LaySub(trial, sub, e + sub.MinOffset + extra);
    }
    if (!shifted) break;
    if (!trial.Conflict) {
      Out = std::move(trial);
      return true;
    }
  }
  return false;
}

} // namespace

std::optional<std::vector<std::uint8_t>> SignatureSample(std::uint32_t Signature) {
  if (Signature >= kSignaturesCount) return std::nullopt;
  const auto& sig = kSignatures[Signature];
  // The end's sequences are laid in a buffer of their own whose last byte is the file's last.
  constexpr std::uint64_t kEndSpace = 1 << 18;
  TLayout start, end;
  bool hasEnd = false;
  for (std::uint32_t q = 0; q < sig.SequenceCount; ++q) {
    const auto& seq = kByteSequences[sig.FirstSequence + q];
    hasEnd = hasEnd || seq.Reference == RefEof;
    if (!LaySequence(seq.Reference == RefEof ? end : start, seq, kEndSpace)) return std::nullopt;
  }
  auto bytes = start.Bytes;
  if (hasEnd) {
    std::size_t first = 0;
    while (first < end.Claimed.size() && !end.Claimed[first])
      ++first;
    end.Bytes.resize(kEndSpace);
    bytes.insert(bytes.end(), end.Bytes.begin() + static_cast<std::ptrdiff_t>(first), end.Bytes.end());
  }
  return bytes;
}

} // namespace vex::pronom
