/*
 * Converts text between wide strings and UTF-8 one code point at a time, compares identifiers and
 * builds exception texts. Malformed input does not raise an error in either direction: it becomes
 * U+FFFD, so a conversion always gives valid output. Exception relies on this to fill what() from
 * its wide message.
 */
#include "platform/SysUtils.h"

#ifndef _WIN32
#include <system_error>
#endif

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a valid code point, which Utf8ToWide makes sure of. With 16-bit wchar_t, U+1F600 leaves
// 0xF600 after the subtraction and is stored as D83D DE00.
void AppendWide(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A surrogate without its partner is passed on alone, and AppendUtf8 turns it into U+FFFD.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
        const char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The negative test must come first, as -1 cast to size_t would be huge. The added 1 lets a
    // single-byte character at the very end through.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
      AppendWide(out, kReplacement);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 extra bytes.
    char32_t cp = extra == 0 ? char32_t(b) : char32_t(b & (0x3F >> extra));
    bool ok = true;
    for (size_t k = 1; k <= static_cast<size_t>(extra); ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Over-long forms fall below the minimum for their length: C0 AF decodes to 0x2F, under 0x80.
    // Only one byte is skipped, so AF is then judged alone and gives a second U+FFFD.
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendWide(out, kReplacement);
      ++i;
      continue;
    }
    AppendWide(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

int CompareText(std::wstring_view A, std::wstring_view B) noexcept {
  const auto Fold = [](wchar_t C) {
    return C >= L'a' && C <= L'z' ? static_cast<wchar_t>(C - (L'a' - L'A')) : C;
  };
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    // Folding to upper case also fixes the order: an underscore sorts after the letters.
    const wchar_t X = Fold(A[I]), Y = Fold(B[I]);
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

Exception::Exception(const String& message) : std::runtime_error(WideToUtf8(message)), FMessage(message) {}

#ifndef _WIN32
String SystemErrorText(std::uint32_t code) {
  String text = Utf8ToWide(std::generic_category().message(int(code)));
  // Stripping may leave nothing, so the check for empty text comes after it.
  while (!text.empty() && (text.back() == L'.' || text.back() == L' '))
    text.pop_back();
  return text.empty() ? L"system error " + std::to_wstring(code) : text;
}
#endif

} // namespace plat
