#include "platform/win32/TextRuns.h"

#include "platform/ScopeExit.h"
#include "platform/TextFit.h"
#include "platform/win32/Handles.h"

#include <usp10.h>

#include <memory>
#include <vector>

namespace plat {

namespace {

constexpr const wchar_t* kFaces[] = {
    L"Segoe UI Symbol", L"Segoe UI Emoji", L"Microsoft YaHei UI", L"Yu Gothic UI",
    L"Malgun Gothic",   L"Nirmala UI",     L"Segoe UI Historic",  nullptr};

bool IsSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

bool HasSurrogates(const wchar_t* s, int n) {
  for (int i = 0; i < n; ++i)
    if (IsSurrogate(s[i])) return true;
  return false;
}

// Whether the font selected into DC draws every character of s with a glyph of its own.
bool HasGlyphs(HDC DC, const wchar_t* s, int n) {
  if (n <= 0) return true;
  if (!HasSurrogates(s, n)) {
    std::vector<WORD> glyphs(static_cast<std::size_t>(n));
    if (::GetGlyphIndicesW(DC, s, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return false;
    for (WORD g : glyphs)
      if (g == 0xFFFF) return false;
    return true;
  }
  // Characters outside the basic plane: Uniscribe reads the font's full character map.
  SCRIPT_ITEM items[8];
  int count = 0;
  if (FAILED(::ScriptItemize(s, n, 7, nullptr, nullptr, items, &count)) || count < 1) return false;
  SCRIPT_CACHE cache = nullptr;
  std::vector<WORD> glyphs(static_cast<std::size_t>(n) * 2 + 16), clusters(static_cast<std::size_t>(n));
  std::vector<SCRIPT_VISATTR> attrs(glyphs.size());
  int made = 0;
  const HRESULT shaped = ::ScriptShape(DC, &cache, s, n, static_cast<int>(glyphs.size()), &items[0].a,
                                       glyphs.data(), clusters.data(), attrs.data(), &made);
  SCRIPT_FONTPROPERTIES props{};
  props.cBytes = sizeof(props);
  const HRESULT got = ::ScriptGetFontProperties(DC, &cache, &props);
  ::ScriptFreeCache(&cache);
  if (shaped != S_OK || got != S_OK) return false;
  for (int i = 0; i < made; ++i)
    if (glyphs[static_cast<std::size_t>(i)] == props.wgDefault || glyphs[static_cast<std::size_t>(i)] == 0)
      return false;
  return true;
}

struct TRun {
  std::wstring Text;
  // Also the index into the fonts list of DrawTextLine, where the DC's own font sits at 0.
  int Font = 0; // 0: the DC's own font; k: FallbackFaces()[k - 1]
  // Zero until the measuring pass; the drawing pass then advances by it.
  int Width = 0;
};

// Draws (or, with Draw false, measures) one run at X, Y (its top) in the font selected into DC.
int RunOut(HDC DC, const std::wstring& Text, int X, int Y, bool Draw) {
  const int n = static_cast<int>(Text.size());
  if (HasSurrogates(Text.c_str(), n)) {
    SCRIPT_STRING_ANALYSIS ssa = nullptr;
    if (FAILED(::ScriptStringAnalyse(DC, Text.c_str(), n, n * 3 / 2 + 16, -1, SSA_GLYPHS, 0, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, &ssa)))
      return 0;
    // The size belongs to the analysis, so the width is copied out before that is freed.
    const SIZE* size = ::ScriptString_pSize(ssa);
    const int width = size ? static_cast<int>(size->cx) : 0;
    if (Draw) ::ScriptStringOut(ssa, X, Y, 0, nullptr, 0, 0, FALSE);
    ::ScriptStringFree(&ssa);
    return width;
  }
  // An empty rectangle at the run's place; DT_CALCRECT widens it to the text without drawing.
  RECT r{X, Y, X, Y};
  ::DrawTextW(DC, Text.c_str(), n, &r, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_CALCRECT);
  const int width = static_cast<int>(r.right - r.left);
  if (Draw) {
    r.right = r.left + width + 1;
    ::DrawTextW(DC, Text.c_str(), n, &r, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_NOCLIP);
  }
  return width;
}

} // namespace

const wchar_t* const* FallbackFaces() noexcept {
  return kFaces;
}

int DrawTextLine(HDC DC, const std::wstring& Text, RECT& R, UINT Flags) {
  const int n = static_cast<int>(Text.size());
  // The text is never written back (no DT_MODIFYSTRING): it is drawn as it stands.
  const UINT line = (Flags & ~static_cast<UINT>(DT_WORDBREAK | DT_MODIFYSTRING)) | DT_SINGLELINE;
  if (n == 0 || HasGlyphs(DC, Text.c_str(), n)) return ::DrawTextW(DC, Text.c_str(), n, &R, line);
  // The fallback fonts: the selected font's description under another face.
  const HFONT base = static_cast<HFONT>(::GetCurrentObject(DC, OBJ_FONT));
  LOGFONTW description{};
  ::GetObjectW(base, sizeof(description), &description);
  std::vector<HFONT> fonts{base};
  std::vector<THFont> fallbacks;
  fallbacks.reserve(std::size(kFaces));
  for (const wchar_t* const* face = kFaces; *face; ++face) {
    LOGFONTW f = description;
    wcsncpy_s(f.lfFaceName, *face, LF_FACESIZE - 1);
    fonts.push_back(fallbacks.emplace_back(::CreateFontIndirectW(&f)).Get());
  }
  // The DC's own font is selected again before the fallbacks are freed (declared after them).
  const TScopeExit reselect([&]() noexcept { ::SelectObject(DC, base); });

  // Each cluster in the first font that has it; characters every font has (spaces, punctuation) stay in
  // the run before them, so a right-to-left run keeps its words together.
  std::vector<TRun> runs;
  const std::vector<std::size_t> bounds = GraphemeBounds(Text);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::wstring cluster = Text.substr(bounds[i], bounds[i + 1] - bounds[i]);
    int chosen = -1;
    if (!runs.empty()) {
      ::SelectObject(DC, fonts[static_cast<std::size_t>(runs.back().Font)]);
      if (runs.back().Font != 0 && HasGlyphs(DC, cluster.c_str(), static_cast<int>(cluster.size())) &&
          cluster.find_first_not_of(L" .,-_()[]") == std::wstring::npos)
        chosen = runs.back().Font;
    }
    for (std::size_t k = 0; chosen < 0 && k < fonts.size(); ++k) {
      if (!fonts[k]) continue;
      ::SelectObject(DC, fonts[k]);
      if (HasGlyphs(DC, cluster.c_str(), static_cast<int>(cluster.size()))) chosen = static_cast<int>(k);
    }
    if (chosen < 0) chosen = 0; // no font has it: the selected font's missing-glyph box
    if (runs.empty() || runs.back().Font != chosen) runs.push_back(TRun{std::wstring(), chosen, 0});
    runs.back().Text += cluster;
  }

  ::SelectObject(DC, base);
  TEXTMETRICW baseMetrics{};
  ::GetTextMetricsW(DC, &baseMetrics);
  int total = 0;
  for (TRun& run : runs) {
    ::SelectObject(DC, fonts[static_cast<std::size_t>(run.Font)]);
    run.Width = RunOut(DC, run.Text, 0, 0, false);
    total += run.Width;
  }
  const int height = static_cast<int>(baseMetrics.tmHeight);
  if (Flags & DT_CALCRECT) {
    R.right = R.left + total;
    R.bottom = R.top + height;
    ::SelectObject(DC, base);
    return height;
  }
  int x = R.left;
  if (Flags & DT_CENTER)
    x = R.left + (R.right - R.left - total) / 2;
  else if (Flags & DT_RIGHT)
    x = R.right - total;
  int top = R.top;
  if (Flags & DT_VCENTER)
    top = R.top + (R.bottom - R.top - height) / 2;
  else if (Flags & DT_BOTTOM)
    top = R.bottom - height;
  const int baseline = top + static_cast<int>(baseMetrics.tmAscent);
  for (const TRun& run : runs) {
    ::SelectObject(DC, fonts[static_cast<std::size_t>(run.Font)]);
    TEXTMETRICW m{};
    ::GetTextMetricsW(DC, &m);
    RunOut(DC, run.Text, x, baseline - static_cast<int>(m.tmAscent), true);
    x += run.Width;
  }
  ::SelectObject(DC, base);
  return height;
}

} // namespace plat
