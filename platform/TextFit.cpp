/*
 * Shortens text so its measured width fits a given room, cutting only where no user-perceived
 * character is split. Code points are classified through sorted range tables, and one pass over
 * the text turns those classes into cluster offsets. The fitting functions treat these offsets as
 * the only permitted cut points, compose a candidate around an ellipsis for a given number of kept
 * clusters, and binary search for the largest number the caller's measuring function accepts.
 * Nothing is stored between calls, so a result depends only on the arguments and on what the
 * measuring function returns.
 */
#include "platform/TextFit.h"

#include <algorithm>
#include <iterator>

namespace plat {

namespace {

// Both ends are inclusive; a single code point is written with First equal to Last.
struct TRange {
  char32_t First, Last;
};

// Binary search for the first range starting after c; the range just before it is the only one
// that can hold c. This needs the table sorted and free of overlaps. When the search returns
// Begin, c lies below the whole table and there is no previous range to look at.
bool InRanges(char32_t c, const TRange* Begin, const TRange* End) {
  const TRange* it = std::upper_bound(Begin, End, c, [](char32_t v, const TRange& r) { return v < r.First; });
  return it != Begin && c <= (it - 1)->Last;
}

// Marks that extend the character before them: combining marks of every script in common use, the
// spacing marks of the Indic and South-East Asian scripts, variation selectors, the emoji skin tones and
// the tag characters of subdivision flags. Sorted.
constexpr TRange kExtend[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x07FD, 0x07FD},   {0x0816, 0x082D},
    {0x0859, 0x085B},   {0x0898, 0x089F},   {0x08CA, 0x08E1},   {0x08E3, 0x0903},   {0x093A, 0x093C},
    {0x093E, 0x094F},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0981, 0x0983},   {0x09BC, 0x09BC},
    {0x09BE, 0x09D7},   {0x09E2, 0x09E3},   {0x09FE, 0x09FE},   {0x0A01, 0x0A03},   {0x0A3C, 0x0A51},
    {0x0A70, 0x0A71},   {0x0A75, 0x0A75},   {0x0A81, 0x0A83},   {0x0ABC, 0x0ABC},   {0x0ABE, 0x0ACD},
    {0x0AE2, 0x0AE3},   {0x0AFA, 0x0AFF},   {0x0B01, 0x0B03},   {0x0B3C, 0x0B3C},   {0x0B3E, 0x0B57},
    {0x0B62, 0x0B63},   {0x0B82, 0x0B82},   {0x0BBE, 0x0BCD},   {0x0BD7, 0x0BD7},   {0x0C00, 0x0C04},
    {0x0C3C, 0x0C3C},   {0x0C3E, 0x0C56},   {0x0C62, 0x0C63},   {0x0C81, 0x0C83},   {0x0CBC, 0x0CBC},
    {0x0CBE, 0x0CD6},   {0x0CE2, 0x0CE3},   {0x0D00, 0x0D03},   {0x0D3B, 0x0D3C},   {0x0D3E, 0x0D4D},
    {0x0D57, 0x0D57},   {0x0D62, 0x0D63},   {0x0D81, 0x0D83},   {0x0DCA, 0x0DDF},   {0x0DF2, 0x0DF3},
    {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},
    {0x0EC8, 0x0ECE},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37},   {0x0F39, 0x0F39},
    {0x0F3E, 0x0F3F},   {0x0F71, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0FBC},   {0x0FC6, 0x0FC6},
    {0x102B, 0x103E},   {0x1056, 0x1059},   {0x105E, 0x1060},   {0x1062, 0x1064},   {0x1067, 0x106D},
    {0x1071, 0x1074},   {0x1082, 0x108D},   {0x108F, 0x108F},   {0x109A, 0x109D},   {0x135D, 0x135F},
    {0x1712, 0x1715},   {0x1732, 0x1734},   {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17D3},
    {0x17DD, 0x17DD},   {0x180B, 0x180D},   {0x180F, 0x180F},   {0x1885, 0x1886},   {0x18A9, 0x18A9},
    {0x1920, 0x193B},   {0x1A17, 0x1A1B},   {0x1A55, 0x1A7F},   {0x1AB0, 0x1ACE},   {0x1B00, 0x1B04},
    {0x1B34, 0x1B44},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B82},   {0x1BA1, 0x1BAD},   {0x1BE6, 0x1BF3},
    {0x1C24, 0x1C37},   {0x1CD0, 0x1CD2},   {0x1CD4, 0x1CE8},   {0x1CED, 0x1CED},   {0x1CF4, 0x1CF4},
    {0x1CF7, 0x1CF9},   {0x1DC0, 0x1DFF},   {0x200C, 0x200C},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},
    {0x2D7F, 0x2D7F},   {0x2DE0, 0x2DFF},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA66F, 0xA672},
    {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA802, 0xA802},   {0xA806, 0xA806},
    {0xA80B, 0xA80B},   {0xA823, 0xA827},   {0xA82C, 0xA82C},   {0xA880, 0xA881},   {0xA8B4, 0xA8C5},
    {0xA8E0, 0xA8F1},   {0xA8FF, 0xA8FF},   {0xA926, 0xA92D},   {0xA947, 0xA953},   {0xA980, 0xA983},
    {0xA9B3, 0xA9C0},   {0xAA29, 0xAA36},   {0xAA43, 0xAA43},   {0xAA4C, 0xAA4D},   {0xAAEB, 0xAAEF},
    {0xAAF5, 0xAAF6},   {0xABE3, 0xABEA},   {0xABEC, 0xABED},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFF9E, 0xFF9F},   {0x101FD, 0x101FD}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172},
    {0x1D17B, 0x1D182}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// Pictographs that emoji sequences join with a zero-width joiner. Sorted; the regional indicators and
