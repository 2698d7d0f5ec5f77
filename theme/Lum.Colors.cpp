/*
 * Implements the colour sets that a design or theme fills for both modes, and the resolved sets
 * that take one mode's colours from them. Each class publishes a property table, which Assign uses
 * to copy between sets by name. Writes to a both-modes set mostly end in NotifyOwner, which has
 * the owning control update itself; resolved sets store their colours silently. A holder therefore
 * changes the both-modes set first and then calls LoadFrom or LoadColors to refresh its resolved
 * copy.
 */
#include "theme/Lum.Colors.h"

#include "theme/FXControl.h"

namespace lum {

using plat::TProp;
using plat::TPropertyTable;

// ---- FXPersistentColor ---------------------------------------------------------------------------------

void FXPersistentColor::Assign(const plat::TPersistent& Source) {
  if (!dynamic_cast<const FXPersistentColor*>(&Source)) {
    plat::TPersistent::Assign(Source); // raises the platform's assignment error
    return;
  }
  // Sets of different shape share few names: from an FXColorSets to an FXColorSet only Accent is
  // copied. Picking the colours of a mode is the work of LoadFrom, not of Assign.
  plat::AssignPublished(*this, Source);
}

void FXPersistentColor::SetEnabled(bool Value) {
  if (Value == FEnable) return;
  // The flag is stored before the owner is told, so an owner that reads it during UpdateTheme sees
  // the new value.
  FEnable = Value;
  NotifyOwner();
}

void FXPersistentColor::NotifyOwner() {
  if (!Owner) return;
  // Owner is typed as a plain TPersistent, so whether it can be updated is found out at each call.
  FXControl* Control = plat::Supports<FXControl>(Owner);
  if (!Control) return;
  // Values streamed in while a design loads repaint nothing; the owner updates once when it is loaded.
  if (auto* Component = dynamic_cast<plat::TComponent*>(Owner))
    if (Component->ComponentState().Contains(plat::csReading)) return;
  // An owner that is not a component has no loading state and gets here directly. The call runs
  // inside the setter, so the owner may read the set before the setter returns.
  Control->UpdateTheme(true);
}

// ---- FXColorSets ---------------------------------------------------------------------------------------

FXColorSets::FXColorSets(bool FocusControl) {
  SetDefaults(FocusControl);
}

FXColorSets::FXColorSets(plat::TPersistent* AOwner, bool FocusControl) : FXPersistentColor(AOwner) {
  SetDefaults(FocusControl);
}

// Writes the fields directly because both constructors use it, and one of them has already
// recorded the owner. Enabled is not touched and stays false.
void FXColorSets::SetDefaults(bool FocusControl) noexcept {
  FAccent = DefaultColors::Accent;
  FLightForeground = DefaultColors::LightForeground;
  FDarkForeground = DefaultColors::DarkForeground;
  FLightBackGround = FocusControl ? DefaultColors::LightBackgroundFocus : DefaultColors::LightBackground;
  FDarkBackGround = FocusControl ? DefaultColors::DarkBackgroundFocus : DefaultColors::DarkBackground;
}

const TPropertyTable& FXColorSets::ClassProperties() {
  // Built on the first call and shared by all instances. Reads go straight to the fields and
  // colour writes through SetByIndex, so each index here must agree with its case there:
  // LightForeGround is 2 in both.
  static const TPropertyTable Table(
      nullptr,
      {
          TProp::Boolean(L"Enabled", &FXColorSets::FEnable, &FXColorSets::SetEnabled, false),
          TProp::Color(L"Accent", &FXColorSets::FAccent, TProp::Indexed(&FXColorSets::SetByIndex, 0)),
          TProp::Color(L"LightBackGround", &FXColorSets::FLightBackGround,
                       TProp::Indexed(&FXColorSets::SetByIndex, 1)),
          TProp::Color(L"LightForeGround", &FXColorSets::FLightForeground,
                       TProp::Indexed(&FXColorSets::SetByIndex, 2)),
          TProp::Color(L"DarkBackGround", &FXColorSets::FDarkBackGround,
                       TProp::Indexed(&FXColorSets::SetByIndex, 3)),
          TProp::Color(L"DarkForeGround", &FXColorSets::FDarkForeground,
                       TProp::Indexed(&FXColorSets::SetByIndex, 4)),
      });
  return Table;
}

const TPropertyTable* FXColorSets::PublishedProperties() const {
  // Being virtual, this gives Assign the table of the object's real class, even through a base
  // reference.
  return &ClassProperties();
}

void FXColorSets::SetByIndex(int Index, TColor Value) {
  switch (Index) {
  case 0:
    FAccent = Value;
    break;
  case 1:
    FLightBackGround = Value;
    break;
  case 2:
    FLightForeground = Value;
    break;
  case 3:
    FDarkBackGround = Value;
    break;
  case 4:
    FDarkForeground = Value;
    break;
  default:
    break;
  }
  // Each call notifies, so setting all five colours of an owned set one after another asks the
  // owner for five updates.
  NotifyOwner();
}

// ---- FXCompleteColorSets -------------------------------------------------------------------------------

FXCompleteColorSets::FXCompleteColorSets() : FXColorSets(false) {
  // These setters all notify, but Owner is still null here, so NotifyOwner returns at once. The
  // base has already stored five of the seven values; the two interiors are new.
  SetAccent(DefaultColors::Accent);
  SetLightForeGround(DefaultColors::LightForeground);
  SetLightBackGround(DefaultColors::LightBackground);
  SetLightBackGroundInterior(DefaultColors::LightBackgroundFocus);
  SetDarkForeGround(DefaultColors::DarkForeground);
  SetDarkBackGround(DefaultColors::DarkBackground);
  SetDarkBackGroundInterior(DefaultColors::DarkBackgroundFocus);
}

FXCompleteColorSets::FXCompleteColorSets(plat::TPersistent* AOwner) : FXCompleteColorSets() {
  // Handing AOwner to the base instead would let the seven setters above call UpdateTheme on an
  // owner that may still be under construction.
  Owner = AOwner;
}

const TPropertyTable& FXCompleteColorSets::ClassProperties() {
  // Chained to the parent's table, so the inherited names are published along with the two
  // interiors.
  static const TPropertyTable Table(
      &FXColorSets::ClassProperties(),
      {
          TProp::Color(L"LightBackGroundInterior", &FXCompleteColorSets::FLightBackGroundInterior,
                       &FXCompleteColorSets::SetLightBackGroundInterior),
          TProp::Color(L"DarkBackGroundInterior", &FXCompleteColorSets::FDarkBackGroundInterior,
                       &FXCompleteColorSets::SetDarkBackGroundInterior),
      });
  return Table;
}

const TPropertyTable* FXCompleteColorSets::PublishedProperties() const {
  return &ClassProperties();
}

void FXCompleteColorSets::SetLightBackGroundInterior(TColor Value) {
  // Stored outside SetByIndex, whose indices cover only the five colours of the base.
  FLightBackGroundInterior = Value;
  NotifyOwner();
}

void FXCompleteColorSets::SetDarkBackGroundInterior(TColor Value) {
  FDarkBackGroundInterior = Value;
  NotifyOwner();
}

// ---- FXColorSet ----------------------------------------------------------------------------------------

FXColorSet::FXColorSet() = default;

// Accent starts at the stock value from its field initialiser; both other colours are 0, which is
// black, until LoadFrom or a setter fills them.
FXColorSet::FXColorSet(plat::TPersistent* AOwner) : FXPersistentColor(AOwner) {}

FXColorSet::FXColorSet(const FXColorSets& Colors, bool DarkColor) {
  LoadFrom(Colors, DarkColor);
}

FXColorSet::FXColorSet(plat::TPersistent* AOwner, const FXColorSets& Colors, bool DarkColor)
    : FXColorSet(Colors, DarkColor) {
  // A constructor that delegates cannot also initialise the base, so the owner is assigned
  // afterwards.
  Owner = AOwner;
}

const TPropertyTable& FXColorSet::ClassProperties() {
  // Both the read and the write side name the field itself, so Assign into this set notifies
  // nobody. Enabled is not listed, so Assign does not copy it here.
  static const TPropertyTable Table(
      nullptr, {
                   TProp::Color(L"Accent", &FXColorSet::FAccent, &FXColorSet::FAccent),
                   TProp::Color(L"BackGround", &FXColorSet::FBackGround, &FXColorSet::FBackGround),
                   TProp::Color(L"ForeGround", &FXColorSet::FForeground, &FXColorSet::FForeground),
               });
  return Table;
}

const TPropertyTable* FXColorSet::PublishedProperties() const {
  return &ClassProperties();
}

// With the stock colours, dark gives background 2105376 and foreground 16777215; light gives
// 15987699 and 1776410. The values are copied, so a later change in Colors shows only after
// another load. Enabled and Owner stay as they were.
void FXColorSet::LoadFrom(const FXColorSets& Colors, bool DarkColor) {
  FAccent = Colors.Accent();
  FBackGround = DarkColor ? Colors.DarkBackGround() : Colors.LightBackGround();
  FForeground = DarkColor ? Colors.DarkForeGround() : Colors.LightForeGround();
}

// ---- FXCompleteColorSet --------------------------------------------------------------------------------

FXCompleteColorSet::FXCompleteColorSet(const FXCompleteColorSets& Colors, bool DarkColor) {
  LoadFrom(Colors, DarkColor);
}

FXCompleteColorSet::FXCompleteColorSet(plat::TPersistent* AOwner, const FXCompleteColorSets& Colors,
                                       bool DarkColor)
    : FXCompleteColorSet(Colors, DarkColor) {
  // Assigned in the body for the same reason as in FXColorSet: the delegated constructor has
  // already built the base.
  Owner = AOwner;
}

const TPropertyTable& FXCompleteColorSet::ClassProperties() {
  static const TPropertyTable Table(
      &FXColorSet::ClassProperties(),
      {
          TProp::Color(L"BackGroundInterior", &FXCompleteColorSet::FBackGroundInterior,
                       &FXCompleteColorSet::FBackGroundInterior),
      });
  return Table;
}

const TPropertyTable* FXCompleteColorSet::PublishedProperties() const {
  return &ClassProperties();
}

void FXCompleteColorSet::LoadFrom(const FXCompleteColorSets& Colors, bool DarkColor) {
  // Neither LoadFrom is virtual. A call with a plain FXColorSets, or through an FXColorSet
  // reference, runs only the base version and leaves BackGroundInterior at its previous value.
  FXColorSet::LoadFrom(Colors, DarkColor);
  FBackGroundInterior = DarkColor ? Colors.DarkBackGroundInterior() : Colors.LightBackGroundInterior();
}

// ---- FXSingleColorStateSets ----------------------------------------------------------------------------

FXSingleColorStateSets::FXSingleColorStateSets()
    : FAccent(DefaultColors::Accent), FColors{DefaultColors::LightNone,  DefaultColors::LightHover,
                                              DefaultColors::LightPress, DefaultColors::DarkNone,
                                              DefaultColors::DarkHover,  DefaultColors::DarkPress} {}

FXSingleColorStateSets::FXSingleColorStateSets(plat::TPersistent* AOwner) : FXPersistentColor(AOwner) {}

const TPropertyTable& FXSingleColorStateSets::ClassProperties() {
  using S = FXSingleColorStateSets;
  // The state colours are read through getters because a member pointer cannot name one element of
  // an array. Their writes notify through SetByIndex, whereas Accent is written straight to its
  // field and does not.
  static const TPropertyTable Table(
      nullptr, {
                   TProp::Boolean(L"Enabled", &S::FEnable, &S::SetEnabled, false),
                   TProp::Color(L"Accent", &S::FAccent, &S::FAccent),
                   TProp::Color(L"LightNone", &S::LightNone, TProp::Indexed(&S::SetByIndex, 0)),
                   TProp::Color(L"LightHover", &S::LightHover, TProp::Indexed(&S::SetByIndex, 1)),
                   TProp::Color(L"LightPress", &S::LightPress, TProp::Indexed(&S::SetByIndex, 2)),
                   TProp::Color(L"DarkNone", &S::DarkNone, TProp::Indexed(&S::SetByIndex, 3)),
                   TProp::Color(L"DarkHover", &S::DarkHover, TProp::Indexed(&S::SetByIndex, 4)),
                   TProp::Color(L"DarkPress", &S::DarkPress, TProp::Indexed(&S::SetByIndex, 5)),
               });
  return Table;
}

const TPropertyTable* FXSingleColorStateSets::PublishedProperties() const {
  return &ClassProperties();
}

void FXSingleColorStateSets::SetByIndex(int Index, TColor Value) {
  // The range is tested first, so FColors is never indexed with, say, -1 or 6. The comparison only
  // saves the store and does not hold back the notification.
  if (Index >= 0 && Index < 6 && FColors[Index] != Value) FColors[Index] = Value;
  NotifyOwner();
}

TColor FXSingleColorStateSets::GetColor(bool DarkTheme, FXControlState State) const noexcept {
  // The dark colours follow the three light ones: Hover is 1 in light mode and 1 + 3 = 4,
  // DarkHover, in dark mode.
  const int Position = static_cast<int>(State) + (DarkTheme ? 3 : 0);
  const int Ord = static_cast<int>(State);
  // The state needs its own test: a value of 3 cast to the enum would give position 3 in light
  // mode and return DarkNone. The 0 returned here is also black, so a caller cannot tell it from a
  // stored colour.
  if (Ord < 0 || Ord > 2 || Position < 0 || Position > 5) return 0;
  return FColors[Position];
}

void FXSingleColorStateSets::SetLightColor(TColor None, TColor Hover, TColor Press) {
  // Stored directly, since three SetByIndex calls would make the owner update three times and show
  // half-changed sets in between.
  FColors[0] = None;
  FColors[1] = Hover;
  FColors[2] = Press;
  NotifyOwner();
}

void FXSingleColorStateSets::SetDarkColor(TColor None, TColor Hover, TColor Press) {
  // Elements 3 to 5 are the dark half, matching the offset of 3 in GetColor.
  FColors[3] = None;
  FColors[4] = Hover;
  FColors[5] = Press;
  NotifyOwner();
}

// ---- FXSingleColorStateSet -----------------------------------------------------------------------------

FXSingleColorStateSet::FXSingleColorStateSet(TColor ANone, TColor AHover, TColor APress) {
  LoadColors(ANone, AHover, APress);
}

FXSingleColorStateSet::FXSingleColorStateSet(const FXSingleColorStateSets& Colors, bool DarkTheme) {
  LoadColors(Colors, DarkTheme);
}

const TPropertyTable& FXSingleColorStateSet::ClassProperties() {
  using S = FXSingleColorStateSet;
  // Only Enabled can notify here, and only when it changes; the colours are written straight to
  // their fields.
  static const TPropertyTable Table(nullptr,
                                    {
                                        TProp::Boolean(L"Enabled", &S::FEnable, &S::SetEnabled, false),
                                        TProp::Color(L"Accent", &S::FAccent, &S::FAccent),
                                        TProp::Color(L"None", &S::FNone, &S::FNone),
                                        TProp::Color(L"Hover", &S::FHover, &S::FHover),
                                        TProp::Color(L"Press", &S::FPress, &S::FPress),
                                    });
  return Table;
}

const TPropertyTable* FXSingleColorStateSet::PublishedProperties() const {
  return &ClassProperties();
}

void FXSingleColorStateSet::LoadColors(TColor ANone, TColor AHover, TColor APress) noexcept {
  // No notification follows, even when the set has an owner, so the holder repaints by itself.
  FNone = ANone;
  FHover = AHover;
  FPress = APress;
}

void FXSingleColorStateSet::LoadColors(const FXSingleColorStateSets& Colors, bool DarkTheme) noexcept {
  // Goes through GetColor so that the layout of the array stays known to the source class alone.
  // The stock dark colours give 10657693, 12039603 and 9275783.
  FNone = Colors.GetColor(DarkTheme, FXControlState::None);
  FHover = Colors.GetColor(DarkTheme, FXControlState::Hover);
  FPress = Colors.GetColor(DarkTheme, FXControlState::Press);
}

void FXSingleColorStateSet::SetStateColor(int Index, TColor Value) noexcept {
  // The indices equal the FXControlState values, so a state cast to int selects its own colour.
  switch (Index) {
  case 0:
    FNone = Value;
    break;
  case 1:
    FHover = Value;
    break;
  case 2:
    FPress = Value;
    break;
  default:
    break;
  }
}

TColor FXSingleColorStateSet::GetColor(FXControlState AState) const noexcept {
  switch (AState) {
  case FXControlState::None:
    return FNone;
  case FXControlState::Hover:
    return FHover;
  case FXControlState::Press:
    return FPress;
  }
  // Reached when a number outside the enumerators, such as 3, was cast to FXControlState; its
  // fixed underlying type makes that a legal value.
  return 0;
}

void FXSingleColorStateSet::CopyFrom(const FXSingleColorStateSet& FromSet) noexcept {
  // Owner and Enabled stay as they are and nothing is notified. Assign differs here: it also
  // copies Enabled, through SetEnabled, which can make the owner update.
  FAccent = FromSet.FAccent;
  FNone = FromSet.FNone;
  FHover = FromSet.FHover;
  FPress = FromSet.FPress;
}

} // namespace lum
