#include "cli/Cli.h"

#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

namespace fs = std::filesystem;
using vex::testing::TBytes;
using vex::testing::TScratch;

class TStringSink : public TTextSink {
public:
  void Write(std::string_view Text) override { FText += Text; }
  std::string FText;
};

class TLines : public TLineSource {
public:
  explicit TLines(std::vector<TNativeString> Lines) : FLines(std::move(Lines)) {}
  bool ReadLine(TNativeString& Line) override {
    if (FNext == FLines.size()) return false;
    Line = FLines[FNext++];
    return true;
  }

private:
  std::vector<TNativeString> FLines;
  std::size_t FNext = 0;
};

std::string Utf8(const fs::path& Path) {
  const auto u8 = Path.u8string();
  return std::string(u8.begin(), u8.end());
}

TNativeString Native(std::string_view Ascii) {
  return TNativeString(Ascii.begin(), Ascii.end());
}

const TBytes kPng{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const TBytes kJpeg{0xFF, 0xD8, 0xFF, 0xE0};

struct TResult {
  int Code;
  std::string Out;
  std::string Err;
};

TResult RunWith(std::vector<TNativeString> Args, std::vector<TNativeString> Input = {}) {
  TStringSink out, err;
  TLines in(std::move(Input));
  const int code = RunCli(Args, in, out, err);
  return {code, out.FText, err.FText};
}

class CliTest : public ::testing::Test {
protected:
  TScratch FScratch;
  fs::path FPng = FScratch.Write("picture.png", kPng);
  fs::path FText = FScratch.Write("notes.txt", {'h', 'i', '\n'});
  fs::path FEmpty = FScratch.Write("empty.png", {});
  fs::path FMissing = FScratch.Root() / "missing.png";
};

TEST_F(CliTest, ExitCodeTellsIdentifiedUnknownUsageAndUnreadableApart) {
  const auto png = FPng.native(), text = FText.native(), missing = FMissing.native();
  const auto folder = FScratch.Root().native();
  struct TCase {
    const char* Name;
    std::vector<TNativeString> Args;
    int Code;
  } cases[] = {
      {"identified", {png}, ExitIdentified},
      {"unknown", {png, text}, ExitUnknown},
      {"empty file is unknown", {FEmpty.native()}, ExitUnknown},
      {"missing", {png, missing}, ExitUnreadable},
      {"missing wins over unknown", {missing, text}, ExitUnreadable},
      {"folder without -r", {folder}, ExitUnreadable},
      {"no path", {}, ExitUsage},
      {"only options", {Native("--json"), Native("-r")}, ExitUsage},
      {"unknown option", {Native("--bogus"), png}, ExitUsage},
      {"unknown short option", {Native("-x"), png}, ExitUsage},
      {"help", {Native("--help")}, ExitIdentified},
      {"version", {Native("--version")}, ExitIdentified},
      {"dash after -- is a file", {Native("--"), Native("-")}, ExitUnreadable},
      {"option after -- is a file", {Native("--"), Native("--json")}, ExitUnreadable},
  };
  for (const auto& c : cases) {
    const auto result = RunWith(c.Args);
    EXPECT_EQ(result.Code, c.Code) << c.Name << "\n" << result.Out << result.Err;
    if (c.Code == ExitUsage) {
      EXPECT_NE(result.Err.find("Usage: sigrove-cli"), std::string::npos) << c.Name;
      EXPECT_EQ(result.Out, "") << c.Name;
    }
  }
}

TEST_F(CliTest, WritesOneTabSeparatedLinePerFileAndFailuresOnlyToStderr) {
  const auto result = RunWith({FPng.native(), FText.native(), FMissing.native(), FScratch.Root().native()});
  EXPECT_EQ(result.Out,
            "png\tPortable Network Graphic\t" + Utf8(FPng) + "\nUnknown\tUnknown\t" + Utf8(FText) + "\n");
  EXPECT_EQ(result.Err, "sigrove-cli: " + Utf8(FMissing) + ": The file does not exist\n" +
                            "sigrove-cli: " + Utf8(FScratch.Root()) +
                            ": The path is a folder, not a file (use -r to identify the files in it)\n");
}

TEST_F(CliTest, HelpAndVersionGoToStdout) {
  EXPECT_NE(RunWith({Native("-h")}).Out.find("Exit status: 0 every file identified"), std::string::npos);
  EXPECT_EQ(RunWith({Native("--version")}).Out, "sigrove-cli " SIGROVE_VERSION "\n");
}

TEST_F(CliTest, JsonLinesCarryTypeExtensionAndWhetherTheyAgree) {
  const auto disguised = FScratch.Write("photo.png", kJpeg);
  const auto upper = FScratch.Write("PHOTO.JPG", kJpeg);
  const auto bare = FScratch.Write("README", {'#', ' '});
  const auto result = RunWith({Native("--json"), FPng.native(), disguised.native(), upper.native(),
                               bare.native(), FMissing.native()});
  EXPECT_EQ(result.Code, ExitUnreadable);
  EXPECT_EQ(
      result.Out,
      "{\"path\":" + JsonString(Utf8(FPng)) +
          ",\"type\":\"png\",\"description\":\"Portable Network Graphic\",\"extension\":\"png\","
          "\"extension_matches\":true}\n"
          "{\"path\":" +
          JsonString(Utf8(disguised)) +
          ",\"type\":\"jpeg\",\"description\":\"Joint Photography Experts Group\",\"extension\":\"png\","
          "\"extension_matches\":false}\n"
          "{\"path\":" +
          JsonString(Utf8(upper)) +
          ",\"type\":\"jpeg\",\"description\":\"Joint Photography Experts Group\",\"extension\":\"JPG\","
          "\"extension_matches\":true}\n"
          "{\"path\":" +
          JsonString(Utf8(bare)) +
          ",\"type\":\"Unknown\",\"description\":\"Unknown\",\"extension\":\"\","
          "\"extension_matches\":false}\n");
  EXPECT_NE(result.Err.find("missing.png: The file does not exist"), std::string::npos);
}

TEST(JsonString, EscapesWhatJsonRequiresAndRepairsInvalidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"C:\\dir\\\"q\".png", "\"C:\\\\dir\\\\\\\"q\\\".png\""},
      {"tab\there\nnl\x01", "\"tab\\there\\nnl\\u0001\""},
      {"\xD1\x84\xF0\x9F\x93\x84", "\"\xD1\x84\xF0\x9F\x93\x84\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(JsonString(in), out);
}

TEST(ExtensionNamesType, AcceptsTheTypesUsualNamesInAnyCase) {
  using T = vex::TFileType;
  EXPECT_TRUE(ExtensionNamesType(L"png", T::PNG));
  EXPECT_TRUE(ExtensionNamesType(L"JPG", T::JPEG));
  EXPECT_TRUE(ExtensionNamesType(L"jpeg", T::JPEG));
  EXPECT_TRUE(ExtensionNamesType(L"heic", T::HEIC));
  EXPECT_TRUE(ExtensionNamesType(L"gz", T::GZip));
  EXPECT_TRUE(ExtensionNamesType(L"dll", T::EXE));
  EXPECT_TRUE(ExtensionNamesType(L"7Z", T::Zip7));
  EXPECT_FALSE(ExtensionNamesType(L"png", T::JPEG));
  EXPECT_FALSE(ExtensionNamesType(L"", T::PNG));
  EXPECT_FALSE(ExtensionNamesType(L"txt", T::Text)); // shown as Unknown: nothing names it
  EXPECT_FALSE(ExtensionNamesType(L"unknown", T::Unknown));
}

TEST_F(CliTest, WalksFoldersInNameOrderWithDashR) {
  fs::create_directories(FScratch.Root() / "sub" / "deeper");
  const auto deep = FScratch.Write(fs::path("sub") / "deeper" / "a.gz", {0x1F, 0x8B});
  const auto mid = FScratch.Write(fs::path("sub") / "b.pdf", {'%', 'P', 'D', 'F', '-'});
  const auto result = RunWith({Native("-r"), FScratch.Root().native()});
  EXPECT_EQ(result.Code, ExitUnknown) << result.Err; // notes.txt and the empty file
  EXPECT_EQ(result.Out, "Unknown\tUnknown\t" + Utf8(FEmpty) + "\n" + "Unknown\tUnknown\t" + Utf8(FText) +
                            "\n" + "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n" +
                            "pdf\tPortable Document Format\t" + Utf8(mid) + "\n" + "gzip\tGZipped Archive\t" +
                            Utf8(deep) + "\n");
  // A file named with -r is identified as it is; a missing one is still a failure.
  EXPECT_EQ(RunWith({Native("-r"), FPng.native()}).Code, ExitIdentified);
  EXPECT_EQ(RunWith({Native("-r"), FMissing.native()}).Code, ExitUnreadable);
}

TEST_F(CliTest, ReadsPathsFromStandardInputWithDash) {
  const auto result = RunWith({Native("-"), FText.native()},
                              {FPng.native(), TNativeString{}, FMissing.native(), FPng.native()});
  EXPECT_EQ(result.Code, ExitUnreadable);
  const std::string png = "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n";
  EXPECT_EQ(result.Out, png + png + "Unknown\tUnknown\t" + Utf8(FText) + "\n");
  EXPECT_EQ(RunWith({Native("-")}, {}).Code, ExitIdentified); // nothing to identify, nothing failed
}

} // namespace
} // namespace cli
