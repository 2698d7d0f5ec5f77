#include "cli/Cli.h"
#include "cli/Record.h"
#include "cli/Folders.h"
#include "cli/Console.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.PronomNames.h"

#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
  fs::path FNoise = FScratch.Write("noise.bin", {0x8F, 0x03, 0xA7, 0x00, 0x5C, 0xE1});
  fs::path FMissing = FScratch.Root() / "missing.png";
};

TEST_F(CliTest, ExitCodeTellsIdentifiedUnknownUsageAndUnreadableApart) {
  const auto png = FPng.native(), text = FText.native(), noise = FNoise.native(), missing = FMissing.native();
  const auto folder = FScratch.Root().native();
  struct TCase {
    const char* Name;
    std::vector<TNativeString> Args;
    int Code;
  } cases[] = {
      {"identified", {png}, ExitIdentified},
      {"text is identified", {png, text}, ExitIdentified},
      {"empty file is text", {FEmpty.native()}, ExitIdentified},
      {"unknown", {png, noise, text}, ExitUnknown},
      {"missing", {png, missing}, ExitUnreadable},
      {"missing wins over unknown", {missing, noise}, ExitUnreadable},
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
  const auto result =
      RunWith({FPng.native(), FText.native(), FNoise.native(), FMissing.native(), FScratch.Root().native()});
  EXPECT_EQ(result.Out, "png\tPortable Network Graphic\t" + Utf8(FPng) + "\ntxt\tText document\t" +
                            Utf8(FText) + "\nUnknown\tUnknown\t" + Utf8(FNoise) + "\n");
  EXPECT_EQ(result.Err, "sigrove-cli: " + Utf8(FMissing) + ": The file does not exist\n" +
                            "sigrove-cli: " + Utf8(FScratch.Root()) +
                            ": The path is a folder, not a file (use -r to identify the files in it)\n");
}

#ifdef _WIN32
// A file another program writes while letting others read (an editor, a logger) is identified; only one
// held without read sharing is in use.
TEST_F(CliTest, AFileAWriterHoldsIsReadUnlessItDeniesReading) {
  const auto png = FPng.native();
  for (const DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE), DWORD(0)}) {
    const HANDLE writer = ::CreateFileW(png.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const auto result = RunWith({png});
    ::CloseHandle(writer);
    if (share != 0) {
      EXPECT_EQ(result.Code, ExitIdentified) << result.Err;
      EXPECT_EQ(result.Out, "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n");
    } else {
      EXPECT_EQ(result.Code, ExitUnreadable);
      EXPECT_EQ(result.Err, "sigrove-cli: " + Utf8(FPng) + ": The file is in use by another program\n");
    }
  }
}
#endif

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
  EXPECT_EQ(result.Out,
            "{\"path\":" + JsonString(Utf8(FPng)) +
                ",\"type\":\"png\",\"description\":\"Portable Network Graphic\",\"signature_type\":\"png\","
                "\"signature_description\":\"Portable Network Graphic\",\"extension\":\"png\","
                "\"extension_matches\":true,\"mime_type\":\"image/"
                "png\",\"group\":\"image\",\"evidence\":{\"offset\":0,\"bytes\":\"89504e470d0a1a0a\"}}\n"
                "{\"path\":" +
                JsonString(Utf8(disguised)) +
                ",\"type\":\"jpeg\",\"description\":\"Joint Photographic Experts "
                "Group\",\"signature_type\":\"jpeg\","
                "\"signature_description\":\"Joint Photographic Experts Group\",\"extension\":\"png\","
                "\"extension_matches\":false,\"mime_type\":\"image/"
                "jpeg\",\"group\":\"image\",\"evidence\":{\"offset\":0,\"bytes\":\"ffd8ff\"}}\n"
                "{\"path\":" +
                JsonString(Utf8(upper)) +
                ",\"type\":\"jpeg\",\"description\":\"Joint Photographic Experts "
                "Group\",\"signature_type\":\"jpeg\","
                "\"signature_description\":\"Joint Photographic Experts Group\",\"extension\":\"JPG\","
                "\"extension_matches\":true,\"mime_type\":\"image/"
                "jpeg\",\"group\":\"image\",\"evidence\":{\"offset\":0,\"bytes\":\"ffd8ff\"}}\n"
                "{\"path\":" +
                JsonString(Utf8(bare)) +
                ",\"type\":\"txt\",\"description\":\"Text document\",\"signature_type\":\"Unknown\","
                "\"signature_description\":\"Unknown\",\"extension\":\"\","
                "\"extension_matches\":false,\"mime_type\":\"text/"
                "plain\",\"group\":\"text\",\"evidence\":{\"rule\":\"the leading bytes are text (UTF-8, no "
                "line ends)\"},"
                "\"detail\":\"UTF-8, no line ends\"}\n");
  EXPECT_NE(result.Err.find("missing.png: The file does not exist"), std::string::npos);
}

const vex::TFormat& Row(std::wstring_view ShortName) {
  for (const auto* format : vex::Catalogue())
    if (format->ShortName == ShortName) return *format;
  throw std::logic_error("no such row");
}

TEST_F(CliTest, NamesWhatTheCatalogueKnowsWithItsEvidence) {
  const auto wav = FScratch.Write("sound.wav", vex::FormatSample(Row(L"wav")));
  const auto letter = FScratch.Write("letter.docx", vex::FormatSample(Row(L"docx")));
  const auto text = RunWith({wav.native(), letter.native()});
  EXPECT_EQ(text.Code, ExitIdentified);
  EXPECT_EQ(text.Out, "wav\tWaveform audio\t" + Utf8(wav) + "\ndocx\tWord document\t" + Utf8(letter) + "\n");
  const auto json = RunWith({Native("--json"), letter.native()});
  EXPECT_NE(json.Out.find("\"type\":\"docx\""), std::string::npos) << json.Out;
  EXPECT_NE(
      json.Out.find("\"extension_matches\":true,\"mime_type\":"
                    "\"application/vnd.openxmlformats-officedocument.wordprocessingml.document\",\"group\":"
                    "\"document\",\"evidence\":{\"rule\":\"zip entry word/document.xml\"}}"),
      std::string::npos)
      << json.Out;
}

