#pragma once
// Fitting a line of text into the room a layout gives it: where a line may be cut (between grapheme
// clusters, never inside a surrogate pair, a combining sequence, an emoji sequence or a flag), and the
// two ways of cutting — at the end for prose, in the middle for a file name so that its extension stays.
// Portable: the caller measures with the font the text is drawn with.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The offsets (in UTF-16 units) at which the text's grapheme clusters start, followed by its size: a
// text of n clusters gives n + 1 offsets; the empty text gives {0}. Unpaired surrogates are clusters of
// their own.
std::vector<std::size_t> GraphemeBounds(std::wstring_view Text);

// The width of a text in the font it is drawn with (pixels).
using TTextWidth = std::function<int(const std::wstring&)>;

enum class TEllipsis {
  End,    // "Joint Photographic Exp…": descriptions, sentences
  Middle, // "final docu…too.gif": file names keep their extension and the end of their stem
};

struct TFittedText {
  std::wstring Text;
  bool Cut = false; // the text shown is not the whole text
};

inline constexpr wchar_t kEllipsis = 0x2026;

// The text as it fits Room: whole when it fits, otherwise cut with an ellipsis at cluster boundaries,
// keeping as much as fits. Where not even the ellipsis fits, the ellipsis alone.
TFittedText FitText(const std::wstring& Text, int Room, TEllipsis Kind, const TTextWidth& Width);

// Before + Name + After as it fits Room, cutting only Name (at its end): a sentence that carries a name
// keeps its own words whole.
TFittedText FitNameInSentence(const std::wstring& Before, const std::wstring& Name, const std::wstring& After,
                              int Room, const TTextWidth& Width);

// The extension of a file name as the middle cut keeps it ("gif" of "a.b.gif"; none for ".bashrc",
// "name." or "name"), without its dot.
std::wstring_view NameExtensionOf(std::wstring_view Name);

} // namespace plat
