#include "theme/Lum.Files.h"

#include <gtest/gtest.h>

#include <map>

namespace lum {
namespace {

// A small environment whose names ignore case, as Windows's do; it counts the names asked for.
struct FakeEnvironment {
  std::map<String, String> Values;
  std::vector<String> Asked;
  String operator()(const String& name) {
    Asked.push_back(name);
    const auto it = Values.find(AsciiLowerCase(name));
    return it == Values.end() ? String() : it->second;
  }
};

TEST(ReplaceEnvironmentVariables, ReplacesKnownCandidatesOnly) {
  FakeEnvironment env;
  env.Values = {{L"userprofile", L"C:\\users\\ann"},
                {L"temp", L"C:\\tmp"},
                {L"a", L"1"},
                {L"b", L"2"},
                {L"empty", L""}};
  const struct {
    const wchar_t* Path;
    const wchar_t* Expanded;
  } cases[] = {
      {L"%USERPROFILE%\\Pictures", L"C:\\users\\ann\\Pictures"},
      {L"C:\\plain\\path", L"C:\\plain\\path"},
      {L"%TEMP%\\x\\%TEMP%", L"C:\\tmp\\x\\C:\\tmp"},
      {L"%NOSUCH%\\x", L"%NOSUCH%\\x"},
      {L"%EMPTY%\\x", L"%EMPTY%\\x"},
      {L"%temp%\\x", L"C:\\tmp\\x"},
      {L"%A%\\%B%", L"1\\2"},
      {L"%A%%B%", L"12"},
      {L"50% of %A%", L"50% of 1"}, // "% of %" is no variable, and its closing sign opens %A%
      {L"%A", L"%A"},
      {L"%%", L"%%"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.Path));
    EXPECT_EQ(ReplaceEnvironmentVariables(c.Path, std::ref(env), AsciiLowerCase), c.Expanded);
  }
}

TEST(ReplaceEnvironmentVariables, TakesCandidatesFromTheInputAndSharesClosingSigns) {
  FakeEnvironment env;
  env.Values = {{L"a", L"%B%"}, {L"b", L"two"}};
  // %B% is a candidate of the input; its replacement lands on the first %B% of the result, which the
  // value of A put there. The text between the names (%\%) is a candidate too.
  EXPECT_EQ(ReplaceEnvironmentVariables(L"%A%\\%B%", std::ref(env), AsciiLowerCase), L"two\\%B%");
  EXPECT_EQ(env.Asked, (std::vector<String>{L"A", L"\\", L"B"}));
}

TEST(ReplaceShellFolderNames, ReplacesEveryOccurrenceIgnoringCase) {
  std::vector<String> asked;
  auto folder = [&](const String& name) {
    asked.push_back(name);
    return L"<" + name + L">";
  };
  const std::vector<String> names{L"Personal", L"My Music", L"AppData"};
  EXPECT_EQ(ReplaceShellFolderNames(L"shell:Personal\\x", names, folder, AsciiLowerCase), L"<Personal>\\x");
  EXPECT_EQ(ReplaceShellFolderNames(L"shell:personal;SHELL:PERSONAL\\shell:my music", names, folder,
                                    AsciiLowerCase),
            L"<Personal>;<Personal>\\<My Music>");
  EXPECT_EQ(ReplaceShellFolderNames(L"shell:Unknown\\x", names, folder, AsciiLowerCase), L"shell:Unknown\\x");
  // Only names that occur are looked up.
  EXPECT_EQ(asked, (std::vector<String>{L"Personal", L"Personal", L"My Music"}));
}

TEST(ReplaceIgnoreCase, FirstOrEveryOccurrenceNotRescanned) {
  EXPECT_EQ(ReplaceIgnoreCase(L"aXbxc", L"x", L"yy", true, AsciiLowerCase), L"ayybyyc");
  EXPECT_EQ(ReplaceIgnoreCase(L"aXbxc", L"x", L"yy", false, AsciiLowerCase), L"ayybxc");
  EXPECT_EQ(ReplaceIgnoreCase(L"xx", L"x", L"xx", true, AsciiLowerCase), L"xxxx");
  EXPECT_EQ(ReplaceIgnoreCase(L"abc", L"", L"z", true, AsciiLowerCase), L"abc");
}

TEST(UserFolders, ValueNamesInTheirOrder) {
  EXPECT_EQ(UserFolderValueName(FXUserFolder::Profile), L"");
  EXPECT_EQ(UserFolderValueName(FXUserFolder::LocalAppData), L"Local AppData");
  EXPECT_EQ(UserFolderValueName(FXUserFolder::Documents), L"Personal");
  EXPECT_EQ(UserFolderValueName(FXUserFolder::Videos), L"My Video");
  EXPECT_EQ(UserFolderValueName(FXUserFolder::Downloads), L"{374DE290-123F-4565-9164-39C4925E467B}");
  EXPECT_EQ(UserFolderValueName(FXUserFolder::Programs), L"Programs");
}

} // namespace
} // namespace lum