TEST_F(CliTest, ListTypesPrintsTheCatalogue) {
  const auto text = RunWith({Native("--list-types")});
  EXPECT_EQ(text.Code, ExitIdentified);
  EXPECT_NE(text.Out.find("\npng\tPortable Network Graphic\timage/png\tpng\n"), std::string::npos);
  EXPECT_NE(text.Out.find("\njpeg\tJoint Photographic Experts Group\timage/jpeg\tjpg jpeg jpe jfif\n"),
            std::string::npos);
  // The catalogue's rows, then every PRONOM format no row goes by.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.Out.begin(), text.Out.end(), '\n')),
            vex::Catalogue().size() + vex::PronomFormats().size());
  EXPECT_NE(text.Out.find("\ndng\tDigital Negative Format (DNG) 1.4\timage/dng\tdng\n"), std::string::npos);
  const auto json = RunWith({Native("--list-types"), Native("--json")});
  EXPECT_NE(
      json.Out.find("{\"type\":\"png\",\"description\":\"Portable Network Graphic\",\"mime_type\":"
                    "\"image/png\",\"group\":\"image\",\"extensions\":[\"png\"],\"puid\":\"fmt/11\"}\n"),
      std::string::npos);
  EXPECT_EQ(std::count(json.Out.begin(), std::find(json.Out.begin(), json.Out.end(), '\n'), '{'), 1);
}

// Both systems' standard streams are this sink with their own final write.
TEST(BufferedSink, GathersUntilFlushOrFullAndRaisesAFailedWriteOnce) {
  std::vector<std::string> writes;
  bool fail = false;
  const auto final = [&](std::string_view Text) {
    if (fail) throw EWriteFailure("the disk is full");
    writes.emplace_back(Text);
  };
  {
    TBufferedSink at_once(final, false);
    at_once.Write("a\n");
    at_once.Write("b\n");
    EXPECT_EQ(writes, (std::vector<std::string>{"a\n", "b\n"}));
  }
  writes.clear();
  {
    TBufferedSink buffered(final, true);
    buffered.Write("a\n");
    buffered.Write("b\n");
    EXPECT_TRUE(writes.empty());
    buffered.Flush();
    EXPECT_EQ(writes, (std::vector<std::string>{"a\nb\n"}));
    buffered.Write(std::string(64 * 1024, 'x')); // full: written without a flush
    EXPECT_EQ(writes.size(), 2u);
    buffered.Write("left\n");
  } // what is left goes when the sink does
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes.back(), "left\n");
  writes.clear();
  {
    TBufferedSink failing(final, true);
    failing.Write("lost\n");
    fail = true;
    EXPECT_THROW(failing.Flush(), EWriteFailure);
    fail = false;
    failing.Write("dropped\n");
    EXPECT_NO_THROW(failing.Flush());
  }
  EXPECT_TRUE(writes.empty());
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

