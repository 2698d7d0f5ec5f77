// File icons through the Windows shell.

#include "identify/Vex.Windows.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace vex {

std::unique_ptr<plat::TIcon> GetFileIcon(const plat::String& FileName, bool Large) {
  const UINT size = Large ? 0 : SHGFI_SMALLICON;
  SHFILEINFOW info{};
  DWORD_PTR answer =
      ::SHGetFileInfoW(FileName.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                       SHGFI_ICON | SHGFI_TYPENAME | SHGFI_ICONLOCATION | SHGFI_USEFILEATTRIBUTES | size);
  if (answer == 0) {
    // Some shells give nothing at all for a type without a registered type name, although they have an
    // icon for it; asking for the icon alone gets it.
    info = SHFILEINFOW{};
    answer = ::SHGetFileInfoW(FileName.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                              SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | size);
  }
  if (answer == 0 || info.hIcon == nullptr) return nullptr;
  auto icon = std::make_unique<plat::TIcon>();
  icon->SetHandle(info.hIcon);
  return icon;
}

void GetAssociatedIconPng(const plat::String& Path, plat::TPngImage& Png, std::uint16_t IconIndex) {
  // The shell may write the associated program's path into the buffer, so it holds at least MAX_PATH.
  std::vector<wchar_t> buffer(std::max<std::size_t>(Path.size() + 1, MAX_PATH + 1), L'\0');
  std::copy(Path.begin(), Path.end(), buffer.begin());
  WORD index = IconIndex;
  plat::TIcon icon;
  icon.SetHandle(::ExtractAssociatedIconW(::GetModuleHandleW(nullptr), buffer.data(), &index));
  if (icon.Handle() == nullptr || icon.Empty())
    throw EFileIconError(L"No icon could be found for \"" + Path + L"\".");
  icon.SetTransparent(true);
  try {
    plat::TPngImage converted;
    converted.Assign(icon);
    Png.Assign(converted);
  } catch (const plat::Exception& e) {
    throw EFileIconError(L"The icon of \"" + Path + L"\" could not be converted: " + e.Message());
  }
}

} // namespace vex
