#pragma once
// Names of the file types, the signature table and the detector that matches a file's leading bytes
// against it. Portable: the file access itself lives in Vex.Files_win.cpp and Vex.Files_posix.cpp.

#include "identify/Vex.Types.h"
#include "platform/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace vex {

// Short lower-case name ("png", "heif", "7z"); "Unknown" for Unknown and for any ordinal past CHM.
plat::String FileTypeToString(TFileType FileType);
// What a person reads ("Portable Network Graphic"); "Unknown" like FileTypeToString.
plat::String FileTypeToDescription(TFileType FileType);

// What the window's result line shows for DetectFileType's answer: FileTypeToString and
// FileTypeToDescription, except for Text, for which the line keeps "Unknown" (a text file, an empty file and
// a file of random bytes all show "Unknown").
plat::String ResultLineName(TFileType FileType);
plat::String ResultLineDescription(TFileType FileType);

// One list of signatures of a kind of file: upper-case hex digits without separators ("89504E47..."), all
// compared from the same byte of the file.
struct TSignatureList {
  // The byte of the file at which the signatures start: 0, or 4 for the ISO media family (HEIC, MP4),
  // whose brand follows a four-byte box size.
  int Offset;
  // Tried in order; any match gives the list's type.
  std::span<const std::wstring_view> Signatures;
};

struct TSignatureEntry {
  TFileType FileType;
  // Tried in order; every type has one list except MP4, which has one per brand.
  std::span<const TSignatureList> Lists;
};

// The fixed table, BMP to CHM in TFileType order. Constant data of the program, made by the compiler: it
// is never built and never freed, so a detection still running while the process exits reads it safely,
// and any number of detections may walk it at once.
std::span<const TSignatureEntry> SignatureTable();

// Upper-case hex with at least two digits and no further leading zeros: 5 -> "05", 0xABC -> "ABC".
plat::String UIntToHex(std::uint64_t Value);

// True when Hex begins with any signature of the list; spaces inside a signature are ignored, and a text
// shorter than a signature never matches it.
bool HexStartsWithAny(std::wstring_view Hex, std::span<const std::wstring_view> Signatures);

// Failures of reading a file. Message() is the reason a person reads ("The file does not exist");
// FileName() is the path as the caller gave it.
template <class TBase> class TFileFailure : public TBase {
public:
  TFileFailure(const plat::String& Message, plat::String FileName)
      : TBase(Message), FFileName(std::move(FileName)) {}
  const plat::String& FileName() const noexcept { return FFileName; }

private:
  plat::String FFileName;
};

// The file could not be opened; the subclasses name the cases a caller may want to tell apart.
class EFileOpenFailure : public TFileFailure<plat::EFOpenError> {
public:
  using TFileFailure::TFileFailure;
};
// Blank, holding characters no path may hold, or of a form the system does not accept.
class EInvalidPath : public EFileOpenFailure {
public:
  using EFileOpenFailure::EFileOpenFailure;
};
class EPathTooLong : public EInvalidPath {
public:
  using EInvalidPath::EInvalidPath;
};
class EDirectoryNotFound : public EFileOpenFailure {
public:
  using EFileOpenFailure::EFileOpenFailure;
};
class EFileNotFound : public EFileOpenFailure {
public:
  using EFileOpenFailure::EFileOpenFailure;
};
class EAccessDenied : public EFileOpenFailure {
public:
  using EFileOpenFailure::EFileOpenFailure;
};
// Another program holds the file open for writing (Windows), so it may change under the reader.
class EFileInUse : public EFileOpenFailure {
public:
  using EFileOpenFailure::EFileOpenFailure;
};
// A folder, a device, a pipe or a socket: refused rather than read, as reading one may block forever.
class ENotRegularFile : public EFileOpenFailure {
public:
  using EFileOpenFailure::EFileOpenFailure;
};

// The file was opened but its bytes could not be read.
class EFileReadFailure : public TFileFailure<plat::EReadError> {
public:
  using TFileFailure::TFileFailure;
};
// The whole file was asked for and it does not fit in memory.
class EFileTooLarge : public EFileReadFailure {
public:
  using EFileReadFailure::EFileReadFailure;
};

