/*
 * Checks the light and dark colour sets against an owner that counts its UpdateTheme calls and
 * against a plain component that has none. The tests move from constructor defaults through the
 * notifying setters to turning a two-mode set into a single-mode one, then to Assign and the
 * published names it relies on. Several sets in a test can share one owner, so the expected
 * Updates values are running totals: adding or moving a setter call shifts the counts after it.
 */
#include "theme/Lum.Colors.h"

#include "theme/FXControl.h"

#include <gtest/gtest.h>

namespace lum {
namespace {

// A themed component that counts the updates its sets ask for.
class CountingOwner : public plat::TComponent, public FXControl {
public:
  // Declare an owner before the sets that point at it: locals are destroyed in reverse order, so
  // it then outlives them.
  CountingOwner() : plat::TComponent(nullptr) {}
  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override {
    ++Updates;
    // Holds the argument of the latest call only. False is also the start value, so read it
    // together with Updates.
    LastChildren = UpdateChildren;
  }
  TColor Background() override { return 0; }
  int Updates = 0;
  bool LastChildren = false;
};

// A component that is not themed.
class PlainOwner : public plat::TComponent {
public:
  PlainOwner() : plat::TComponent(nullptr) {}
};

TEST(ColorSets, BothModesDefaults) {
  struct Case {
    bool Focus;
    TColor LightBg, DarkBg;
  } Cases[] = {{true, 16514043, 2829099}, {false, 15987699, 2105376}};
  // The flag changes just the two backgrounds; accent and foregrounds are the same in both rows.
  for (const auto& C : Cases) {
    FXColorSets Sets(C.Focus);
    EXPECT_EQ(Sets.LightBackGround(), C.LightBg);
    EXPECT_EQ(Sets.DarkBackGround(), C.DarkBg);
    EXPECT_EQ(Sets.Accent(), 13924352u);
    EXPECT_EQ(Sets.LightForeGround(), 1776410u);
    EXPECT_EQ(Sets.DarkForeGround(), 16777215u);
    EXPECT_FALSE(Sets.Enabled());
    EXPECT_EQ(Sets.Owner, nullptr);
  }
  // The complete set joins both rows above: its background is that of the false row, its interior
  // that of the true row.
  FXCompleteColorSets Complete;
  EXPECT_EQ(Complete.LightBackGround(), 15987699u);
  EXPECT_EQ(Complete.LightBackGroundInterior(), 16514043u);
  EXPECT_EQ(Complete.DarkBackGroundInterior(), 2829099u);

  FXSingleColorStateSets States;
  // Light none, hover, press, then the same three for dark. Got must keep this order, as the two
  // arrays are compared by index.
  const TColor Expected[] = {9145227, 10461087, 7697781, 10657693, 12039603, 9275783};
  const TColor Got[] = {States.LightNone(), States.LightHover(), States.LightPress(),
                        States.DarkNone(),  States.DarkHover(),  States.DarkPress()};
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(Got[I], Expected[I]) << I;
  EXPECT_EQ(States.Accent(), 13924352u);
}

// A constructor that stored its defaults through the notifying setters would leave Updates above 0
// here.
TEST(ColorSets, ConstructorsNeverNotifyTheOwner) {
  CountingOwner Owner;
  FXColorSets Sets(&Owner, true);
  FXCompleteColorSets Complete(&Owner);
  FXSingleColorStateSets States(&Owner);
  EXPECT_EQ(Owner.Updates, 0);
  EXPECT_EQ(Sets.Owner, &Owner);
  EXPECT_EQ(Sets.LightBackGround(), 16514043u);
  EXPECT_EQ(Complete.DarkBackGroundInterior(), 2829099u);
  // An owned state set starts empty: the design or the holder fills it.
  EXPECT_EQ(States.Accent(), 0u);
  EXPECT_EQ(States.DarkHover(), 0u);
}

// Colour setters notify even when nothing changes, while SetEnabled notifies only on a change. The
// count therefore runs 1, 2, 3, stays at 3, then reaches 4.
TEST(ColorSets, NotifyingSettersReachTheOwner) {
  CountingOwner Owner;
  FXCompleteColorSets Sets(&Owner);
  Sets.SetLightBackGround(Sets.LightBackGround()); // equal value: still notifies
  EXPECT_EQ(Owner.Updates, 1);
  EXPECT_TRUE(Owner.LastChildren);
  Sets.SetByIndex(7, 123); // unknown index: nothing stored, still notifies
  EXPECT_EQ(Owner.Updates, 2);
  Sets.SetDarkBackGroundInterior(5);
  EXPECT_EQ(Sets.DarkBackGroundInterior(), 5u);
  EXPECT_EQ(Owner.Updates, 3);
  Sets.SetEnabled(false); // equal value: nothing
  EXPECT_EQ(Owner.Updates, 3);
  Sets.SetEnabled(true);
  EXPECT_EQ(Owner.Updates, 4);

  // Shares Owner with Sets, so the count goes on from 4. The first two calls store nothing new and
  // still bring it to 6.
  FXSingleColorStateSets States(&Owner);
  States.SetByIndex(0, 0); // equal value: stores nothing, notifies
  States.SetByIndex(-1, 99);
  EXPECT_EQ(Owner.Updates, 6);
  States.SetByIndex(4, 77);
  EXPECT_EQ(States.DarkHover(), 77u);
  EXPECT_EQ(Owner.Updates, 7);
  // Three colours stored with a single notification: 7 becomes 8, not 10.
  States.SetLightColor(1, 2, 3);
  EXPECT_EQ(Owner.Updates, 8);
  EXPECT_EQ(States.GetColor(false, FXControlState::Press), 3u);
  States.SetDarkColor(4, 5, 6);
  EXPECT_EQ(States.GetColor(true, FXControlState::None), 4u);

  // Resolved sets store silently.
  FXCompleteColorSet Resolved(&Owner);
  // SetDarkColor raised the count to 9, so a 9 after these two setters shows that neither
  // notified.
  Resolved.SetBackGround(1);
  Resolved.SetBackGroundInterior(2);
  EXPECT_EQ(Owner.Updates, 9);
}

TEST(ColorSets, OwnersThatMustNotHearOfChanges) {
  PlainOwner Plain;
  FXColorSets OfPlain(&Plain);
  OfPlain.SetAccent(1); // not themed: silent, but stored
  EXPECT_EQ(OfPlain.Accent(), 1u);

  CountingOwner Loading;
  FXColorSets Sets(&Loading);
  {
    // While the scope is open the owner counts as loading: both setters store their value, but
    // UpdateTheme is not called.
    plat::TLoadScope Scope(Loading);
    Sets.SetAccent(2);
    Sets.SetEnabled(true);
    Scope.Finish();
  }
  // Changes made during loading are dropped as notifications, not queued: finishing the load does
  // not deliver them.
  EXPECT_EQ(Loading.Updates, 0);
  EXPECT_EQ(Sets.Accent(), 2u);
  Sets.SetAccent(3); // loaded: heard again
  EXPECT_EQ(Loading.Updates, 1);
}

TEST(ColorSets, StateColoursByModeAndState) {
  FXSingleColorStateSets States;
  EXPECT_EQ(States.GetColor(true, FXControlState::Hover), 12039603u);
  EXPECT_EQ(States.GetColor(false, FXControlState::Press), 7697781u);
  EXPECT_EQ(States.GetColor(false, FXControlState::None), 9145227u);
  // A state outside the enum gives 0 in either mode. If the lookup were an index into the six
  // colours, light with state 3 would land on the fourth, DarkNone (10657693).
  EXPECT_EQ(States.GetColor(true, static_cast<FXControlState>(3)), 0u);
  EXPECT_EQ(States.GetColor(false, static_cast<FXControlState>(3)), 0u); // not DarkNone
  EXPECT_EQ(States.GetColor(false, static_cast<FXControlState>(255)), 0u);

  // Resolving takes the three colours of one mode but not the accent: States has 13924352, Dark
  // keeps 0.
  FXSingleColorStateSet Dark(States, true);
  EXPECT_EQ(Dark.None(), 10657693u);
  EXPECT_EQ(Dark.Hover(), 12039603u);
  EXPECT_EQ(Dark.Press(), 9275783u);
  EXPECT_EQ(Dark.Accent(), 0u);
  EXPECT_EQ(Dark.GetColor(FXControlState::Press), 9275783u);
  EXPECT_EQ(Dark.GetColor(static_cast<FXControlState>(9)), 0u);

  FXSingleColorStateSet Copy(1, 2, 3);
  // Index 1 is hover, so 2 becomes 20. Index 3 lies past press, the last state.
  Copy.SetStateColor(1, 20);
  Copy.SetStateColor(3, 30); // nothing
  EXPECT_EQ(Copy.Hover(), 20u);
  Dark.SetAccent(42);
  // Unlike resolving from a two-mode set, CopyFrom brings the accent along, hence 42.
  Copy.CopyFrom(Dark);
  EXPECT_EQ(Copy.Accent(), 42u);
  EXPECT_EQ(Copy.None(), 10657693u);
  EXPECT_EQ(Copy.Press(), 9275783u);
}

TEST(ColorSets, ResolvingForOneMode) {
  FXCompleteColorSets Source;
  FXCompleteColorSet Dark(Source, true);
  EXPECT_EQ(Dark.BackGround(), 2105376u);
  EXPECT_EQ(Dark.ForeGround(), 16777215u);
  EXPECT_EQ(Dark.BackGroundInterior(), 2829099u);
  EXPECT_EQ(Dark.Accent(), 13924352u);

  Source.SetAccent(5);
  // Reloading the same object for the other mode must replace every colour; the background goes
  // from 2105376 to 15987699 and the accent follows the source to 5.
  Dark.LoadFrom(Source, false);
  EXPECT_EQ(Dark.BackGround(), 15987699u);
  EXPECT_EQ(Dark.ForeGround(), 1776410u);
  EXPECT_EQ(Dark.BackGroundInterior(), 16514043u);
  EXPECT_EQ(Dark.Accent(), 5u);

  FXColorSet Plain;
  EXPECT_EQ(Plain.Accent(), 13924352u);
  EXPECT_EQ(Plain.BackGround(), 0u);
  CountingOwner Owner;
  // The source set is a temporary that is gone after this statement, so the colours must have been
  // copied out of it.
  FXColorSet Owned(&Owner, FXColorSets(true), false);
  EXPECT_EQ(Owned.Owner, &Owner);
  EXPECT_EQ(Owned.BackGround(), 16514043u);
  EXPECT_EQ(Owner.Updates, 0);
}

TEST(ColorSets, AssignCopiesCommonNamesThroughTheWritePath) {
  CountingOwner Owner;
  FXColorSets Target(&Owner);
  FXCompleteColorSets Source;
  // Source has no owner, so its setters add nothing to the count checked below.
  Source.SetLightBackGround(1);
  Source.SetDarkForeGround(2);
  Source.SetEnabled(true);
  Target.Assign(Source);
  EXPECT_EQ(Target.LightBackGround(), 1u);
  EXPECT_EQ(Target.DarkForeGround(), 2u);
  EXPECT_TRUE(Target.Enabled());
  // Five indexed colours notify each, Enabled once (it changed); the interiors are not Target's.
  EXPECT_EQ(Owner.Updates, 6);
  // Assign moves values only: Source has no owner, and Target keeps its own.
  EXPECT_EQ(Target.Owner, &Owner);

  // Across shapes only the common names travel: here Accent alone (FXColorSet publishes no Enabled).
  FXColorSet Resolved;
  Resolved.SetAccent(9);
  Resolved.SetBackGround(8);
  FXCompleteColorSets Both;
  Both.Assign(Resolved);
  EXPECT_EQ(Both.Accent(), 9u);
  // Resolved's background of 8 finds no property of that name in Both, so the default stays.
  EXPECT_EQ(Both.LightBackGround(), 15987699u);
  EXPECT_FALSE(Both.Enabled());

  FXCompleteColorSet Into;
  Into.Assign(Source);
  EXPECT_EQ(Into.Accent(), Source.Accent());
  // Source publishes its backgrounds under Light and Dark names. Assign does not choose a mode for
  // them, as LoadFrom does, so BackGround stays 0.
  EXPECT_EQ(Into.BackGround(), 0u);
}

TEST(ColorSets, AssignOrderIsByName) {
  // A recording owner sees the property values arrive in sorted name order.
  struct Recorder : CountingOwner {
    FXColorSets* Sets = nullptr;
    std::vector<TColor> Accents, DarkBgs;
    void UpdateTheme(bool C) override {
      CountingOwner::UpdateTheme(C);
      Accents.push_back(Sets->Accent());
      DarkBgs.push_back(Sets->DarkBackGround());
    }
  } Owner;
  FXColorSets Target(&Owner);
  // Can wait until Target exists because constructing it does not notify; it must be set before
  // Assign, since UpdateTheme reads through the pointer.
  Owner.Sets = &Target;
  FXColorSets Source;
  Source.SetAccent(100);
  Source.SetDarkBackGround(200);
  Target.Assign(Source);
  // Accent, DarkBackGround, DarkForeGround, (Enabled unchanged), LightBackGround, LightForeGround.
  ASSERT_EQ(Owner.Updates, 5);
  // Each entry is a snapshot taken inside one notification. At the first, the accent is already
  // 100 and the dark background still the default; the second shows 200.
  EXPECT_EQ(Owner.Accents[0], 100u);
  EXPECT_EQ(Owner.DarkBgs[0], 2105376u);
  EXPECT_EQ(Owner.DarkBgs[1], 200u);
}

// Sharing only the TPersistent base is not enough to assign: the call raises and the target keeps
// its colours.
TEST(ColorSets, AssignFromAForeignClassRaises) {
  class Foreign : public plat::TPersistent {};
  Foreign F;
  FXColorSets Sets;
  EXPECT_THROW(Sets.Assign(F), plat::EConvertError);
  EXPECT_EQ(Sets.Accent(), 13924352u);
}

TEST(ColorSets, PublishedNamesAreTheDesignKeys) {
  FXCompleteColorSets Sets;
  std::vector<plat::String> Names;
  for (const auto* P : plat::PublishedList(Sets))
    Names.push_back(P->Name);
  const std::vector<plat::String> Expected = {
      L"Enabled",        L"Accent",         L"LightBackGround",         L"LightForeGround",
      L"DarkBackGround", L"DarkForeGround", L"LightBackGroundInterior", L"DarkBackGroundInterior"};
  // Compares order as well as spelling. The list has its own order, with Enabled first, and is not
  // the sorted one Assign follows.
  EXPECT_EQ(Names, Expected);
  plat::SetPublished(Sets, L"LightBackGroundInterior", TColor(7));
  EXPECT_EQ(Sets.LightBackGroundInterior(), 7u);
  // FXColorSet has no Enabled to find, which is why assigning from one leaves the target's flag
  // alone.
  EXPECT_EQ(plat::FindPublished(FXColorSet(), L"Enabled"), nullptr);
  EXPECT_NE(plat::FindPublished(FXSingleColorStateSet(), L"Enabled"), nullptr);
}

} // namespace
} // namespace lum
