#include "platform/TextFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

// A character outside the basic plane as Windows strings hold it (two UTF-16 units on every system).
std::wstring Pair(char32_t c) {
  c -= 0x10000;
  return {wchar_t(0xD800 + (c >> 10)), wchar_t(0xDC00 + (c & 0x3FF))};
}

// Ten pixels a UTF-16 unit: a text's width is plain to read off its length.
int TenEach(const std::wstring& s) {
  return static_cast<int>(s.size()) * 10;
}

// The clusters of a text, as strings.
std::vector<std::wstring> Clusters(const std::wstring& s) {
  const std::vector<std::size_t> b = GraphemeBounds(s);
  std::vector<std::wstring> out;
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    out.push_back(s.substr(b[i], b[i + 1] - b[i]));
  return out;
}

TEST(GraphemeBounds, KeepsEverySequenceAPersonSeesAsOneCharacterTogether) {
  const std::wstring family = L"\U0001F468\u200D\U0001F469\u200D\U0001F467"; // man ZWJ woman ZWJ girl
  const std::wstring thumbs = L"\U0001F44D\U0001F3FD";                       // thumbs up, skin tone
  const std::wstring flagFr = L"\U0001F1EB\U0001F1F7", flagDe = L"\U0001F1E9\U0001F1EA";
  const std::wstring heart = L"\u2764\uFE0F"; // with the emoji variation selector
  struct TCase {
    const char* What;
    std::wstring Text;
    std::vector<std::wstring> Expected;
  } cases[] = {
      {"empty", L"", {}},
      {"plain letters", L"ab", {L"a", L"b"}},
      {"combining accents", L"e\u0301\u0327x", {L"e\u0301\u0327", L"x"}},
      {"a surrogate pair", Pair(0x20BB7) + L"\u5409", {Pair(0x20BB7), L"\u5409"}},
      {"an emoji in surrogates", L"a" + Pair(0x1F600) + Pair(0x1F3FD), {L"a", Pair(0x1F600) + Pair(0x1F3FD)}},
      {"a ZWJ family", L"a" + family + L"b", {L"a", family, L"b"}},
      {"skin tone", thumbs + L"!", {thumbs, L"!"}},
      {"two flags in a row", flagFr + flagDe, {flagFr, flagDe}},
      {"an odd regional indicator", flagFr + L"\U0001F1E9", {flagFr, L"\U0001F1E9"}},
      {"variation selector", heart + L"x", {heart, L"x"}},
      {"CR LF", L"a\r\nb", {L"a", L"\r\n", L"b"}},
      {"Hangul jamo", L"\u1100\u1161\u11A8\uAC00", {L"\u1100\u1161\u11A8", L"\uAC00"}},
      {"Arabic with harakat", L"\u0628\u064E\u062A", {L"\u0628\u064E", L"\u062A"}},
      {"Devanagari spacing mark", L"\u0915\u093F\u0916", {L"\u0915\u093F", L"\u0916"}},
      {"a joiner after a letter glues nothing after it", L"a\u200D\U0001F467", {L"a\u200D", L"\U0001F467"}},
      {"lone surrogates",
       std::wstring{wchar_t(0xDC00), wchar_t(0xD800)},
       {std::wstring(1, wchar_t(0xDC00)), std::wstring(1, wchar_t(0xD800))}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Clusters(c.Text), c.Expected) << c.What;
}

TEST(FitText, EndCutKeepsTheBeginningAndUsesTheRoom) {
  const std::wstring text = L"Joint Photographic Experts Group"; // 32 units
  EXPECT_EQ(FitText(text, 320, TEllipsis::End, TenEach).Text, text);
  EXPECT_FALSE(FitText(text, 320, TEllipsis::End, TenEach).Cut);
  const TFittedText cut = FitText(text, 319, TEllipsis::End, TenEach);
  EXPECT_TRUE(cut.Cut);
  EXPECT_EQ(cut.Text, L"Joint Photographic Experts Gro\u2026");
  // A space before the ellipsis goes: "Joint…", not "Joint …".
  EXPECT_EQ(FitText(text, 70, TEllipsis::End, TenEach).Text, L"Joint\u2026");
  // No room for anything but the ellipsis.
  EXPECT_EQ(FitText(text, 5, TEllipsis::End, TenEach).Text, L"\u2026");
}

TEST(FitText, MiddleCutKeepsTheExtensionAndTheEndOfTheName) {
  const std::wstring name = L"final document with a long name that goes on and on too.gif";
  const TFittedText cut = FitText(name, 180, TEllipsis::Middle, TenEach);
  EXPECT_TRUE(cut.Cut);
  EXPECT_EQ(cut.Text, L"final docu\u2026too.gif");
  EXPECT_LE(TenEach(cut.Text), 180);
  // Every width between the ellipsis with the extension and the whole name keeps the extension.
  for (int room = 50; room < TenEach(name); room += 7) {
    const std::wstring shown = FitText(name, room, TEllipsis::Middle, TenEach).Text;
    EXPECT_LE(TenEach(shown), room) << room;
    EXPECT_TRUE(shown.ends_with(L".gif")) << room;
    EXPECT_NE(shown.find(wchar_t(0x2026)), std::wstring::npos) << room;
  }
  // Too narrow for "….gif": the beginning, as an end cut gives it.
  EXPECT_EQ(FitText(name, 40, TEllipsis::Middle, TenEach).Text, L"fin\u2026");
  // A name without an extension keeps its end too; a dot file's name is all stem.
  EXPECT_EQ(FitText(L"abcdefghijklmnopqrstuvwxyz", 100, TEllipsis::Middle, TenEach).Text, L"abcdef\u2026xyz");
  EXPECT_EQ(FitText(L".abcdefghijklmnopqrstuvwxyz", 100, TEllipsis::Middle, TenEach).Text,
            L".abcde\u2026xyz");
}

TEST(FitText, NeverCutsInsideACluster) {
  const std::wstring family = Pair(0x1F468) + L"\u200D" + Pair(0x1F469) + L"\u200D" + Pair(0x1F467);
  const std::wstring cjk = Pair(0x20BB7);
  for (const std::wstring& unit : {family, cjk, std::wstring(L"e\u0301"), Pair(0x1F1EB) + Pair(0x1F1F7)}) {
    std::wstring text;
    for (int i = 0; i < 12; ++i)
      text += unit;
    for (TEllipsis kind : {TEllipsis::End, TEllipsis::Middle}) {
      for (int room = 10; room < TenEach(text); room += 3) {
        const TFittedText fitted = FitText(text + L".txt", room, kind, TenEach);
        // What is left of the units around the ellipsis is whole units only.
        const std::wstring shown = fitted.Text;
        const std::size_t at = shown.find(wchar_t(0x2026));
        ASSERT_NE(at, std::wstring::npos);
        EXPECT_EQ(at % unit.size(), 0u) << room;
        std::wstring after = shown.substr(at + 1);
        if (after.ends_with(L".txt")) after.resize(after.size() - 4);
        EXPECT_EQ(after.size() % unit.size(), 0u) << room;
      }
    }
  }
}

TEST(FitNameInSentence, CutsOnlyTheNameAndKeepsTheWordsAround) {
  const auto fitted =
      FitNameInSentence(L"Renamed from ", L"a very long old name", L".png \u2014", 300, TenEach);
  EXPECT_TRUE(fitted.Cut);
  EXPECT_TRUE(fitted.Text.starts_with(L"Renamed from a very"));
  EXPECT_TRUE(fitted.Text.ends_with(L"\u2026.png \u2014"));
  EXPECT_LE(TenEach(fitted.Text), 300);
  EXPECT_FALSE(FitNameInSentence(L"Named .", L"png", L", but", 1000, TenEach).Cut);
  // A surrogate pair at the cut stays whole.
  const auto pair = FitNameInSentence(L"", L"ab" + Pair(0x20BB7) + L"cd", L"", 40, TenEach);
  EXPECT_EQ(pair.Text, L"ab\u2026");
}

TEST(NameExtensionOf, IsWhatFollowsTheLastDotOfAStem) {
  EXPECT_EQ(NameExtensionOf(L"a.b.gif"), L"gif");
  EXPECT_EQ(NameExtensionOf(L".bashrc"), L"");
  EXPECT_EQ(NameExtensionOf(L"name."), L"");
  EXPECT_EQ(NameExtensionOf(L"name"), L"");
}

} // namespace
} // namespace plat
