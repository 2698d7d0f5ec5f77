#include "platform/SysUtils.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(SysUtils, Utf8RoundTripsEveryPlane) {
  const std::string text = "plain, \xC3\xA9t\xC3\xA9, \xE6\x97\xA5\xE6\x9C\xAC, \xF0\x9F\x98\x80";
  const std::wstring wide = Utf8ToWide(text);
  EXPECT_EQ(WideToUtf8(wide), text);
  // The emoji is one code point: two UTF-16 units on Windows, one elsewhere.
  EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 18u : 17u);
}

TEST(SysUtils, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::wstring out;
  };
  const Case cases[] = {
      {"a\xFF"
       "b",
       L"a\xFFFD"
       L"b"},
      {"\xC3", L"\xFFFD"},                     // truncated sequence
      {"\xC0\xAF", L"\xFFFD\xFFFD"},           // over-long form
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"}, // an encoded surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(SysUtils, ExceptionCarriesWideMessageAndUtf8What) {
  try {
    throw EFOpenError(L"Caf\u00e9 is in use");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"Caf\u00e9 is in use");
    EXPECT_STREQ(e.what(), "Caf\xC3\xA9 is in use");
  }
}

TEST(SysUtils, SystemErrorTextIsTheSystemsOneLine) {
  // A file not found is 2 both as a Win32 error and as errno (ENOENT): the system has a text for it.
  const String text = SystemErrorText(2);
  EXPECT_EQ(text.find(L"system error"), String::npos) << WideToUtf8(text);
  for (const String& t : {text, SystemErrorText(5), SystemErrorText(0x7FFFFFF0u)}) {
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.find_first_of(L"\r\n"), String::npos) << WideToUtf8(t);
    EXPECT_NE(t.back(), L'.') << WideToUtf8(t);
    EXPECT_NE(t.back(), L' ') << WideToUtf8(t);
  }
#ifdef _WIN32
  EXPECT_EQ(SystemErrorText(0x7FFFFFF0u), L"system error 2147483632"); // a code the system has no text for
#endif
}

} // namespace
} // namespace plat
