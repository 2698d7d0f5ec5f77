#pragma once
// The colour sets through which every themed form and control gets its colours.
//
// Two shapes, each in a both-modes variant (filled by a design or by the theme) and a resolved variant
// (the colours of one mode, which a control draws with):
//   FXColorSets / FXCompleteColorSets     light and dark background and foreground (+ interior), accent
//     -> FXColorSet / FXCompleteColorSet
//   FXSingleColorStateSets                none, hover and press colours for each mode
//     -> FXSingleColorStateSet
// A set knows its owner (a form or control). A change through a notifying setter asks an owner that
// implements FXControl to UpdateTheme(true), except while the owner is being read from its design, so
// values streamed in by a load repaint nothing. Sets never refer to the theme manager: resolving a
// both-modes set for the mode in force is the holder's job.
//
// The published property names are the keys under which a design stores a control's colours
// ("CustomColors.LightBackGround"); Assign copies by those names.

#include "graphics/Lum.ColorFunctions.h"
#include "platform/Classes.h"

#include <cstdint>

namespace lum {

// The stock colours of the sets.
namespace DefaultColors {
inline constexpr TColor Accent = 13924352;               // 0, 120, 212
inline constexpr TColor LightForeground = 1776410;       // 26, 27, 27
inline constexpr TColor LightBackground = 15987699;      // 243 gray
inline constexpr TColor LightBackgroundFocus = 16514043; // 251 gray; also the light interior
inline constexpr TColor DarkForeground = 16777215;       // white
inline constexpr TColor DarkBackground = 2105376;        // 32 gray
inline constexpr TColor DarkBackgroundFocus = 2829099;   // 43 gray; also the dark interior
inline constexpr TColor LightNone = 9145227;             // 139 gray
inline constexpr TColor LightHover = 10461087;           // 159 gray
inline constexpr TColor LightPress = 7697781;            // 117 gray
inline constexpr TColor DarkNone = 10657693;             // 157, 159, 162
inline constexpr TColor DarkHover = 12039603;            // 179, 181, 183
inline constexpr TColor DarkPress = 9275783;             // 135, 137, 141
} // namespace DefaultColors

// The interaction state of a control.
enum class FXControlState : std::uint8_t { None = 0, Hover = 1, Press = 2 };

// The base of every set: its owner and its Enabled flag.
class FXPersistentColor : public plat::TPersistent {
public:
  explicit FXPersistentColor(plat::TPersistent* AOwner = nullptr) : Owner(AOwner) {}

  // Copies by published name, in the source's sorted name order, through this set's own write path (so
  // notifying setters notify once per property). Properties only one side publishes are skipped; Owner is
  // never copied. A source that is not a colour set raises plat::EConvertError.
  void Assign(const plat::TPersistent& Source) override;

  // Stores and notifies when Value differs; an equal value does nothing.
  void SetEnabled(bool Value);
  bool Enabled() const noexcept { return FEnable; }

  // Asks the owner to UpdateTheme(true): not without an owner, not when the owner does not implement
  // FXControl, not while the owner is being read from its design.
  void NotifyOwner();

  // The form or control the set belongs to; a reference, never freed by the set.
  plat::TPersistent* Owner = nullptr;

protected:
  bool FEnable = false;
};

// Light and dark background and foreground, and the accent.
class FXColorSets : public FXPersistentColor {
public:
  // A focus control (an edit, a list) stands out from its form: backgrounds of 251 and 43 gray instead of
  // 243 and 32.
  explicit FXColorSets(bool FocusControl = false);
  // The defaults go straight into the fields: the owner hears nothing of construction.
  FXColorSets(plat::TPersistent* AOwner, bool FocusControl = false);

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  // 0 Accent, 1 LightBackGround, 2 LightForeGround, 3 DarkBackGround, 4 DarkForeGround. Stores without
  // comparing and notifies the owner, also for an equal value; any other index stores nothing but still
  // notifies.
  void SetByIndex(int Index, TColor Value);

  TColor Accent() const noexcept { return FAccent; }
  TColor LightBackGround() const noexcept { return FLightBackGround; }
  TColor LightForeGround() const noexcept { return FLightForeground; }
  TColor DarkBackGround() const noexcept { return FDarkBackGround; }
  TColor DarkForeGround() const noexcept { return FDarkForeground; }
  void SetAccent(TColor Value) { SetByIndex(0, Value); }
  void SetLightBackGround(TColor Value) { SetByIndex(1, Value); }
  void SetLightForeGround(TColor Value) { SetByIndex(2, Value); }
  void SetDarkBackGround(TColor Value) { SetByIndex(3, Value); }
  void SetDarkForeGround(TColor Value) { SetByIndex(4, Value); }

protected:
  TColor FAccent = 0;
  TColor FLightBackGround = 0;
  TColor FLightForeground = 0;
  TColor FDarkBackGround = 0;
  TColor FDarkForeground = 0;

private:
  void SetDefaults(bool FocusControl) noexcept;
};

// FXColorSets with an interior background for each mode (the inside of a panel or a menu).
class FXCompleteColorSets : public FXColorSets {
public:
  FXCompleteColorSets();
  // The owner is recorded last, so it hears none of the constructor's stores.
  explicit FXCompleteColorSets(plat::TPersistent* AOwner);

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  TColor LightBackGroundInterior() const noexcept { return FLightBackGroundInterior; }
  TColor DarkBackGroundInterior() const noexcept { return FDarkBackGroundInterior; }
  // Store without comparing, then notify.
  void SetLightBackGroundInterior(TColor Value);
  void SetDarkBackGroundInterior(TColor Value);

protected:
  TColor FLightBackGroundInterior = 0;
  TColor FDarkBackGroundInterior = 0;
};

// The colours of one mode. Its setters store only: a resolved set is the holder's scratch, not a design.
class FXColorSet : public FXPersistentColor {
public:
  FXColorSet();
  explicit FXColorSet(plat::TPersistent* AOwner);
  FXColorSet(const FXColorSets& Colors, bool DarkColor);
  FXColorSet(plat::TPersistent* AOwner, const FXColorSets& Colors, bool DarkColor);

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  // The accent, and the dark or the light pair.
  void LoadFrom(const FXColorSets& Colors, bool DarkColor);
  // Kept for designs that call it; the resolved colours have nowhere to go back to.
  void UpdateSource() {}

