#pragma once
// Giving a file the name its content calls for, safely: a rename never replaces another file (the system
// refuses it in the same step, so no file can appear between a check and the rename), never touches a
// file whose content changed since it was identified, and renames a link itself, never what it leads to.
// The decision (which name, and whether one is needed) is portable; the rename itself is
// Vex.Rename_posix.cpp / Vex.Rename_win.cpp.

#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Verdict.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vex {

// Why a rename did not happen.
enum class TRenameFailure {
  TargetExists, // a file (or folder, or link) already has the new name
  Changed,      // the file is no longer what it was identified as
  Vanished,     // the file is gone
  AccessDenied, // the folder (or the system) does not allow it
  InUse,        // another program holds the file
  TooLong,      // the new name or path is longer than the system allows
  Unsupported,  // the file system cannot rename without the risk of replacing a file
  Other,
};

// A refused or failed rename. Message() is one sentence a person reads ("photo.jpg already exists");
// nothing was changed.
class ERenameError : public plat::Exception {
public:
  ERenameError(TRenameFailure Kind, const plat::String& Message) : plat::Exception(Message), FKind(Kind) {}
  TRenameFailure Kind() const noexcept { return FKind; }

private:
  TRenameFailure FKind;
};

// Gives the file (or link) From the path To, in the same folder, in one step of the system that fails when
// anything exists at To. Raises ERenameError; on failure both names are as they were.
void RenameNoReplace(const std::filesystem::path& From, const std::filesystem::path& To);

// The same for the entry Name of an open folder (a descriptor, or a HANDLE on Windows), given NewName in
// that folder: the system looks up nothing but the two names in it, so a folder above that was swapped for
// a link meanwhile leads nowhere else. From and To are the whole paths, for messages and the system's
// limits.
void RenameNoReplaceAt(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                       const std::filesystem::path::string_type& NewName, const std::filesystem::path& From,
                       const std::filesystem::path& To);

// Refuses the rename when From is no longer the file that was read: another file (a file put in its place,
// even of the same content), another size, another time written (Expected.Stamp); then RenameNoReplace.
// An identity without a stamp (made from bytes) is checked by identifying From again: the same format
// passes. Raises ERenameError.
void RenameIdentified(const std::filesystem::path& From, const std::filesystem::path& To,
                      const TIdentity& Expected);
// The same for the entry Name of an open folder, as RenameNoReplaceAt; the check asks the system about
// that entry of that folder, never about a path.
void RenameIdentifiedAt(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                        const std::filesystem::path::string_type& NewName, const std::filesystem::path& From,
                        const std::filesystem::path& To, const TIdentity& Expected);

// A path's file name as messages show it.
plat::String ShownFileName(const std::filesystem::path& Path);

// The format as a verdict names it: its short name in capitals ("JPEG", "ZIP").
plat::String ContentName(const TFormat& Format);

namespace detail {
// Refuses a new name longer than a name may be (255 characters on Windows, 255 bytes elsewhere), before
// the system would say something vaguer, and on Windows a device name the system reserves ("CON.gif",
// "com1.png"): opened through its folder such a name can be made, and no program could open it by its path
// afterwards.
void CheckNewName(const std::filesystem::path& To);
// Refuses, as the rename would, when the folder that holds From does not let its names change (POSIX: no
// write and search permission, a read-only file system). Windows has no such refusal of the folder alone.
void CheckFolderAllowsRename(const std::filesystem::path& From);
// The stamp of the entry Name of an open folder, a link's being the stamp of what it leads to (what a reader
// of it read); raises the ERenameError that the system's refusal means.
TFileStamp StampAt(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                   const std::filesystem::path& From);
// Opens the folder that holds Path, as a person named it (links on the way followed), for the *At calls.
// Answers the handle (the caller closes it with CloseFolder).
std::intptr_t OpenParentFolder(const std::filesystem::path& Path);
void CloseFolder(std::intptr_t Folder) noexcept;
// Raises the ERenameError that a system error code (errno, or a Win32 code) means for this rename.
[[noreturn]] void RaiseRenameFailure(std::uint32_t Error, const std::filesystem::path& From,
                                     const std::filesystem::path& To);
} // namespace detail

#ifndef _WIN32
// The rename of file systems without an exclusive rename: a second name made for the file (which fails when
// the name exists) and the first one removed. Used by RenameNoReplace when the system has no
// RENAME_NOREPLACE there; callable directly so that it can be tested on any file system.
void RenameByLink(const std::filesystem::path& From, const std::filesystem::path& To);
#endif

} // namespace vex