TEST_F(CliTest, WalksFoldersInNameOrderWithDashR) {
  fs::create_directories(FScratch.Root() / "sub" / "deeper");
  const auto deep = FScratch.Write(fs::path("sub") / "deeper" / "a.gz", {0x1F, 0x8B});
  const auto mid = FScratch.Write(fs::path("sub") / "b.pdf", {'%', 'P', 'D', 'F', '-'});
  const auto result = RunWith({Native("-r"), FScratch.Root().native()});
  EXPECT_EQ(result.Code, ExitUnknown) << result.Err; // noise.bin
  EXPECT_EQ(result.Out, "txt\tText document\t" + Utf8(FEmpty) + "\n" + "Unknown\tUnknown\t" + Utf8(FNoise) +
                            "\n" + "txt\tText document\t" + Utf8(FText) + "\n" +
                            "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n" +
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
  EXPECT_EQ(result.Out, png + png + "txt\tText document\t" + Utf8(FText) + "\n");
  EXPECT_EQ(RunWith({Native("-")}, {}).Code, ExitIdentified); // nothing to identify, nothing failed
}

// A disk that fills up, or a reader that went away: the sink refuses once, then takes nothing.
class TFailingSink : public TTextSink {
public:
  explicit TFailingSink(bool OnFlush) : FOnFlush(OnFlush) {}
  void Write(std::string_view) override {
    ++FWrites;
    if (!FOnFlush) Fail();
  }
  void Flush() override {
    if (FOnFlush && FWrites > 0) Fail();
  }
  int FWrites = 0;

private:
  bool FOnFlush;
  bool FFailed = false;
  void Fail() {
    if (FFailed) return;
    FFailed = true;
    throw EWriteFailure("No space left on device");
  }
};

// Paths without end, counting how many were asked for.
class TEndlessLines : public TLineSource {
public:
  explicit TEndlessLines(TNativeString Path) : FPath(std::move(Path)) {}
  bool ReadLine(TNativeString& Line) override {
    ++FReads;
    Line = FPath;
    return FReads < 1000000;
  }
  int FReads = 0;

private:
  TNativeString FPath;
};

TEST_F(CliTest, AFailedWriteIsReportedOnceAndEndsTheRunAtOnceWithStatus4) {
  const std::string reported = "sigrove-cli: cannot write the output: No space left on device\n";
  {
    TFailingSink out(false);
    TStringSink err;
    TEndlessLines in(FNoise.native());
    EXPECT_EQ(RunCli({Native("-j1"), Native("-")}, in, out, err), ExitWriteFailed);
    EXPECT_EQ(err.FText, reported);
    EXPECT_EQ(in.FReads, 1); // stopped at once
    EXPECT_EQ(out.FWrites, 1);
  }
  for (const bool onFlush : {false, true}) {
    TFailingSink out(onFlush);
    TStringSink err;
    TLines in({});
    EXPECT_EQ(RunCli({Native("--version")}, in, out, err), ExitWriteFailed);
    EXPECT_EQ(err.FText, reported);
  }
  // Met at the last flush, after every line was handed over: still a failure, and it outranks the rest.
  {
    TFailingSink out(true);
    TStringSink err;
    TLines in({});
    EXPECT_EQ(RunCli({FNoise.native()}, in, out, err), ExitWriteFailed);
    EXPECT_EQ(err.FText, reported);
  }
  // Met at the flush before a diagnostic: the run stops there, the diagnostic is not written.
  {
    TFailingSink out(true);
    TStringSink err;
    TLines in({FPng.native(), FMissing.native(), FPng.native()});
    EXPECT_EQ(RunCli({Native("-")}, in, out, err), ExitWriteFailed);
    EXPECT_EQ(out.FWrites, 1);
    EXPECT_EQ(err.FText, reported);
  }
}

TEST_F(CliTest, NeverFollowsALinkToAFolderAndSaysNothingOfIt) {
  const auto tree = FScratch.Root() / "tree";
  fs::create_directories(tree / "sub");
  const auto inside = FScratch.Write(fs::path("tree") / "sub" / "a.png", kPng);
  std::error_code error;
  fs::create_directory_symlink(tree, tree / "sub" / "loop", error); // back up the tree: endless if followed
  if (error) GTEST_SKIP() << "no links to folders here: " << error.message();
  fs::create_directory_symlink(FScratch.Root(), tree / "elsewhere", error);
  ASSERT_FALSE(error) << error.message();
  const auto result = RunWith({Native("-r"), tree.native()});
  EXPECT_EQ(result.Code, ExitIdentified) << result.Err;
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(result.Out, "png\tPortable Network Graphic\t" + Utf8(inside) + "\n");
  // Named on the command line, a link to a folder is walked: that is what was asked.
  EXPECT_EQ(RunWith({Native("-r"), (tree / "elsewhere" / "tree").native()}).Code, ExitIdentified);
}

TEST(EscapeName, KeepsEveryNameOnOneLineAndCanBeToldBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.png", "plain name.png"},
      {"\xD1\x84\xF0\x9F\x93\x84 \xFF", "\xD1\x84\xF0\x9F\x93\x84 \xFF"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("nul\0bell\a del\x7F", 14), "nul\\x00bell\\x07 del\\x7f"},
      {"line\x1B[0m", "line\\x1b[0m"},
      // C1 controls (the 8-bit CSI among them) and the line and paragraph separators, as UTF-8 and as stray
      // bytes; other characters in the same byte ranges pass.
      {"csi\xC2\x9B"
       "2J next\xC2\x85line",
       "csi\\xc2\\x9b2J next\\xc2\\x85line"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\xe2\\x80\\xa8par\\xe2\\x80\\xa9"},
      {"raw\x9B"
       "0m\x85",
       "raw\\x9b0m\\x85"},
      {"\xC2\xA0nbsp \xE2\x80\xA6 \xC3\xA9\xE2\x80\x90\xE2\x80\xAF",
       "\xC2\xA0nbsp \xE2\x80\xA6 \xC3\xA9\xE2\x80\x90\xE2\x80\xAF"},
      // Bidirectional controls and invisible format characters: a name that would read other than it is.
      {"photo\xE2\x80\xAEgnp.exe", "photo\\xe2\\x80\\xaegnp.exe"},
      {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8B\xE2\x80\x8F",
       "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x80\\x8b\\xe2\\x80\\x8f"},
#ifdef _WIN32
      {"C:\\dir\\file.png", "C:\\dir\\file.png"}, // the folder separator stays as it is
#else
      {"back\\slash", "back\\\\slash"}, // no separator on Linux: escaped so "\n" cannot be faked
      {"a\\nb", "a\\\\nb"},
#endif
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(EscapeName(in), out) << in;
#ifndef _WIN32
    // --undo reads the names of a record back: every byte as it was.
    EXPECT_EQ(UnescapeName(out), in) << out;
#endif
  }
}

#ifndef _WIN32
TEST_F(CliTest, NamesWithLineBreaksTabsAndInvalidUtf8StayOnTheirLineAndCanBeOpenedAgain) {
  const auto broken = FScratch.Write("two\nlines\tand\\tab.png", kPng);
  const auto latin1 = FScratch.Write(std::string("caf\xE9.png"), kPng);
  const auto other = FScratch.Write(std::string("caf\xE8.png"), kPng);
  const auto text = RunWith({broken.native(), (FScratch.Root() / "gone\n.png").native()});
  EXPECT_EQ(text.Out,
            "png\tPortable Network Graphic\t" + Utf8(FScratch.Root()) + "/two\\nlines\\tand\\\\tab.png\n");
  EXPECT_EQ(text.Err, "sigrove-cli: " + Utf8(FScratch.Root()) + "/gone\\n.png: The file does not exist\n");

  const auto json = RunWith({Native("--json"), latin1.native(), other.native(), FPng.native()});
  const auto root = JsonString(Utf8(FScratch.Root())).substr(1);
  const std::string tail =
      ",\"type\":\"png\",\"description\":\"Portable Network "
      "Graphic\",\"signature_type\":\"png\",\"signature_description\":\"Portable Network "
      "Graphic\",\"extension\":\"png\","
      "\"extension_matches\":true,\"mime_type\":\"image/"
      "png\",\"group\":\"image\",\"evidence\":{\"offset\":0,\"bytes\":\"89504e470d0a1a0a\"}}\n";
  std::string hexRoot;
  for (const char c : FScratch.Root().native()) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hexRoot += kDigits[static_cast<unsigned char>(c) >> 4];
    hexRoot += kDigits[c & 0xF];
  }
  // Both names read "caf\uFFFD.png"; path_bytes tells them apart and opens them again.
  EXPECT_EQ(json.Out, "{\"path\":\"" + root.substr(0, root.size() - 1) +
                          "/caf\xEF\xBF\xBD.png\",\"path_bytes\":\"" + hexRoot + "2f636166e92e706e67\"" +
                          tail + "{\"path\":\"" + root.substr(0, root.size() - 1) +
                          "/caf\xEF\xBF\xBD.png\",\"path_bytes\":\"" + hexRoot + "2f636166e82e706e67\"" +
                          tail + "{\"path\":" + JsonString(Utf8(FPng)) + tail);
}

TEST_F(CliTest, ALinkToAFileIsIdentifiedAndABrokenLinkIsReported) {
  std::error_code error;
  fs::create_symlink(FPng, FScratch.Root() / "tree-link.png", error);
  ASSERT_FALSE(error) << error.message();
  fs::create_symlink(FScratch.Root() / "nowhere", FScratch.Root() / "zz-broken", error);
  ASSERT_FALSE(error) << error.message();
  const auto result = RunWith({Native("-r"), FScratch.Root().native()});
  EXPECT_NE(
      result.Out.find("png\tPortable Network Graphic\t" + Utf8(FScratch.Root() / "tree-link.png") + "\n"),
      std::string::npos);
  EXPECT_EQ(result.Err,
            "sigrove-cli: " + Utf8(FScratch.Root() / "zz-broken") + ": The file does not exist\n");
}
#endif