  TColor Accent() const noexcept { return FAccent; }
  TColor BackGround() const noexcept { return FBackGround; }
  TColor ForeGround() const noexcept { return FForeground; }
  void SetAccent(TColor Value) noexcept { FAccent = Value; }
  void SetBackGround(TColor Value) noexcept { FBackGround = Value; }
  void SetForeGround(TColor Value) noexcept { FForeground = Value; }

protected:
  TColor FAccent = DefaultColors::Accent;
  TColor FBackGround = 0;
  TColor FForeground = 0;
};

class FXCompleteColorSet : public FXColorSet {
public:
  FXCompleteColorSet() = default;
  explicit FXCompleteColorSet(plat::TPersistent* AOwner) : FXColorSet(AOwner) {}
  FXCompleteColorSet(const FXCompleteColorSets& Colors, bool DarkColor);
  FXCompleteColorSet(plat::TPersistent* AOwner, const FXCompleteColorSets& Colors, bool DarkColor);

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  using FXColorSet::LoadFrom;
  // The FXColorSet load, then the interior of the mode.
  void LoadFrom(const FXCompleteColorSets& Colors, bool DarkColor);
  void UpdateSource() {}

  TColor BackGroundInterior() const noexcept { return FBackGroundInterior; }
  void SetBackGroundInterior(TColor Value) noexcept { FBackGroundInterior = Value; }

protected:
  TColor FBackGroundInterior = 0;
};

// None, hover and press colours for each mode.
class FXSingleColorStateSets : public FXPersistentColor {
public:
  // The accent and the stock state colours.
  FXSingleColorStateSets();
  // Records the owner only: every colour stays 0 until the design or the holder fills them.
  explicit FXSingleColorStateSets(plat::TPersistent* AOwner);

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  // 0 LightNone, 1 LightHover, 2 LightPress, 3 DarkNone, 4 DarkHover, 5 DarkPress: stores a differing
  // value; notifies the owner in every case, also when nothing changed and for any other index.
  void SetByIndex(int Index, TColor Value);
  // The colour of State in the given mode; 0 for a state outside None..Press.
  TColor GetColor(bool DarkTheme, FXControlState State) const noexcept;
  // The three colours of one mode at once, with a single notification.
  void SetLightColor(TColor None, TColor Hover, TColor Press);
  void SetDarkColor(TColor None, TColor Hover, TColor Press);

  TColor Accent() const noexcept { return FAccent; }
  void SetAccent(TColor Value) noexcept { FAccent = Value; }
  TColor LightNone() const { return FColors[0]; }
  TColor LightHover() const { return FColors[1]; }
  TColor LightPress() const { return FColors[2]; }
  TColor DarkNone() const { return FColors[3]; }
  TColor DarkHover() const { return FColors[4]; }
  TColor DarkPress() const { return FColors[5]; }

protected:
  TColor FAccent = 0;
  // LightNone, LightHover, LightPress, DarkNone, DarkHover, DarkPress.
  TColor FColors[6] = {};
};

// The none, hover and press colours of one mode.
class FXSingleColorStateSet : public FXPersistentColor {
public:
  FXSingleColorStateSet() = default;
  FXSingleColorStateSet(TColor ANone, TColor AHover, TColor APress);
  // The three colours of the mode; the accent stays 0.
  FXSingleColorStateSet(const FXSingleColorStateSets& Colors, bool DarkTheme);

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  void LoadColors(TColor ANone, TColor AHover, TColor APress) noexcept;
  // The three colours of the mode; Accent is left as it is.
  void LoadColors(const FXSingleColorStateSets& Colors, bool DarkTheme) noexcept;
  // 0 None, 1 Hover, 2 Press; any other index stores nothing.
  void SetStateColor(int Index, TColor Value) noexcept;
  // 0 for a state outside None..Press.
  TColor GetColor(FXControlState AState) const noexcept;
  // Accent and the three state colours.
  void CopyFrom(const FXSingleColorStateSet& FromSet) noexcept;

  TColor Accent() const noexcept { return FAccent; }
  TColor None() const noexcept { return FNone; }
  TColor Hover() const noexcept { return FHover; }
  TColor Press() const noexcept { return FPress; }
  void SetAccent(TColor Value) noexcept { FAccent = Value; }
  void SetNone(TColor Value) noexcept { FNone = Value; }
  void SetHover(TColor Value) noexcept { FHover = Value; }
  void SetPress(TColor Value) noexcept { FPress = Value; }

protected:
  TColor FAccent = 0;
  TColor FNone = 0;
  TColor FHover = 0;
  TColor FPress = 0;
};

} // namespace lum