// skin tones inside the emoji blocks are told apart before this table is asked.
constexpr TRange kPictographic[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328},
    {0x2388, 0x2388},   {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2},
    {0x25AA, 0x25AB},   {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x27BF},
    {0x2934, 0x2935},   {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x3030, 0x3030},   {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1FAFF},
    {0x1FC00, 0x1FFFD},
};

// LV and LVT are precomposed Hangul syllables without and with a final consonant; L, V and T are
// the separate jamo. Other covers whatever has no joining rule of its own.
enum class TBreakClass { Other, CR, LF, Control, Extend, ZWJ, Regional, L, V, T, LV, LVT, Pictographic };

// The order of the tests matters because the sets overlap. CR and LF must be picked out before the
// general control range, and regional indicators and skin tones before the pictographs, whose
// range 0x1F000 to 0x1FAFF contains both.
TBreakClass ClassOf(char32_t c) {
  if (c == 0x0D) return TBreakClass::CR;
  if (c == 0x0A) return TBreakClass::LF;
  if (c == 0x200D) return TBreakClass::ZWJ;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200B || c == 0x200E || c == 0x200F || c == 0x2028 ||
      c == 0x2029 || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF)
    return TBreakClass::Control;
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return TBreakClass::Regional;
  if (InRanges(c, std::begin(kExtend), std::end(kExtend))) return TBreakClass::Extend;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return TBreakClass::L;
  if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return TBreakClass::V;
  if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return TBreakClass::T;
  // Precomposed syllables come in blocks of 28: one without a final consonant, then 27 with one.
  // So 0xAC00 gives remainder 0 and is LV, while 0xAC01 gives 1 and is LVT.
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? TBreakClass::LV : TBreakClass::LVT;
  if (InRanges(c, std::begin(kPictographic), std::end(kPictographic))) return TBreakClass::Pictographic;
  return TBreakClass::Other;
}

