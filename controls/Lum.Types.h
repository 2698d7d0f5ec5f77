#pragma once
// The enumerations the pack's controls share, and the event their paint hooks carry.
//
// FXControlState (none, hover, press) lives with the colour sets, which pick a colour by it, and
// TRoundedRect with the drawing helpers, which draw it; both come with this unit.

#include "graphics/Lum.RoundedRect.h"
#include "theme/Lum.Colors.h"

#include <cstdint>
#include <functional>

#include "platform/Types.h"

namespace lum {

// Navigation keys a control may keep for itself instead of letting them move the focus.
enum class FXFocusFlag : std::uint8_t {
  CatchTab = 0,
  CatchLeft = 1,
  CatchUp = 2,
  CatchRight = 3,
  CatchDown = 4
};
// A set of FXFocusFlag: bit n for ordinal n.
using FXFocusFlags = std::uint8_t;
constexpr FXFocusFlags FocusFlagBit(FXFocusFlag Flag) noexcept {
  return static_cast<FXFocusFlags>(1u << static_cast<unsigned>(Flag));
}
constexpr bool HasFocusFlag(FXFocusFlags Flags, FXFocusFlag Flag) noexcept {
  return (Flags & FocusFlagBit(Flag)) != 0;
}

// Where an icon comes from: a picture, a bitmap, an image list, or a glyph of the icon font.
enum class FXIconType : std::uint8_t { Image = 0, BitMap = 1, ImageList = 2, SegoeIcon = 3 };

// Which colour of its resolved set a panel fills with.
enum class FXBackgroundColor : std::uint8_t { Background = 0, Content = 1 };

// The four looks of the progress bar.
enum class FXProgressKind : std::uint8_t { Normal = 0, Intermediate = 1, Paused = 2, Error = 3 };

// The paint hooks of a control: they carry only the sender.
using FXControlOnPaint = std::function<void(plat::TObject* Sender)>;

} // namespace lum