// Output in one stream, as a terminal shows stdout and stderr together: a diagnostic's place among the
// lines is part of what must not change with the number of jobs.
struct TCombined {
  int Code;
  std::string Text;
  bool operator==(const TCombined&) const = default;
};

TCombined RunCombined(std::vector<TNativeString> Args, std::vector<TNativeString> Input = {},
                      const TCliLimits& Limits = {}) {
  TStringSink both;
  TLines in(std::move(Input));
  const int code = RunCli(Args, in, both, both, Limits);
  return {code, both.FText};
}

// A tree with nested folders, every kind of answer, files that cannot be read and links.
class CliJobsTest : public CliTest {
protected:
  fs::path FTree = FScratch.Root() / "tree";
  std::vector<TNativeString> FFiles;

  void SetUp() override {
    const TBytes contents[] = {
        kPng, kJpeg, {'t', 'e', 'x', 't', '\n'}, {0x8F, 0x00, 0x13}, {}, {'%', 'P', 'D', 'F', '-'}};
    for (int i = 0; i < 700; ++i) {
      const auto folder = fs::path("tree") / ("d" + std::to_string(i % 7)) / ("e" + std::to_string(i % 3));
      fs::create_directories(FScratch.Root() / folder);
      const auto name = folder / ("f" + std::to_string(i) + (i % 2 ? ".png" : ".bin"));
      FFiles.push_back(
          FScratch.Write(name, contents[static_cast<std::size_t>(i) % std::size(contents)]).native());
    }
    fs::create_directories(FTree / "empty folder");
#ifdef _WIN32
    // Held open for writing: refused as in use, at three places of the walk.
    for (const auto* name : {L"d0\\held.png", L"d3\\e1\\held.png", L"d6\\held.png"}) {
      const auto path = (FTree / name).native();
      FHeld.push_back(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      ASSERT_NE(FHeld.back(), INVALID_HANDLE_VALUE);
    }
#else
    ASSERT_EQ(::mkfifo((FTree / "d2" / "pipe").c_str(), 0600), 0);
    fs::create_symlink(FTree / "nowhere", FTree / "d4" / "broken");
    fs::create_symlink(FTree / "d1" / "e0" / "f0.bin", FTree / "d5" / "file link");
    fs::create_directory_symlink(FTree, FTree / "d5" / "e2" / "loop");
#endif
  }
#ifdef _WIN32
  std::vector<HANDLE> FHeld;
  void TearDown() override {
    for (const HANDLE held : FHeld)
      ::CloseHandle(held);
  }
#endif
};

// A window of a few answers fills at once: the walk waits for the oldest again and again (fewer items
// than a worker takes: the walk's own thread must identify them), and still writes byte for byte what one
// job writes, also with as many jobs as the window allows and more.
TEST_F(CliJobsTest, ATinyWindowWaitsForTheOldestAndKeepsTheOrder) {
  const auto tree = FTree.native();
  const auto one = RunCombined({Native("-j1"), Native("-r"), tree});
  for (const std::size_t window : {1u, 2u, 3u, 7u, 40u})
    for (const auto* jobs : {"-j2", "-j8", "-j256"})
      EXPECT_EQ(RunCombined({Native(jobs), Native("-r"), tree}, {}, TCliLimits{window}), one)
          << jobs << ", a window of " << window;
}

TEST_F(CliJobsTest, ManyJobsWriteByteForByteWhatOneJobWrites) {
  const auto tree = FTree.native();
  const auto one = RunCombined({Native("-j"), Native("1"), Native("-r"), tree});
  ASSERT_EQ(one.Code, ExitUnreadable) << one.Text;
  ASSERT_GT(std::count(one.Text.begin(), one.Text.end(), '\n'), 700);
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
  const auto copiesBefore = TFolderCopies::Made();
#endif
  for (const auto* jobs : {"-j4", "-j2", "--jobs=16"})
    EXPECT_EQ(RunCombined({Native(jobs), Native("-r"), tree}), one) << jobs;
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
  // Folders of some 30 files each: the jobs past the first two read them through their own descriptor
  // tables, and say the same.
  if (std::thread::hardware_concurrency() > 3) {
    EXPECT_GT(TFolderCopies::Made(), copiesBefore);
  }
#endif
  // Without -r, in argument and input order, a folder among the files; and as JSON.
  std::vector<TNativeString> args{Native("-j"), Native("1"), FMissing.native(), tree, Native("-")};
  args.insert(args.end(), FFiles.begin(), FFiles.begin() + 50);
  const std::vector<TNativeString> input(FFiles.rbegin(), FFiles.rbegin() + 300);
  const auto plain = RunCombined(args, input);
  args[1] = Native("4");
  EXPECT_EQ(RunCombined(args, input), plain);
  const auto json = RunCombined({Native("--json"), Native("-j1"), Native("-r"), tree});
  EXPECT_EQ(RunCombined({Native("--json"), Native("-j3"), Native("-r"), tree}), json);
  EXPECT_NE(json.Text, one.Text);
}

// Folders listed ahead of the walk: many small ones side by side and inside each other, a long chain, and
// (where the system has a path limit) a folder whose path is longer than the system takes among siblings
// listed ahead: the walk opens it from its parent all the same, and lists it in its place (or, where the
// run may be refused, says in its place that it cannot). The lines and the diagnostic come out where one job
// puts them, whatever the jobs.
TEST_F(CliTest, FoldersListedAheadKeepEveryLineAndFailureInPlace) {
  const auto tree = FScratch.Root() / "ahead";
  const TBytes contents[] = {kPng, {'t', '\n'}, {0x8F, 0x00}, {}};
  std::size_t files = 0;
  const auto write = [&](const fs::path& Folder, const std::string& Name) {
    fs::create_directories(FScratch.Root() / Folder);
    FScratch.Write(Folder / Name, contents[files++ % std::size(contents)]);
  };
  for (int i = 0; i < 150; ++i) {
    const auto wide = fs::path("ahead") / "wide" / ("w" + std::to_string(i));
    write(wide, "a.png");
    if (i % 5 == 0)
      for (int j = 0; j < 6; ++j)
        write(wide / ("x" + std::to_string(j)), "b.bin");
    if (i % 7 == 0) fs::create_directories(FScratch.Root() / wide / "empty");
  }
  auto chain = fs::path("ahead") / "deep";
  for (int depth = 0; depth < 40; ++depth) {
    write(chain, "c" + std::to_string(depth) + ".txt");
    chain /= "n";
  }
  std::size_t unlistable = 0, beyond = 0;
#ifndef _WIN32
  // Siblings whose paths fit, and one whose path is longer than the system takes.
  auto longFolder = tree / "long";
  while (longFolder.native().size() + 201 < 3900)
    longFolder /= std::string(200, 'p');
  longFolder /= std::string(3900 - longFolder.native().size() - 1, 'q');
  ASSERT_EQ(longFolder.native().size(), 3900u);
  fs::create_directories(longFolder);
  for (int i = 0; i < 30; ++i) {
    const auto sibling = longFolder / ("s" + std::to_string(10 + i));
    fs::create_directories(sibling);
    FScratch.Write(fs::relative(sibling / "f.png", FScratch.Root()), kPng);
  }
  const std::string tooLong = "s15" + std::string(250, 'z');
  const int parent = ::open(longFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(parent, 0);
  ASSERT_EQ(::mkdirat(parent, tooLong.c_str(), 0700), 0);
  const int deepest = ::openat(parent, tooLong.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(deepest, 0);
  const int file = ::openat(deepest, "f.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, kPng.data(), kPng.size()), static_cast<ssize_t>(kPng.size()));
  ::close(file);
  // Without the rights of root a folder of no permissions is refused: said where the folder comes.
  if (::geteuid() != 0 && ::fchmod(deepest, 0) == 0)
    unlistable = 1;
  else
    beyond = 1;
#endif
  const auto root = tree.native();
  const auto one = RunCombined({Native("-j1"), Native("-r"), root});
  EXPECT_EQ(one.Code, unlistable ? ExitUnreadable : ExitUnknown) << one.Text;
  EXPECT_EQ(static_cast<std::size_t>(std::count(one.Text.begin(), one.Text.end(), '\n')),
            files + 30 * (unlistable + beyond) + unlistable + beyond);
  for (int round = 0; round < 3; ++round)
    for (const auto* jobs : {"-j2", "-j4", "-j16", "-j256"})
      EXPECT_EQ(RunCombined({Native(jobs), Native("-r"), root}), one) << jobs << " round " << round;
  // Listings made ahead that stop as too wide (here: past a few entries), left for the walk to make.
  for (const std::size_t bytes : {1u, 300u})
    for (const auto* jobs : {"-j2", "-j16"})
      EXPECT_EQ(RunCombined({Native(jobs), Native("-r"), root}, {}, TCliLimits{0, bytes}), one)
          << jobs << ", listings ahead of at most " << bytes << " bytes";
#ifndef _WIN32
  const auto failure = one.Text.find(unlistable ? ": Access is denied\n" : "zzz/f.png\n");
  ASSERT_NE(failure, std::string::npos) << one.Text;
  // In name order: after s15's file, before s16's.
  EXPECT_LT(one.Text.find("/s15/f.png\n"), failure);
  EXPECT_GT(one.Text.find("/s16/f.png\n"), failure);
  // The folder's path is longer than the system takes: only its parent can remove it.
  ::fchmod(deepest, 0700);
  EXPECT_EQ(::unlinkat(deepest, "f.png", 0), 0);
  ::close(deepest);
  EXPECT_EQ(::unlinkat(parent, tooLong.c_str(), AT_REMOVEDIR), 0);
  ::close(parent);
#endif
}

// Roots that overlap, the inner one given first: when the walk of the outer one comes to the inner
// folder, the workers have listed it ahead and handed on the folders inside it, down several levels, and
// all of that is let go unwalked. Each file is met once, in the same lines whatever the jobs, also when
// the listings made ahead stop as too wide and when few may be held.
TEST_F(CliTest, AnInnerRootListedAheadIsWalkedOnceWhateverTheJobs) {
  const auto outer = fs::path("overlap");
  std::size_t files = 0;
  const auto write = [&](const fs::path& Folder, const std::string& Name, const TBytes& Bytes) {
    fs::create_directories(FScratch.Root() / Folder);
    FScratch.Write(Folder / Name, Bytes);
    ++files;
  };
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 3; ++k)
        write(outer / ("a" + std::to_string(i)) / ("b" + std::to_string(j)) / ("c" + std::to_string(k)),
              "f.png", kPng);
  for (int i = 0; i < 40; ++i)
    write(outer / "inner" / ("d" + std::to_string(i)) / ("e" + std::to_string(i % 4)), "g.bin", {0x8F, 0x00});
  const auto root = (FScratch.Root() / outer).native(), inner = (FScratch.Root() / outer / "inner").native();
  for (const auto& roots : {std::vector{inner, root}, std::vector{root, inner}}) {
    std::vector<TNativeString> args{Native("-j1"), Native("-r")};
    args.insert(args.end(), roots.begin(), roots.end());
    const auto one = RunCombined(args);
    EXPECT_EQ(static_cast<std::size_t>(std::count(one.Text.begin(), one.Text.end(), '\n')), files)
        << one.Text;
    for (const auto* jobs : {"-j2", "-j8", "-j256"}) {
      args[0] = Native(jobs);
      for (int round = 0; round < 3; ++round)
        EXPECT_EQ(RunCombined(args), one) << jobs << " round " << round;
      EXPECT_EQ(RunCombined(args, {}, TCliLimits{0, 300}), one) << jobs << ", listings ahead of 300 bytes";
      EXPECT_EQ(RunCombined(args, {}, TCliLimits{5}), one) << jobs << ", a window of 5";
    }
  }
}

TEST_F(CliJobsTest, AFailedWriteStopsEveryJobAtOnce) {
  TFailingSink out(false);
  TStringSink err;
  TEndlessLines in(FPng.native());
  EXPECT_EQ(RunCli({Native("-j4"), Native("-")}, in, out, err), ExitWriteFailed);
  EXPECT_EQ(err.FText, "sigrove-cli: cannot write the output: No space left on device\n");
  EXPECT_LE(in.FReads, 4096 + 1); // no more than the window of pending files, and the line that filled it
  // A failure met at the flush before the first diagnostic: the same lines were handed over as with one job.
  int writes[2] = {};
  for (const int jobs : {1, 4}) {
    TFailingSink treeOut(true);
    TStringSink treeErr;
    TLines none({});
    EXPECT_EQ(
        RunCli({Native("-j" + std::to_string(jobs)), Native("-r"), FTree.native()}, none, treeOut, treeErr),
        ExitWriteFailed);
    EXPECT_EQ(treeErr.FText, "sigrove-cli: cannot write the output: No space left on device\n");
    writes[jobs == 1 ? 0 : 1] = treeOut.FWrites;
  }
  EXPECT_EQ(writes[1], writes[0]);
  EXPECT_GT(writes[0], 0);
}

TEST_F(CliTest, TakesTheNumberOfJobsInEveryFormAndRefusesOthers) {
  const auto png = FPng.native();
  for (const std::vector<TNativeString>& good : {std::vector{Native("-j"), Native("3"), png},
                                                 {Native("-j3"), png},
                                                 {Native("--jobs"), Native("2"), png},
                                                 {Native("--jobs=1"), png},
                                                 {png, Native("-j"), Native("256")}}) {
    const auto result = RunWith(good);
    EXPECT_EQ(result.Code, ExitIdentified) << result.Err;
    EXPECT_EQ(result.Out, "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n");
  }
  for (const std::vector<TNativeString>& bad : {std::vector{Native("-j"), Native("0"), png},
                                                {Native("-j"), Native("x"), png},
                                                {Native("-j-1"), png},
                                                {Native("--jobs=257"), png},
                                                {Native("-j3x"), png},
                                                {png, Native("-j")},
                                                {Native("--jobs="), png}}) {
    const auto result = RunWith(bad);
    EXPECT_EQ(result.Code, ExitUsage) << Utf8(fs::path(bad[0]));
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err.find("unknown option"), std::string::npos) << result.Err;
  }
  EXPECT_NE(RunWith({Native("--jobs="), png}).Err.find("--jobs= needs a number of jobs"), std::string::npos);
}

// Standard input as a slow producer: a line at a time, each only after the run said it would wait for it.
// Records what the output held when each line was asked for.
class TSlowLines : public TLineSource {
public:
  TSlowLines(std::vector<TNativeString> Lines, const TStringSink& Out)
      : FLines(std::move(Lines)), FOut(Out) {}
  bool WouldWait() override {
    FAsked = true;
    return true;
  }
  bool ReadLine(TNativeString& Line) override {
    EXPECT_TRUE(FAsked) << "read without asking whether it would wait";
    FAsked = false;
    FSeen.push_back(FOut.FText);
    if (FNext == FLines.size()) return false;
    Line = FLines[FNext++];
    return true;
  }
  std::vector<std::string> FSeen;

private:
  std::vector<TNativeString> FLines;
  const TStringSink& FOut;
  std::size_t FNext = 0;
  bool FAsked = false;
};

TEST_F(CliTest, WritesEveryAnswerBeforeWaitingForMoreInput) {
  for (const auto* jobs : {"-j1", "-j4"}) {
    SCOPED_TRACE(jobs);
    TStringSink out, err;
    TSlowLines in({FPng.native(), FText.native(), FMissing.native()}, out);
    EXPECT_EQ(RunCli({Native(jobs), Native("-")}, in, out, err), ExitUnreadable);
    const std::string png = "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n";
    const std::string text = "txt\tText document\t" + Utf8(FText) + "\n";
    ASSERT_EQ(in.FSeen.size(), 4u);
    EXPECT_EQ(in.FSeen[0], "");
    EXPECT_EQ(in.FSeen[1], png);
    EXPECT_EQ(in.FSeen[2], png + text);
    EXPECT_EQ(err.FText, "sigrove-cli: " + Utf8(FMissing) + ": The file does not exist\n");
  }
}

// Input that fails: a line too long to be a path is skipped and said, in its place; a failed read ends the
// input and is said, never taken for its end.
class TFailingLines : public TLineSource {
public:
  explicit TFailingLines(std::vector<TNativeString> Lines) : FLines(std::move(Lines)) {}
  bool ReadLine(TNativeString& Line) override {
    if (FNext == FLines.size()) throw EInputFailure("standard input could not be read: it is a folder");
    Line = FLines[FNext++];
    if (Line == TNativeString(1, '!'))
      throw ELineTooLong("a line of standard input longer than any path was skipped");
    return true;
  }

private:
  std::vector<TNativeString> FLines;
  std::size_t FNext = 0;
};

TEST_F(CliTest, AFailedReadOfStandardInputIsSaidAndEndsWithStatus3) {
  for (const auto* jobs : {"-j1", "-j3"}) {
    TStringSink both;
    TFailingLines in({FPng.native(), Native("!"), FText.native()});
    EXPECT_EQ(RunCli({Native(jobs), Native("-"), FPng.native()}, in, both, both), ExitUnreadable) << jobs;
    const std::string png = "png\tPortable Network Graphic\t" + Utf8(FPng) + "\n";
    EXPECT_EQ(both.FText, png +
                              "sigrove-cli: -: a line of standard input longer than any path was skipped\n" +
                              "txt\tText document\t" + Utf8(FText) + "\n" +
                              "sigrove-cli: -: standard input could not be read: it is a folder\n" + png)
        << jobs;
  }
}

std::vector<std::string> Split(std::vector<std::string> Chunks, std::size_t MaxLine = kMaxInputLine,
                               bool End = true) {
  TLineSplitter splitter(MaxLine);
  std::vector<std::string> lines;
  std::size_t next = 0;
  for (;;) {
    std::string line;
    switch (splitter.Next(line)) {
    case TLineSplitter::TNext::Line:
      lines.push_back(line);
      break;
    case TLineSplitter::TNext::TooLong:
      lines.push_back("<too long>");
      break;
    case TLineSplitter::TNext::Ended:
      return lines;
    case TLineSplitter::TNext::NeedMore:
      if (next < Chunks.size())
        splitter.Feed(Chunks[next++]);
      else if (End)
        splitter.End();
      else
        return lines;
      break;
    }
  }
}

TEST(TLineSplitter, CutsLinesHoweverTheReadsCutTheBytes) {
  using TLinesOut = std::vector<std::string>;
  EXPECT_EQ(Split({"a\nb\r\n", "c"}), (TLinesOut{"a", "b", "c"}));
  // A byte-order mark before the first line only, whether or not the first read holds all of it.
  EXPECT_EQ(Split({"\xEF\xBB\xBF"
                   "a\n"}),
            TLinesOut{"a"});
  EXPECT_EQ(Split({"\xEF", "\xBB",
                   "\xBF"
                   "a\n"}),
            TLinesOut{"a"});
  EXPECT_EQ(Split({"a\n", "\xEF\xBB\xBF"
                          "b\n"}),
            (TLinesOut{"a", "\xEF\xBB\xBF"
                            "b"}));
  EXPECT_EQ(Split({"a", "\n\xEF\xBB\xBF"
                        "b\n"}),
            (TLinesOut{"a", "\xEF\xBB\xBF"
                            "b"}));
  EXPECT_EQ(Split({"\xEF\xBB"}), TLinesOut{"\xEF\xBB"});
  // One CR before the LF belongs to the line end; any other CR is the name's.
  EXPECT_EQ(Split({"a\r\r\n\rb\r"}), (TLinesOut{"a\r", "\rb"}));
  EXPECT_EQ(Split({"\n\n"}), (TLinesOut{"", ""}));
}

TEST(TLineSplitter, SkipsAnOverLongLineAsItArrivesWithoutHoldingIt) {
  using TLinesOut = std::vector<std::string>;
  EXPECT_EQ(Split({"12345\n123456\r\n1234567\nok"}, 6), (TLinesOut{"12345", "123456", "<too long>", "ok"}));
  // Refused as soon as the line passes the limit, long before its end comes.
  const std::string block(64 * 1024, 'x');
  EXPECT_EQ(Split({block, block, block}, 100000, false), TLinesOut{"<too long>"});
  std::vector<std::string> chunks(200, block); // 12.5 MiB without a line break
  chunks.push_back("tail\nnext\n");
  EXPECT_EQ(Split(chunks), (TLinesOut{"<too long>", "next"}));
}

// A folder swapped for a link to elsewhere after its parent was listed: the walk never goes there.
TEST_F(CliTest, AFolderSwappedForALinkDuringTheWalkIsNotFollowedOutOfTheTree) {
  const auto tree = FScratch.Root() / "tree";
  const auto outside = FScratch.Root() / "outside";
  fs::create_directories(tree / "b" / "c");
  fs::create_directories(outside / "c");
  std::error_code linkError;
  fs::create_directory_symlink(outside, FScratch.Root() / "can-link", linkError);
  if (linkError) GTEST_SKIP() << "no links to folders here: " << linkError.message();
  const auto first = FScratch.Write(fs::path("tree") / "a.png", kPng);
  FScratch.Write(fs::path("tree") / "b" / "c" / "inner.png", kPng);
  FScratch.Write(fs::path("outside") / "secret.png", kPng);
  FScratch.Write(fs::path("outside") / "c" / "deep secret.png", kPng);
  // Swaps the folder when the first line is written: after the tree's top was listed, before b is entered.
  class TSwappingSink : public TStringSink {
  public:
    TSwappingSink(fs::path Folder, fs::path Target)
        : FFolder(std::move(Folder)), FTarget(std::move(Target)) {}
    void Write(std::string_view Text) override {
      TStringSink::Write(Text);
      if (FSwapped) return;
      FSwapped = true;
      fs::rename(FFolder, FFolder.parent_path() / "b-before");
      std::error_code error;
      fs::create_directory_symlink(FTarget, FFolder, error);
      EXPECT_FALSE(error) << error.message();
    }

  private:
    fs::path FFolder, FTarget;
    bool FSwapped = false;
  };
  TSwappingSink out(tree / "b", outside);
  TStringSink err;
  TLines in({});
  EXPECT_EQ(RunCli({Native("-j1"), Native("-r"), tree.native()}, in, out, err), ExitIdentified) << err.FText;
  EXPECT_EQ(out.FText, "png\tPortable Network Graphic\t" + Utf8(first) + "\n");
  EXPECT_EQ(err.FText, "");
}

#ifndef _WIN32
// A file of the system that refuses its reader only when read is said like one that refuses the open.
TEST_F(CliTest, SaysAccessIsDeniedWhereverTheSystemRefuses) {
  std::vector<TNativeString> refused;
  for (const char* path : {"/proc/1/io", "/proc/1/personality", "/proc/1/mem"}) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    char byte = 0;
    if (fd >= 0 && ::read(fd, &byte, 1) < 0 && (errno == EACCES || errno == EPERM)) refused.push_back(path);
    if (fd >= 0) ::close(fd);
  }
  if (refused.empty()) GTEST_SKIP() << "no file here refuses its reader only when read";
  const auto result = RunWith(refused);
  for (const auto& path : refused)
    EXPECT_NE(result.Err.find(path + ": Access is denied\n"), std::string::npos) << result.Err;
}
#endif

} // namespace
} // namespace cli