bool IsHigh(wchar_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(wchar_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Spares the measuring function from being called with an empty text.
int WidthOr0(const TTextWidth& Width, const std::wstring& Text) {
  return Text.empty() ? 0 : Width(Text);
}

// The largest n in [0, Count] for which Fits(n) holds, given Fits(0); Fits is taken to be monotonic.
template <typename F> std::size_t LargestFitting(std::size_t Count, F Fits) {
  std::size_t low = 0, high = Count;
  while (low < high) {
    // Rounds up so that the range always shrinks: with low 3 and high 4, rounding down would give
    // 3 again and loop forever. It also means mid is at least 1, so Fits(0) is never asked.
    const std::size_t mid = low + (high - low + 1) / 2;
    if (Fits(mid))
      low = mid;
    else
      high = mid - 1;
  }
  // With Count 5 and fits up to 3, the probes are 3 (fits) and 4 (does not), leaving 3. A result
  // of 0 means nothing larger fitted, not that 0 was tested.
  return low;
}

// Spaces next to an ellipsis only push it away from the text it stands for.
std::wstring TrimRight(std::wstring s) {
  while (!s.empty() && s.back() == L' ')
    s.pop_back();
  return s;
}
std::wstring TrimLeft(std::wstring s) {
  const std::size_t n = s.find_first_not_of(L' ');
  // A text of spaces only finds nothing, and substr would throw on npos, hence the separate case.
  return n == std::wstring::npos ? std::wstring() : s.substr(n);
}

} // namespace

// One pass that decides before each code point whether it continues the current cluster, looking
// only at the class before it and a little carried state.
std::vector<std::size_t> GraphemeBounds(std::wstring_view Text) {
  std::vector<std::size_t> bounds;
  bounds.reserve(Text.size() + 1);
  TBreakClass previous = TBreakClass::Control;
  bool inPictographic = false; // after a pictograph and its extenders: a joiner glues the next one
  bool afterJoinedPictograph = false;
  // Regional indicators directly before the current character. An odd count means the last one
  // still lacks its partner, so four in a row split into two flags.
  int regionalRun = 0;
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t start = i;
    char32_t c = static_cast<char32_t>(Text[i++]);
    // Combines a surrogate pair into its code point: 0xD83D 0xDE00 becomes 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. An unpaired half is kept as it is and ends up in class Other.
    if (IsHigh(static_cast<wchar_t>(c)) && i < Text.size() && IsLow(Text[i]))
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(Text[i++]) - 0xDC00);
    const TBreakClass cls = ClassOf(c);
    bool join = false;
    // The first matching rule wins. Line ends and controls come before the extender rule, so a
    // combining mark after a line feed starts its own cluster instead of attaching to it.
    if (start == 0)
      join = false;
    else if (previous == TBreakClass::CR && cls == TBreakClass::LF)
      join = true;
    else if (previous == TBreakClass::CR || previous == TBreakClass::LF || previous == TBreakClass::Control ||
             cls == TBreakClass::CR || cls == TBreakClass::LF || cls == TBreakClass::Control)
      join = false;
    else if (previous == TBreakClass::L && (cls == TBreakClass::L || cls == TBreakClass::V ||
                                            cls == TBreakClass::LV || cls == TBreakClass::LVT))
      join = true;
    else if ((previous == TBreakClass::LV || previous == TBreakClass::V) &&
             (cls == TBreakClass::V || cls == TBreakClass::T))
      join = true;
    else if ((previous == TBreakClass::LVT || previous == TBreakClass::T) && cls == TBreakClass::T)
      join = true;
    else if (cls == TBreakClass::Extend || cls == TBreakClass::ZWJ)
      join = true;
    else if (previous == TBreakClass::ZWJ && cls == TBreakClass::Pictographic && afterJoinedPictograph)
      join = true;
    else if (previous == TBreakClass::Regional && cls == TBreakClass::Regional && regionalRun % 2 == 1)
      join = true;
    if (!join) bounds.push_back(start);

    // The state the next character is judged by.
    if (cls == TBreakClass::Pictographic)
      inPictographic = true;
    else if (cls != TBreakClass::Extend && cls != TBreakClass::ZWJ)
      inPictographic = false;
    // True only for a joiner that follows a pictograph and its extenders. A joiner after a letter
    // still attaches to the letter, but the pictograph after it starts a new cluster.
    afterJoinedPictograph = cls == TBreakClass::ZWJ && inPictographic;
    regionalRun = cls == TBreakClass::Regional ? regionalRun + 1 : 0;
    previous = cls;
  }
  // The closing offset lets callers read cluster i as the span from bounds[i] to bounds[i + 1],
  // and makes the cluster count size() - 1.
  bounds.push_back(Text.size());
  return bounds;
}

