/*
 * Checks how padding margins notify, scale and copy, and how persistent objects of the Vex pack
 * copy between different classes. ThemedOwner records each UpdateTheme call, so a test can count
 * the requests and compare their order with OnChange. VexA and VexB share the property
 * AnimationSpeed but not Enable, which shows what a copy does with a name the other side lacks.
 */
#include "controls/Lum.Classes.h"
#include "controls/Vex.Components.h"

#include "theme/FXControl.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lum;

namespace {

// A themed owner that counts the updates its padding asks for.
struct ThemedOwner : plat::TComponent, FXControl {
  ThemedOwner() : plat::TComponent(nullptr) {}
  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override { Updates.push_back(UpdateChildren); }
  TColor Background() override { return 0; }
  std::vector<bool> Updates;
};

// Two classes of the Vex pack with one property in common.
struct VexA : vex::TMPersistent {
  using vex::TMPersistent::TMPersistent;
  int Speed = 100;
  bool Enable = false;
  void SetSpeed(int V) { Speed = V; }
  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties() {
    // Speed is written through a method here and straight to the field in VexB, so copying both
    // ways covers both kinds of property.
    static const plat::TPropertyTable T(
        &vex::TMPersistent::ClassProperties(),
        {plat::TProp::Integer(L"AnimationSpeed", &VexA::Speed, &VexA::SetSpeed),
         plat::TProp::Boolean(L"Enable", &VexA::Enable, &VexA::Enable)});
    return T;
  }
};
struct VexB : vex::TMPersistent {
  using vex::TMPersistent::TMPersistent;
  int Speed = 0;
  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties() {
    static const plat::TPropertyTable T(
        &vex::TMPersistent::ClassProperties(),
        {plat::TProp::Integer(L"AnimationSpeed", &VexB::Speed, &VexB::Speed)});
    return T;
  }
};

} // namespace

TEST(Padding, ScalingTruncatesEachMarginAndNotifiesOnce) {
  ThemedOwner Owner;
  FXPadding P(&Owner);
  P.SetLeft(3);
  P.SetTop(3);
  P.SetRight(3);
  P.SetBottom(3);
  // Drops the four requests made by the setters, leaving only what ScaleChanged asks for.
  Owner.Updates.clear();
  P.ScaleChanged(1.5f);
  // 3 x 1.5 is 4.5, cut to 4.
  EXPECT_EQ(P.Left(), 4);
  EXPECT_EQ(P.Top(), 4);
  EXPECT_EQ(P.Right(), 4);
  EXPECT_EQ(P.Bottom(), 4);
  EXPECT_EQ(Owner.Updates, std::vector<bool>{true});
  P.SetLeft(7);
  P.SetRight(-2);
  P.ScaleChanged(0.5f); // 3.5 -> 3, -1 -> -1 (towards zero)
  EXPECT_EQ(P.Left(), 3);
  EXPECT_EQ(P.Right(), -1);
  // The width is 3 + -1 = 2. Top and bottom went from 4 to 2 each, so the height is 4.
  EXPECT_EQ(P.PadWidth(), 2);
  EXPECT_EQ(P.PadHeight(), 4);
  // A negative margin widens the rectangle: the right edge is 100 - -1 = 101, the bottom 50 - 2 =
  // 48.
  EXPECT_EQ(P.ApplyTo(plat::TRect(0, 0, 100, 50)), plat::TRect(3, 2, 101, 48));
}

TEST(Padding, ASetterStoresThenAsksTheOwnerThenFiresOnChangeButNotWhileTheOwnerLoads) {
  ThemedOwner Owner;
  FXPadding P(&Owner);
  std::vector<int> Seen;
  P.OnChange = [&](plat::TPersistent* Sender) {
    EXPECT_EQ(Sender, &P);
    Seen.push_back(P.Top());
    EXPECT_EQ(Owner.Updates.size(), Seen.size()); // the owner heard first
  };
  P.SetTop(5);
  P.SetTop(5); // the same value still notifies
  EXPECT_EQ(Seen, (std::vector<int>{5, 5}));
  EXPECT_EQ(Owner.Updates, (std::vector<bool>{true, true}));

  // Puts the owner in its loading state until Loaded, so the count of requests must stay at two.
  Owner.Loading();
  P.OnChange = [&](plat::TPersistent*) { Seen.push_back(-1); };
  P.SetBottom(2);
  EXPECT_EQ(Owner.Updates.size(), 2u);
  EXPECT_EQ(Seen.back(), -1); // OnChange fires while loading
  Owner.Loaded();

  // An owner that is no themed control is never asked.
  plat::TComponent Plain(nullptr);
  FXPadding Q(&Plain);
  Q.SetLeft(1);
  // No owner at all: Changed has to get past a null holder, and the value is still stored.
  FXPadding Orphan;
  Orphan.SetLeft(1);
  EXPECT_EQ(Orphan.Left(), 1);
}

TEST(Padding, AssignCopiesByNameThroughTheSettersAndKeepsTheOwner) {
  ThemedOwner A, B;
  FXPadding From(&A), To(&B);
  From.SetLeft(1);
  From.SetTop(2);
  From.SetRight(3);
  From.SetBottom(4);
  int Changes = 0;
  // Hooked before the copy, and To has not been touched until then, so both counts below come from
  // Assign alone.
  To.OnChange = [&](plat::TPersistent*) { ++Changes; };
  To.Assign(From);
  EXPECT_EQ(To.Left(), 1);
  EXPECT_EQ(To.Top(), 2);
  EXPECT_EQ(To.Right(), 3);
  EXPECT_EQ(To.Bottom(), 4);
  EXPECT_EQ(To.Owner(), &B);
  EXPECT_EQ(Changes, 4); // the four margins, each through its setter
  EXPECT_EQ(B.Updates.size(), 4u);
  // Handlers are no values: the holder's hook survives.
  EXPECT_TRUE(To.OnChange);

  // Not a TAssignPersistent: the platform's refusal.
  vex::TMPersistent Other;
  EXPECT_THROW(To.Assign(Other), plat::EConvertError);
  // The refused copy left the earlier margin in place. The lower-case name also shows that the
  // lookup ignores case.
  EXPECT_EQ(plat::GetPublished(To, L"left").AsInteger(), 1);
}

TEST(VexPersistent, AssignCopiesOnlyTheSharedPropertiesAndNeverTheOwner) {
  plat::TComponent OwnerA(nullptr), OwnerB(nullptr);
  VexA A(&OwnerA);
  VexB B(&OwnerB);
  // Differs from the initial speed of both classes, so finding it in B proves the copy.
  A.Speed = 250;
  A.Enable = true;
  // B lacks Enable, yet the copy goes through: unlike TAssignPersistent, this Assign skips names
  // that are not shared.
  B.Assign(A);
  EXPECT_EQ(B.Speed, 250);
  EXPECT_EQ(B.Owner(), &OwnerB);
  // Now the other way, from the class with fewer properties.
  B.Speed = 40;
  A.Assign(B);
  EXPECT_EQ(A.Speed, 40);
  EXPECT_TRUE(A.Enable); // B has no Enable: left alone
  EXPECT_EQ(plat::GetPublished(A, L"Owner").AsObject(), &OwnerA);
}