namespace cli {
namespace {

// --fix-extensions: a folder of names that lie, names that do not, and a rename whose name is taken.
class CliFixTest : public ::testing::Test {
protected:
  TScratch FScratch;
  const TBytes kGif{'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80};
  const TBytes kZip{'P', 'K', 3, 4, 20, 0};
  fs::path FLies = FScratch.Write("photo.png", kJpeg);            // -> photo.jpg
  fs::path FUpper = FScratch.Write("shot.JPG", kJpeg);            // a JPEG name in capitals
  fs::path FBare = FScratch.Write("scan", kJpeg);                 // no extension: left alone
  fs::path FDocx = FScratch.Write("report.docx", kZip);           // a .docx is a Zip
  fs::path FText = FScratch.Write("notes.png", {'h', 'i', '\n'}); // text under a picture's name -> notes.txt
  fs::path FNoise = FScratch.Write("noise.gif", {0x8F, 0x00, 0x13}); // nor is Unknown
  fs::path FTaken = FScratch.Write("anim.png", kGif);                // -> anim.gif, which exists
  fs::path FOther = FScratch.Write("anim.gif", kPng);                // -> anim.png, taken by the one above

  std::string Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FScratch.Root()))
      names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& name : names)
      all += name + " ";
    return all;
  }
  std::string At(const char* Name) const { return Utf8(FScratch.Root() / Name); }
};