// The leading block the detector reads in one go: every signature but the deep ones of ISO 9660 lies in it,
// and its first bytes decide whether an unmatched file is text.
inline constexpr std::size_t LeadingBlockSize = 512;

// What a caller knows of a path before it is opened. A folder's listing that named the entry a regular file
// spares the reader from asking the system again: its kind and size are then asked only when needed. The
// detector needs them for a file that fills its leading block, so only a file shorter than the block is
// read with one call less; one that turns out to be a folder, pipe or device when read is refused.
enum class TPathKind { Unchecked, ListedAsFile };

// What tells one state of a file from another without reading it: which file it is (its volume and its
// number there), its size and when it was last written. Two equal stamps are the same file, unchanged as far
// as the system tells.
struct TFileStamp {
  std::uint64_t Volume = 0;
  std::uint64_t File = 0;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0; // nanoseconds since 1970 (POSIX), or the 100-nanosecond ticks of a FILETIME
  bool Known = false;        // false: nothing was asked (an answer made from bytes in memory)
  bool operator==(const TFileStamp&) const = default;
};

// The stamp of an open file (a descriptor, or a HANDLE on Windows). Known is false when the system
// cannot tell it.
TFileStamp StampOfHandle(std::intptr_t Handle);

// Whom a reader lets at the file while it holds it open. Windows enforces it; other systems have no such
// modes and read the file whatever others do with it.
enum class TSharing {
  // Others may read, write and delete it, as ordinary readers let them: a file another program writes or
  // logs into is still read.
  Everyone,
  // Others may only read it: a file another program holds open for writing cannot be opened ("in use"),
  // and while it is read no one else may change it.
  ReadersOnly,
};

// A regular file opened for reading, letting others only read it. Raises one of the failures above when the
// path is empty or invalid, the file cannot be opened, or it is a folder, device, pipe or socket.
class TFileReader {
public:
  explicit TFileReader(const std::filesystem::path& FileName, TPathKind Kind = TPathKind::Unchecked,
                       TSharing Sharing = TSharing::Everyone);
  // The entry Name of an open folder (a descriptor, or a HANDLE on Windows, that outlives the open), opened
  // from the folder itself: the system looks up one name instead of every folder of the path again.
  // FileName is the entry's whole path, for messages and the system's limits.
  TFileReader(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
              const std::filesystem::path& FileName, TPathKind Kind);
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;
  ~TFileReader();

  // The size when the file was opened (for a listed file, when it was first asked; this also refuses one
  // that is no regular file).
  std::uint64_t Size();
  bool SizeKnown() const noexcept { return FSizeKnown; }
  // Reads Buffer.size() bytes from Offset, fewer only where the file ends; answers how many were read.
  // Raises EFileReadFailure (EFileInUse for a locked range).
  std::size_t ReadAt(std::uint64_t Offset, std::span<std::uint8_t> Buffer);
  // One read from Offset, as many bytes as the system gives at once (0 at the end). A regular file gives
  // fewer than asked only where it ends, so for one this answers what ReadAt does with one call less.
  std::size_t ReadSome(std::uint64_t Offset, std::span<std::uint8_t> Buffer);
  // The path as the caller gave it, for messages.
  plat::String ShownName() const;
  // The open file's stamp, asked now.
  TFileStamp Stamp() const { return StampOfHandle(FHandle); }

private:
  std::filesystem::path::string_type FFileName; // only its text: copying a path copies its parts too
  std::intptr_t FHandle = -1;                   // a descriptor, or a HANDLE on Windows
  std::uint64_t FSize = 0;
  bool FSizeKnown = false;

  // Asks the system what the open file is and how long; refuses anything but a regular file.
  void CheckKindAndSize();
};

#ifdef _WIN32
// The full path in the form that lifts the 260-character limit: \\?\C:\... or \\?\UNC\server\share\...
// Raises EInvalidPath, EPathTooLong or ENotRegularFile (a device name) when the path cannot be one.
plat::String LongPathOf(const plat::String& FileName);
#endif

// The first Block.size() bytes of an open file as its reads give them, whatever size a file of the system
// (/proc, /sys) reports; afterwards the size is known when the block was filled or the file gave nothing.
// Answers how many bytes were read: fewer than the block means the file ends there.
std::size_t ReadHeadBlock(TFileReader& File, std::span<std::uint8_t> Block);

