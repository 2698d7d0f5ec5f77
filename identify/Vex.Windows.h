#pragma once
// The pictures of a file: the shell's icon for its type, and an executable's own icon as a PNG image.

#include "platform/SysUtils.h"
#include "platform/win32/Imaging.h"

#include <cstdint>
#include <memory>

namespace vex {

// An icon could not be taken from a file, or could not be turned into a picture.
class EFileIconError : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// The shell's icon for a file name or a bare extension with its dot (".png", "." for a file of no known
// type). The name is judged by its text alone: the file need not exist and is never opened. Large asks for
// the shell's large icon, otherwise its small one. Answers nullptr when the shell has no icon to give.
std::unique_ptr<plat::TIcon> GetFileIcon(const plat::String& FileName, bool Large);

// The icon at IconIndex of the file at Path (an executable's own icon) or, for a file that holds none, the
// icon of the program associated with it, written into Png with its transparency: the icon's own alpha
// when it has 32-bit colour, otherwise its mask. Raises EFileIconError when no icon can be had; Png is
// left as it was then.
void GetAssociatedIconPng(const plat::String& Path, plat::TPngImage& Png, std::uint16_t IconIndex);

} // namespace vex