TEST_F(CliFixTest, RenamesOnlyNamesTheContentContradictsAndNeverOverAnotherFile) {
  const auto jpeg = "jpeg\tJoint Photographic Experts Group\t";
  const auto expected = [&](const std::string& Renamed) {
    return "png\tPortable Network Graphic\t" + At("anim.gif") + "\n" + // anim.png is taken
           "sigrove-cli: " + At("anim.gif") + ": not renamed: anim.png already exists\n" + //
           "gif\tGraphics Interchange Format\t" + At("anim.png") + "\n" + // and so is anim.gif
           "sigrove-cli: " + At("anim.png") + ": not renamed: anim.gif already exists\n" + //
           "Unknown\tUnknown\t" + At("noise.gif") + "\n" +                                 //
           "txt\tText document\t" + At("notes.png") + "\n" +                               //
           Renamed + "\t" + At("notes.png") + "\t" + At("notes.txt") + "\n" +              //
           jpeg + At("photo.png") + "\n" +                                                 //
           Renamed + "\t" + At("photo.png") + "\t" + At("photo.jpg") + "\n" +              //
           "zip\tZipped Archive\t" + At("report.docx") + "\n" +                            //
           jpeg + At("scan") + "\n" +                                                      //
           jpeg + At("shot.JPG") + "\n";
  };
  const auto before = Names();
  const auto root = FScratch.Root().native();
  const auto dry = RunCombined({Native("--fix-extensions"), Native("--dry-run"), Native("-r"), root});
  EXPECT_EQ(dry.Code, ExitUnreadable);
  EXPECT_EQ(dry.Text, expected("would rename"));
  EXPECT_EQ(Names(), before);

  const auto real = RunCombined({Native("--fix-extensions"), Native("-r"), root});
  EXPECT_EQ(real.Code, ExitUnreadable);
  EXPECT_EQ(real.Text, expected("renamed"));
  EXPECT_EQ(Names(), "anim.gif anim.png noise.gif notes.txt photo.jpg report.docx scan shot.JPG ");

  // Nothing left to fix but the two that stand in each other's way.
  const auto again = RunWith({Native("--fix-extensions"), Native("-r"), root});
  EXPECT_EQ(again.Out.find("renamed"), std::string::npos);
  EXPECT_EQ(RunWith({Native("--dry-run"), root}).Code, ExitUsage);
}

