/*
 * Expands folder names and variables in a path by text work alone; the registry, the environment
 * and case folding come in as functions. ReplaceEnvironmentVariables and ReplaceShellFolderNames
 * find what to replace, and ReplaceIgnoreCase does the replacing for both.
 */
#include "theme/Lum.Files.h"

#include <array>

namespace lum {

String UserFolderValueName(FXUserFolder Folder) {
  // Indexed by the enum's value, so the entries must stay in the order of FXUserFolder.
  static constexpr std::array<const wchar_t*, 14> Names{
      L"",
      L"AppData",
      L"Local AppData",
      L"Personal",
      L"My Pictures",
      L"Desktop",
      L"My Music",
      L"My Video",
      L"NetHood",
      L"Recent",
      L"Start Menu",
      L"Startup",
      L"{374DE290-123F-4565-9164-39C4925E467B}",
      L"Programs",
  };
  const auto index = static_cast<std::size_t>(Folder);
  // A value past the table, such as 14, gives an empty name.
  return index < Names.size() ? String(Names[index]) : String();
}

String AsciiLowerCase(const String& Text) {
  String lower = Text;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
  return lower;
}

String ReplaceIgnoreCase(const String& Text, const String& Pattern, const String& Replacement, bool All,
                         const TTextLookup& LowerCase) {
  // An empty pattern would match at the same position for ever, as from would never advance.
  if (Pattern.empty()) return Text;
  // Positions found in the lowered copy cut the original text, so both need the same length.
  const String text = LowerCase(Text), pattern = LowerCase(Pattern);
  String result;
  std::size_t from = 0;
  for (std::size_t at = text.find(pattern); at != String::npos; at = text.find(pattern, from)) {
    // For aXbxc with x to yy: "a" and "yy" are added, from is 2; then "b" and "yy", from is 4; the
    // tail "c" follows.
    result.append(Text, from, at - from).append(Replacement);
    from = at + pattern.size();
    if (!All) break;
  }
  return result.append(Text, from, String::npos);
}

String ReplaceEnvironmentVariables(const String& Path, const TTextLookup& Variable,
                                   const TTextLookup& LowerCase) {
  String result = Path;
  std::size_t open = Path.find(L'%');
  while (open != String::npos) {
    const std::size_t close = Path.find(L'%', open + 1);
    if (close == String::npos) break;
    const String name = Path.substr(open + 1, close - open - 1);
    // "%%" encloses no name, so Variable is not asked.
    if (!name.empty()) {
      const String value = Variable(name);
      if (!value.empty())
        result = ReplaceIgnoreCase(result, Path.substr(open, close - open + 1), value, false, LowerCase);
    }
    open = close; // the closing sign opens the next candidate
  }
  return result;
}

String ReplaceShellFolderNames(const String& Path, const std::vector<String>& Names,
                               const TTextLookup& Folder, const TTextLookup& LowerCase) {
  String result = Path;
  // Each name searches the result of the earlier ones, so the order of Names can matter.
  for (const String& name : Names) {
    const String pattern = L"shell:" + LowerCase(name);
    if (LowerCase(result).find(pattern) == String::npos) continue;
    result = ReplaceIgnoreCase(result, pattern, Folder(name), true, LowerCase);
  }
  return result;
}

} // namespace lum