// Reads the file's first Limit bytes (fewer when the file is shorter), or the whole file when Limit is -1.
// Opens the file as TFileReader does and reads no more than it returns. Raises one of the failures above.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& FileName, std::int64_t Limit);
// The same read into the caller's buffer, at most Buffer.size() bytes; answers how many were read.
std::size_t ReadLeadingBytes(const std::filesystem::path& FileName, std::span<std::uint8_t> Buffer);

// The same bytes as two-digit hex strings ("4D", "0A").
std::vector<plat::String> GetFileHexBytes(const plat::String& FileName, std::int64_t Limit);
std::vector<plat::String> GetFileHexBytes(const std::filesystem::path& FileName, std::int64_t Limit);
std::vector<plat::String> GetFileHexBytes(const wchar_t* FileName, std::int64_t Limit);

// The type of the file, from its content: the first type, in TFileType order, whose signature begins the
// file (at byte 4 for HEIC and MP4); Text when none does, whatever the bytes are (an empty file, text, or
// anything else). Never Unknown. Opens the file letting others only read it (TSharing::ReadersOnly) and
// reads its leading block alone, whatever the file's size; raises what TFileReader raises.
TFileType DetectFileType(const plat::String& FileName);
// Paths as the system keeps them: on Linux a path is bytes and need not be valid UTF-8.
TFileType DetectFileType(const std::filesystem::path& FileName);
TFileType DetectFileType(const wchar_t* FileName);
// The same for a path a folder's listing named a regular file (see TPathKind).
TFileType DetectFileType(const std::filesystem::path& FileName, TPathKind Kind);
TFileType DetectFileType(const std::filesystem::path& FileName, TPathKind Kind, TSharing Sharing);

// The same answer for a file's bytes already in memory (the whole file, or at least its first Count bytes).
TFileType DetectFileTypeOfBytes(const std::uint8_t* Bytes, std::size_t Count);

// The same answer for a file of Size bytes whose first bytes (Head, at least the leading block or the whole
// file) were read already.
using TReadAt = std::function<std::size_t(std::uint64_t Offset, std::span<std::uint8_t> Buffer)>;
TFileType DetectFileTypeOfHead(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt);

// What the leading bytes tell beyond DetectFileType's answer, for the catalogue to name the file precisely.
struct TDetection {
  TFileType FileType = TFileType::Text; // DetectFileType's answer, exactly
  // The family the catalogue looks in: FileType when the table named the file; where it did not, TAR or
  // ISO when their headers lie deeper in the file (tar's "ustar" at byte 257, ISO 9660's "CD001" at
  // 32769, 34817 or 36865; read only from a file that reaches them), else Text for text (a UTF-8, UTF-16
  // or UTF-32 byte-order mark, or valid UTF-8 holding no NUL and no control byte but tab, line feed,
  // carriage return, form feed and escape; a character cut by the block's end is allowed) and Unknown for
  // anything else.
  TFileType Family = TFileType::Text;
  // The signature that matched, table or deeper (Length 0 for none).
  std::uint64_t Offset = 0;
  std::size_t Length = 0;
  // Whether the leading bytes are text by the rule above: always weighed where nothing matched, and where
  // the table's signature is weak.
  bool Text = false;

  // A table's match of two or three bytes ("BM", "MZ", "ID3", MPEG frame sync) is as likely a coincidence.
  bool Weak() const noexcept { return Length != 0 && Length < 4; }
};
TDetection DetectHead(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt);
// The same for a whole file in memory.
TDetection DetectBytes(std::span<const std::uint8_t> Bytes);

// Whether the leading bytes of a file look like text, by the rule above; MoreFollows tells that the file
// goes on past Count, so a character cut at the end is no fault.
bool LooksLikeText(std::span<const std::uint8_t> Bytes, bool MoreFollows);

// Whether a file's extension (without the dot, any case) is one the type usually goes by: its short name,
// the other names of the same format ("jpg", "tif") and the formats built on it (a .docx is a Zip
// archive, a .doc a compound file like an installer's). Never for Unknown.
bool ExtensionNamesType(std::wstring_view Extension, TFileType FileType);

} // namespace vex