TEST_F(CliFixTest, JsonLinesGainTheNewName) {
  const auto dry = RunWith(
      {Native("--json"), Native("--fix-extensions"), Native("--dry-run"), FLies.native(), FUpper.native()});
  EXPECT_EQ(dry.Out,
            "{\"path\":" + JsonString(Utf8(FLies)) +
                ",\"type\":\"jpeg\",\"description\":\"Joint Photographic Experts "
                "Group\",\"signature_type\":\"jpeg\","
                "\"signature_description\":\"Joint Photographic Experts Group\",\"extension\":\"png\","
                "\"extension_matches\":false,\"mime_type\":\"image/jpeg\",\"group\":\"image\","
                "\"evidence\":{\"offset\":0,\"bytes\":\"ffd8ff\"},\"would_rename_to\":" +
                JsonString(At("photo.jpg")) +
                "}\n"
                "{\"path\":" +
                JsonString(Utf8(FUpper)) +
                ",\"type\":\"jpeg\",\"description\":\"Joint Photographic Experts "
                "Group\",\"signature_type\":\"jpeg\","
                "\"signature_description\":\"Joint Photographic Experts Group\",\"extension\":\"JPG\","
                "\"extension_matches\":true,\"mime_type\":\"image/jpeg\",\"group\":\"image\","
                "\"evidence\":{\"offset\":0,\"bytes\":\"ffd8ff\"}}\n");
  const auto real = RunWith({Native("--json"), Native("--fix-extensions"), FLies.native()});
  EXPECT_NE(real.Out.find(",\"renamed_to\":" + JsonString(At("photo.jpg")) + "}\n"), std::string::npos)
      << real.Out;
  EXPECT_EQ(real.Code, ExitIdentified);
  EXPECT_TRUE(fs::exists(FScratch.Root() / "photo.jpg"));
}