// The result is a view into Name's characters, so it must not outlive them.
std::wstring_view NameExtensionOf(std::wstring_view Name) {
  const std::size_t dot = Name.rfind(L'.');
  if (dot == std::wstring_view::npos || dot == 0 || dot + 1 == Name.size()) return {};
  return Name.substr(dot + 1);
}

TFittedText FitText(const std::wstring& Text, int Room, TEllipsis Kind, const TTextWidth& Width) {
  if (Text.empty() || Width(Text) <= Room) return {Text, false};
  const std::wstring ellipsis(1, kEllipsis);
  if (Kind == TEllipsis::Middle) {
    // The stem is cut; the extension and a third of what is kept of the stem stay after the ellipsis.
    const std::wstring_view extension = NameExtensionOf(Text);
    // The 1 is the dot: "a.b.gif" has 7 units and an extension of 3, leaving the stem "a.b". A
    // trailing dot counts as no extension and stays in the stem.
    const std::wstring stem = Text.substr(0, Text.size() - (extension.empty() ? 0 : extension.size() + 1));
    const std::wstring suffix = extension.empty() ? std::wstring() : L"." + std::wstring(extension);
    const std::vector<std::size_t> b = GraphemeBounds(stem);
    const std::size_t clusters = b.size() - 1;
    // Head and tail never shrink as kept grows, so the text never gets shorter, which the binary
    // search relies on. For 14 kept clusters the tail gets 14 / 3 = 4 and the head 10. Spaces
    // trimmed at the cut free room that further clusters can use.
    auto compose = [&](std::size_t kept) {
      const std::size_t tail = kept / 3, head = kept - tail;
      return TrimRight(stem.substr(0, b[head])) + ellipsis + TrimLeft(stem.substr(b[clusters - tail])) +
             suffix;
    };
    // compose(0) is the ellipsis and the suffix alone. Testing it here gives the search the
    // fitting zero case it assumes.
    if (clusters > 0 && Width(compose(0)) <= Room) {
      const std::size_t kept =
          LargestFitting(clusters - 1, [&](std::size_t k) { return Width(compose(k)) <= Room; });
      // The search stopped at clusters - 1, so at least one cluster has made way for the ellipsis.
      return {compose(kept), true};
    }
    // Not even the extension fits beside the ellipsis: the name's beginning is all there is room for.
  }
  const std::vector<std::size_t> b = GraphemeBounds(Text);
  // At least 1, since an empty text has already returned; the subtraction below cannot wrap
  // around.
  const std::size_t clusters = b.size() - 1;
  auto compose = [&](std::size_t kept) { return TrimRight(Text.substr(0, b[kept])) + ellipsis; };
  // At ten pixels a unit and a room of 70, "Joint Photographic" keeps 6 clusters: "Joint " is
  // trimmed and measures 60 with the ellipsis, while 7 clusters would need 80.
  const std::size_t kept =
      LargestFitting(clusters - 1, [&](std::size_t k) { return Width(compose(k)) <= Room; });
  return {compose(kept), true};
}

// Before and After are never shortened, so the result can be wider than Room when they and the
// ellipsis already fill it.
TFittedText FitNameInSentence(const std::wstring& Before, const std::wstring& Name, const std::wstring& After,
                              int Room, const TTextWidth& Width) {
  const std::wstring whole = Before + Name + After;
  if (WidthOr0(Width, whole) <= Room) return {whole, false};
  const std::wstring ellipsis(1, kEllipsis);
  const std::vector<std::size_t> b = GraphemeBounds(Name);
  const std::size_t clusters = b.size() - 1;
  // Unlike the cuts in FitText, a space left at the end of the kept name is not trimmed.
  auto compose = [&](std::size_t kept) { return Before + Name.substr(0, b[kept]) + ellipsis + After; };
  // An empty name has no clusters, and clusters - 1 would wrap to a huge count and index past the
  // offsets.
  const std::size_t kept =
      clusters == 0 ? 0
                    : LargestFitting(clusters - 1, [&](std::size_t k) { return Width(compose(k)) <= Room; });
  return {compose(kept), true};
}

} // namespace plat
