// The words of the window and the command line, as tables: what each failure, evidence, name and verdict
// reads as.
#include "identify/Vex.Words.h"
#include "identify/Vex.Files.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

namespace vex {
namespace {

namespace fs = std::filesystem;

TEST(Words, EachReadFailureHasTheWindowsSentenceAndTheCommandLinesMessage) {
  struct TCase {
    std::exception_ptr Failure;
    std::wstring Window;
    std::string Cli;
  };
  const TCase cases[] = {
      {std::make_exception_ptr(EFileInUse(L"The file is in use by another program", L"f")),
       L"It is in use by another program.", "The file is in use by another program"},
      {std::make_exception_ptr(EAccessDenied(L"Access is denied", L"f")), L"Access is denied.",
       "Access is denied"},
      {std::make_exception_ptr(EFileNotFound(L"The file does not exist", L"f")), L"It no longer exists.",
       "The file does not exist"},
      {std::make_exception_ptr(EDirectoryNotFound(L"The folder does not exist", L"f")),
       L"It no longer exists.", "The folder does not exist"},
      {std::make_exception_ptr(ENotRegularFile(L"The path is a pipe, not a file", L"f")),
       L"It is not a regular file.", "The path is a pipe, not a file"},
      {std::make_exception_ptr(EFileTooLarge(L"The file is too large to read into memory", L"f")),
       L"It is too large to read.", "The file is too large to read into memory"},
      // Any other failure of the library: its own message, in both.
      {std::make_exception_ptr(EFileReadFailure(L"The disk could not be read", L"f")),
       L"The disk could not be read", "The disk could not be read"},
      {std::make_exception_ptr(std::bad_alloc()), L"There is not enough memory to read it.",
       std::bad_alloc().what()},
      {std::make_exception_ptr(std::runtime_error("caf\xC3\xA9 broke")), L"caf\u00E9 broke",
       "caf\xC3\xA9 broke"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ReadFailureReason(c.Failure), c.Window) << c.Cli;
    EXPECT_EQ(FailureMessage(c.Failure), c.Cli);
  }
  // Nothing the program throws: the window still says something, the command line passes it on.
  EXPECT_EQ(ReadFailureReason(std::make_exception_ptr(42)), L"It could not be read.");
  EXPECT_THROW(FailureMessage(std::make_exception_ptr(42)), int);
}

TEST(Words, EvidenceReadsAsItsBytesOrItsRule) {
  EXPECT_EQ(EvidenceText({}), L"");
  TEvidence bytes;
  bytes.Bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(EvidenceText(bytes), L"Matched 89 50 4E 47 0D 0A 1A 0A at byte 0");
  bytes.Bytes = {0x00, 0xFF};
  bytes.Offset = 5000;
  EXPECT_EQ(EvidenceText(bytes), L"Matched 00 FF at byte 5000");
  TEvidence rule;
  rule.Rule = "zip entry word/document.xml";
  EXPECT_EQ(EvidenceText(rule), L"Matched by its zip entry word/document.xml");
}

TEST(Words, TheExtensionLineTakesTheLastDotAfterTheLastBackslashOrColon) {
  const struct {
    const wchar_t* Path;
    const wchar_t* Extension;
  } cases[] = {
      {L"C:\\a\\photo.png", L"png"},
      {L"C:\\a\\archive.tar.GZ", L"GZ"}, // the last dot, in the name's own case
      {L"C:\\a.d\\photo", L""},          // a dot in a folder's name is not the file's
      {L"C:\\a\\photo.", L""},           // nothing after the dot
      {L"C:\\a\\.png", L"png"},          // a name all extension has one
      {L"C:photo.jpg", L"jpg"},          // a drive's own folder
      {L"C:\\a\\file.txt:stream", L""},  // a colon ends the name as a backslash does
      {L"C:\\a\\file.txt:stream.bin", L"bin"},
      {L"\\\\server\\share\\doc.pdf", L"pdf"},
      {L"photo.jpeg", L"jpeg"},
      {L"", L""},
      // A slash is no separator for this line (the design's rule names backslash and colon alone).
      {L"C:\\a.d/photo", L"d/photo"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShownExtension(c.Path), c.Extension) << plat::WideToUtf8(c.Path);
}

TEST(Words, TheVerdictsSentencesCutOnlyTheName) {
  const fs::path folder = fs::path(L"dir");
  struct TCase {
    TSentence Sentence;
    std::wstring Before, Name, After;
  };
  TExtensionFix named;
  named.Extension = L"png";
  TExtensionFix bare;
  const TCase cases[] = {
      {RenamedFromSentence(folder / L"photo.png"), L"Renamed from ", L"photo", L".png"},
      {RenamedFromSentence(folder / L"a.b.PNG"), L"Renamed from ", L"a.b", L".PNG"},
      {RenamedFromSentence(folder / L"README"), L"Renamed from ", L"README", L""},
      {RenameToSentence(folder / L"photo.jpg"), L"Rename to ", L"photo", L".jpg"},
      {NamedButSentence(named, L"JPEG"), L"Named .", L"png", L", but the content is JPEG"},
      {NamedButSentence(bare, L"an HTML page"), L"No extension; the content is an HTML page", L"", L""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Sentence.Before, c.Before);
    EXPECT_EQ(c.Sentence.Name, c.Name) << plat::WideToUtf8(c.Before);
    EXPECT_EQ(c.Sentence.After, c.After) << plat::WideToUtf8(c.Before);
    EXPECT_EQ(c.Sentence.Whole(), c.Before + c.Name + c.After);
  }
  EXPECT_EQ(CannotUndoNote(folder / L"photo.jpg"), L"Cannot undo: photo.jpg has moved or is gone");
  EXPECT_EQ(CannotRenameNote(L"a file photo.jpg is already there"),
            L"Cannot rename: a file photo.jpg is already there");
  EXPECT_EQ(NotRenamedProblem(L"Access is denied"), L"Not renamed: Access is denied");
}

} // namespace
} // namespace vex