// A tree where renamed names sort after the old ones (a walk that listed a folder again would meet them)
// and renames that compete for one name: every job count, and a dry run, say and do the same.
TEST(CliFix, AWalkMeetsEachFileOnceAndRenamesTheSameWhateverTheJobs) {
  const TBytes kPngBytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  const auto makeTree = [&](const TScratch& Scratch) {
    for (int i = 0; i < 40; ++i) {
      const auto folder = fs::path("d" + std::to_string(i % 8)) / ("e" + std::to_string(i % 3));
      fs::create_directories(Scratch.Root() / folder);
      const auto stem = "f" + std::to_string(i);
      Scratch.Write(folder / (stem + ".bmp"), kPngBytes); // -> .png, after .bmp in name order
      Scratch.Write(folder / (stem + ".gif"), kPngBytes); // -> .png as well: taken by then
      Scratch.Write(folder / (stem + ".jpeg"), kJpeg);
    }
  };
  const auto run = [&](std::vector<const char*> Options) {
    TScratch scratch;
    makeTree(scratch);
    std::vector<TNativeString> args;
    for (const auto* option : Options)
      args.push_back(Native(option));
    args.push_back(scratch.Root().native());
    auto result = RunCombined(args);
    // The same text whatever the scratch folder's name.
    const auto root = Utf8(scratch.Root());
    for (auto at = result.Text.find(root); at != std::string::npos; at = result.Text.find(root, at))
      result.Text.replace(at, root.size(), "ROOT");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.Root()))
      files += entry.is_regular_file() ? 1u : 0u;
    EXPECT_EQ(files, 120u);
    return result;
  };
  const auto one = run({"--fix-extensions", "-r", "-j1"});
  EXPECT_EQ(one.Code, ExitUnreadable);
  EXPECT_EQ(std::count(one.Text.begin(), one.Text.end(), '\n'),
            120 + 40 + 40); // a line per file, rename, refusal
  std::size_t renamed = 0;
  for (auto at = one.Text.find("\nrenamed\t"); at != std::string::npos;
       at = one.Text.find("\nrenamed\t", at + 1))
    ++renamed;
  EXPECT_EQ(renamed, 40u);
  EXPECT_NE(
      one.Text.find(Utf8(fs::path("ROOT") / "d0" / "e0" / "f0.gif") + ": not renamed: f0.png already exists"),
      std::string::npos)
      << one.Text;
  EXPECT_EQ(run({"--fix-extensions", "-r", "-j4"}), one);
  auto dry = run({"--fix-extensions", "--dry-run", "-r", "-j3"});
  for (auto at = dry.Text.find("would rename\t"); at != std::string::npos;
       at = dry.Text.find("would rename\t", at))
    dry.Text.replace(at, 13, "renamed\t");
  EXPECT_EQ(dry, one);
}

} // namespace
} // namespace cli
