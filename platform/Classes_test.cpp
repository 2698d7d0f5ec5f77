/*
 * Checks two facilities of the platform layer: properties published by name, and trees of
 * components that own one another. The property tests use small fixture classes whose tables bind
 * names to fields or accessor methods, and one fixture logs its setter calls so that write order
 * can be compared. The component tests build owner trees by hand and let their members write into
 * a log held by reference. That log is declared before the components that use it, since their
 * destructors still append to it. Expected logs therefore depend on the exact order of creation
 * and deletion.
 */
#include "platform/Classes.h"
#include "platform/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
namespace {

// ---- Fixtures: a family of colour holders that assign by name, and a class of every kind ----------------

// The common base: assigns from any colour holder by published name, rejects anything else.
class TColorHolder : public TPersistent {
public:
  // The check is on the run-time class, so two different subclasses of this base can be assigned
  // to each other. Other sources go to the base version, which the tests expect to raise
  // EConvertError.
  void Assign(const TPersistent& Source) override {
    if (dynamic_cast<const TColorHolder*>(&Source))
      AssignPublished(*this, Source);
    else
      TPersistent::Assign(Source);
  }
  std::vector<String> Writes; // the write paths that ran, in order
};

// Both modes, with notifying setters: Enabled notifies only on a change, the colours on every write.
class TBothModes : public TColorHolder {
public:
  static const TPropertyTable& ClassProperties() {
    // The three colours share one setter, and the number bound here tells it which field to write.
    // These numbers must stay in step with the array in SetByIndex.
    static const TPropertyTable Table(
        nullptr,
        {
            TProp::Boolean(L"Enabled", &TBothModes::FEnable, &TBothModes::SetEnabled, false),
            TProp::Color(L"Accent", &TBothModes::FAccent, TProp::Indexed(&TBothModes::SetByIndex, 0),
                         13924352),
            TProp::Color(L"LightBackGround", &TBothModes::FLight, TProp::Indexed(&TBothModes::SetByIndex, 1)),
            TProp::Color(L"DarkBackGround", &TBothModes::FDark, TProp::Indexed(&TBothModes::SetByIndex, 2)),
        });
    return Table;
  }
  const TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }

  void SetEnabled(bool Value) {
    // An equal value leaves no trace in Writes, which is why a repeated Assign logs one entry
    // fewer than the first.
    if (Value == FEnable) return;
    FEnable = Value;
    Writes.push_back(L"Enabled");
  }
  void SetByIndex(int Index, TColor Value) {
    // The order must match the indexes in the property table: 0 accent, 1 light, 2 dark. Index is
    // used unchecked, so a new entry needs both places changed.
    TColor* Fields[] = {&FAccent, &FLight, &FDark};
    *Fields[Index] = Value;
    // The log holds the index and not the property name: a write to DarkBackGround appears as
    // Color2.
    Writes.push_back(L"Color" + std::to_wstring(Index));
  }

  bool FEnable = false;
  TColor FAccent = 13924352, FLight = 15987699, FDark = 2105376;
};

// One mode, plain fields.
class TResolved : public TColorHolder {
public:
  // Accent is the one name shared with TBothModes. BackGround exists only here, so the assign
  // tests can show that unmatched names stay behind.
  static const TPropertyTable& ClassProperties() {
    static const TPropertyTable Table(
        nullptr, {
                     TProp::Color(L"Accent", &TResolved::FAccent, &TResolved::FAccent),
                     TProp::Color(L"BackGround", &TResolved::FBackGround, &TResolved::FBackGround),
                 });
    return Table;
  }
  const TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }

  TColor FAccent = 0, FBackGround = 0;
};

enum class TShape { Circle, Square, Star };
using TChangeEvent = std::function<void(TComponent*)>;

class TAllKinds : public TPersistent {
public:
  static const TPropertyTable& ClassProperties() {
    // Area passes no setter and is thereby read-only. Shape carries names, so it can be written by
    // identifier as well as by number.
    static const TPropertyTable Table(
        nullptr,
        {
            TProp::Integer(L"Count", &TAllKinds::FCount, &TAllKinds::FCount, 4),
            TProp::Boolean(L"Visible", &TAllKinds::FVisible, &TAllKinds::FVisible, true),
            TProp::Color(L"Color", &TAllKinds::FColor, &TAllKinds::FColor, 0xFF00000Fu),
            TProp::Str(L"Caption", &TAllKinds::GetCaption, &TAllKinds::SetCaption),
            TProp::Enum(L"Shape", &TAllKinds::FShape, &TAllKinds::FShape, 0)
                .WithNames({L"Circle", L"Square", L"Star"}),
            TProp::Set(L"Style", &TAllKinds::FStyle, &TAllKinds::FStyle, 0),
            TProp::Float(L"Value", &TAllKinds::FValue, &TAllKinds::FValue),
            TProp::Object(L"Colors", &TAllKinds::GetColors, &TAllKinds::SetColors),
            TProp::Event(L"OnChange", &TAllKinds::FOnChange, &TAllKinds::FOnChange),
            TProp::Integer(L"Area", &TAllKinds::GetArea, nullptr),
            TProp::Color(L"SystemColor", &TAllKinds::FSystemColor, &TAllKinds::FSystemColor, 0xFF00000Fu),
        });
    return Table;
  }
  const TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }

  String GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  TBothModes* GetColors() const { return FColors.get(); }
  // Copies into the object already held, so the caller keeps ownership of Value. Value is
  // dereferenced and must not be null.
  void SetColors(TBothModes* Value) { FColors->Assign(*Value); }
  // Computed on each read, so it follows Count: a count of 7 gives 49.
  int GetArea() const { return FCount * FCount; }

  int FCount = 4;
  bool FVisible = true;
  TColor FColor = 0xFF00000Fu;
  String FCaption;
  TShape FShape = TShape::Circle;
  std::uint8_t FStyle = 0;
  float FValue = 0;
  // The same 32 bits as FColor, but as a signed number: 0xFF00000F becomes -16777201. The table
  // states the default unsigned, so the comparison with the default has to treat both forms as
  // equal.
  std::int32_t FSystemColor = static_cast<std::int32_t>(0xFF00000Fu); // a colour type that is signed
  // Created together with the object because SetColors assigns into it and never creates one.
  std::unique_ptr<TBothModes> FColors = std::make_unique<TBothModes>();
  TChangeEvent FOnChange;
};

// Re-publishes Count with another default and adds a property of its own.
class TDerivedKinds : public TAllKinds {
public:
  static const TPropertyTable& ClassProperties() {
    // Calling the parent's function here makes sure its table is built before this one refers to
    // it.
    static const TPropertyTable Table(
        &TAllKinds::ClassProperties(),
        {
            TProp::Str(L"Extra", &TDerivedKinds::FExtra, &TDerivedKinds::FExtra),
            TProp::Integer(L"Count", &TDerivedKinds::FCount, &TDerivedKinds::FCount, 10),
        });
    return Table;
  }
  const TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  String FExtra;
};

// Reduces the property pointers to their names, so that a whole list can be compared in one
// expectation.
std::vector<String> Names(const std::vector<const TPropInfo*>& List) {
  std::vector<String> Out;
  for (const TPropInfo* P : List)
    Out.push_back(P->Name);
  return Out;
}

// ---- Published properties -------------------------------------------------------------------------------

TEST(Published, ListsInDeclarationOrderAndByName) {
  TDerivedKinds Obj;
  // Inherited properties come first in the parent's order, and Extra follows. Count stays in front
  // although the derived table lists it after Extra.
  EXPECT_EQ(Names(PublishedList(Obj)),
            (std::vector<String>{L"Count", L"Visible", L"Color", L"Caption", L"Shape", L"Style", L"Value",
                                 L"Colors", L"OnChange", L"Area", L"SystemColor", L"Extra"}));
  TBothModes Sets;
  // Sorted by name and not by declaration: Enabled is declared first but comes third here.
  EXPECT_EQ(Names(PublishedSorted(Sets)),
            (std::vector<String>{L"Accent", L"DarkBackGround", L"Enabled", L"LightBackGround"}));
  // The re-published Count keeps its place and carries the new default.
  EXPECT_EQ(FindPublished(Obj, L"count")->Default.AsInteger(), 10);
  // The plain base publishes nothing, and an unknown name gives null here instead of an exception.
  EXPECT_EQ(FindPublished(TPersistent(), L"Count"), nullptr);
}

TEST(Published, ReadsAndWritesEveryKindByName) {
  TAllKinds Obj;
  // The lower-case name is deliberate: lookup ignores case.
  SetPublished(Obj, L"count", 7);
  SetPublished(Obj, L"Visible", false);
  SetPublished(Obj, L"Color", 0x00123456u);
  SetPublished(Obj, L"Caption", L"Hello");
  SetPublished(Obj, L"Shape", 2);
  SetPublished(Obj, L"Style", 5);
  SetPublished(Obj, L"Value", 3); // an integer is a float without loss
  int Fired = 0;
  // The wrapped function has exactly the type of the field. A handler with another signature is
  // refused, as the next test shows.
  SetPublished(Obj, L"OnChange", TValue::FromAny(TChangeEvent([&](TComponent*) { ++Fired; })));
  TBothModes Source;
  Source.FAccent = 42;
  // The value is a pointer to Source, which SetColors reads through during the call.
  SetPublished(Obj, L"Colors", &Source);

  EXPECT_EQ(Obj.FCount, 7);
  EXPECT_FALSE(Obj.FVisible);
  EXPECT_EQ(Obj.FColor, 0x00123456u);
  EXPECT_EQ(Obj.FCaption, L"Hello");
  EXPECT_EQ(Obj.FShape, TShape::Star);
  EXPECT_EQ(Obj.FStyle, 5);
  EXPECT_EQ(Obj.FValue, 3.0f);
  ASSERT_TRUE(Obj.FOnChange);
  Obj.FOnChange(nullptr);
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(Obj.FColors->FAccent, 42u); // assigned into the held object, not replaced
  EXPECT_NE(Obj.FColors.get(), &Source);

  EXPECT_EQ(GetPublished(Obj, L"Count").AsInteger(), 7);
  EXPECT_EQ(GetPublished(Obj, L"Area").AsInteger(), 49);
  EXPECT_EQ(GetPublished(Obj, L"Caption").AsString(), L"Hello");
  EXPECT_EQ(GetPublished(Obj, L"Value").AsFloat(), 3.0);
  EXPECT_EQ(GetPublished(Obj, L"Colors").AsObject(), Obj.FColors.get());
  EXPECT_EQ(GetPublished(Obj, L"Color").AsInteger(), 0x00123456);
  // An enumeration can be written by its identifier, as a stored design names it.
  SetPublished(Obj, L"Shape", L"square");
  EXPECT_EQ(Obj.FShape, TShape::Square);
}

TEST(Published, BadNamesAndValuesRaiseClearErrors) {
  TAllKinds Obj;
  TResolved WrongSet;
  // Takes no argument, while OnChange expects a TComponent pointer, so the value cannot be
  // converted to the field's type.
  auto WrongHandler = TValue::FromAny(std::function<void()>([] {}));
  struct Case {
    const wchar_t* Name;
    TValue Value;
    bool PropertyError; // else a conversion error
  };
  // The first two fail because of the property itself: one name is unknown and the other has no
  // setter. The rest name a writable property but bring a value of the wrong type or an unknown
  // identifier.
  const Case Cases[] = {
      {L"Missing", 1, true},
      {L"Area", 3, true},
      {L"Count", L"seven", false},
      {L"Caption", 5, false},
      {L"Shape", L"Hexagon", false},
      {L"Colors", &WrongSet, false},
      {L"OnChange", WrongHandler, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Name));
    if (C.PropertyError)
      EXPECT_THROW(SetPublished(Obj, C.Name, C.Value), EPropertyError);
    else
      EXPECT_THROW(SetPublished(Obj, C.Name, C.Value), EConvertError);
  }
  // Written out by hand because the message is examined too: it must name both the class and the
  // property.
  try {
    GetPublished(Obj, L"Missing");
    ADD_FAILURE() << "no error";
  } catch (const EPropertyError& E) {
    EXPECT_NE(E.Message().find(L"TAllKinds"), String::npos);
    EXPECT_NE(E.Message().find(L"Missing"), String::npos);
  }
  // A refused write must leave the old value in place, here the initial count and shape.
  EXPECT_EQ(Obj.FCount, 4);
  EXPECT_EQ(Obj.FShape, TShape::Circle);
}

TEST(Published, AssignCopiesCommonNamesInNameOrderThroughTheTargetsSetters) {
  TBothModes Source, Target;
  // The fields are set directly, past the setters, so only the writes made by Assign are logged,
  // and those land in Target.
  Source.FEnable = true;
  Source.FAccent = 1;
  Source.FLight = 2;
  Source.FDark = 3;
  Target.Assign(Source);
  // Name order is Accent, DarkBackGround, Enabled, LightBackGround, which in terms of the log
  // reads Color0, Color2, Enabled, Color1.
  EXPECT_EQ(Target.Writes, (std::vector<String>{L"Color0", L"Color2", L"Enabled", L"Color1"}));
  EXPECT_TRUE(Target.FEnable);
  EXPECT_EQ(Target.FAccent, 1u);
  EXPECT_EQ(Target.FLight, 2u);
  EXPECT_EQ(Target.FDark, 3u);

  // Again: the colour setters notify even for equal values, Enabled does not.
  Target.Writes.clear();
  Target.Assign(Source);
  EXPECT_EQ(Target.Writes.size(), 3u);

  // Across classes only the names both publish travel.
  TResolved Resolved;
  // A marker value: Source publishes no BackGround, so 77 must survive the assignment.
  Resolved.FBackGround = 77;
  Resolved.Assign(Source);
  EXPECT_EQ(Resolved.FAccent, 1u);
  EXPECT_EQ(Resolved.FBackGround, 77u);
  Resolved.FAccent = 9;
  Target.Writes.clear();
  Target.Assign(Resolved);
  // Of the two names TResolved publishes, Target knows only Accent, so a single setter runs.
  EXPECT_EQ(Target.Writes, (std::vector<String>{L"Color0"}));
  EXPECT_EQ(Target.FAccent, 9u);
  EXPECT_EQ(Target.FLight, 2u);
}

TEST(Published, AForeignAssignRaisesNamingBothClasses) {
  TBothModes Sets;
  TAllKinds Other;
  try {
    Sets.Assign(Other);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), L"Cannot assign a TAllKinds to a TBothModes.");
  }
  // The opposite direction fails as well: TAllKinds does not override Assign and so falls back on
  // the base version.
  EXPECT_THROW(Other.Assign(Sets), EConvertError);
  // The refusal comes before the first setter runs, so the target is not left half assigned.
  EXPECT_TRUE(Sets.Writes.empty());
}

TEST(Published, TellsWhetherAValueDiffersFromItsDefault) {
  // One object serves all the cases. Each Change touches only its own property, so the cases do
  // not disturb one another.
  TDerivedKinds Obj;
  struct Case {
    const wchar_t* Name;
    bool Fresh;                   // on a new object
    std::function<void()> Change; // then this change
    bool Changed;                 // gives this
  };
  // Count starts at 4 while its re-published default is 10, so a new object differs and setting 10
  // makes it equal. Caption, Value and OnChange state no default, yet an empty text, zero and an
  // empty handler count as unchanged.
  const Case Cases[] = {
      {L"Count", true, [&] { Obj.FCount = 10; }, false}, // re-published default 10
      {L"Visible", false, [&] { Obj.FVisible = false; }, true},
      {L"Color", false, [&] { Obj.FColor = 0; }, true},
      {L"Caption", false, [&] { Obj.FCaption = L"x"; }, true},
      {L"Shape", false, [&] { Obj.FShape = TShape::Star; }, true},
      {L"Style", false, [&] { Obj.FStyle = 1; }, true},
      {L"Value", false, [&] { Obj.FValue = 0.5f; }, true},
      {L"OnChange", false, [&] { Obj.FOnChange = [](TComponent*) {}; }, true},
      {L"Colors", true, [] {}, true},
      {L"Area", true, [] {}, true}, // no default: always counts as set
      {L"SystemColor", false, [&] { Obj.FSystemColor = 5; }, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Name));
    EXPECT_EQ(DiffersFromDefault(Obj, C.Name), C.Fresh);
    C.Change();
    EXPECT_EQ(DiffersFromDefault(Obj, C.Name), C.Changed);
  }
}

TEST(Published, AClassPublishingANameTwiceIsRejected) {
  auto Build = [] {
    // The two names differ only in case and must still count as duplicates, because lookup could
    // not tell them apart.
    TPropertyTable Table(nullptr, {TProp::Integer(L"Count", &TAllKinds::FCount, &TAllKinds::FCount),
                                   TProp::Integer(L"COUNT", &TAllKinds::FCount, &TAllKinds::FCount)});
  };
  EXPECT_THROW(Build(), EPropertyError);
}

// ---- Components -----------------------------------------------------------------------------------------

// Logs its destruction and every notification it hears.
class TLogged : public TComponent {
public:
  TLogged(TComponent* AOwner, const String& AName, std::vector<String>& Log) : TComponent(AOwner), FLog(Log) {
    // The base constructor has already joined the owner, so the name is checked against the
    // siblings at once.
    SetName(AName);
  }
  ~TLogged() override {
    // Runs before the base destructor, while name and state can still be read. The suffix shows
    // whether the component had been marked as being destroyed by then.
    FLog.push_back(Name() + (ComponentState().Contains(csDestroying) ? L"" : L" (not destroying)"));
  }
  TComponent* Watched = nullptr;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Insertions and the removal of other components are ignored. Clearing the pointer here keeps
    // it from outliving the component it points to.
    if (Operation == TOperation::opRemove && AComponent == Watched) {
      Watched = nullptr;
      FLog.push_back(Name() + L" lost " + AComponent->Name());
    }
  }

private:
  std::vector<String>& FLog;
};

TEST(Component, TheOwnerFreesWhatItOwnsTheLastMadeFirst) {
  std::vector<String> Log;
  auto* Owner = new TLogged(nullptr, L"Owner", Log);
  auto* A = new TLogged(Owner, L"A", Log);
  new TLogged(A, L"A1", Log);
  new TLogged(A, L"A2", Log);
  new TLogged(Owner, L"B", Log);
  // Only direct children count: A and B, but not A1 and A2, which belong to A.
  EXPECT_EQ(Owner->ComponentCount(), 2);
  EXPECT_EQ(A->ComponentCount(), 2);
  delete Owner;
  // What a component owns is marked destroying before any of it is freed; the component deleted directly
  // is marked by the base destructor, after its own (or earlier, if its destructor calls Destroying()).
  EXPECT_EQ(Log, (std::vector<String>{L"Owner (not destroying)", L"B", L"A", L"A2", L"A1"}));
}

TEST(Component, AComponentFreedFirstLeavesItsOwnersList) {
  // Declared before Owner and so destroyed after it, since Owner and its remaining children still
  // log when the test ends.
  std::vector<String> Log;
  TLogged Owner(nullptr, L"Owner", Log);
  auto* A = new TLogged(&Owner, L"A", Log);
  auto* B = new TLogged(&Owner, L"B", Log);
  auto* C = new TLogged(&Owner, L"C", Log);
  EXPECT_EQ(B->ComponentIndex(), 1);
  delete B;
  EXPECT_EQ(Owner.ComponentCount(), 2);
  EXPECT_EQ(Owner.Components(0), A);
  EXPECT_EQ(Owner.Components(1), C);
  // C moved down from index 2 to close the gap that B left.
  EXPECT_EQ(C->ComponentIndex(), 1);
  EXPECT_EQ(Owner.FindComponent(L"b"), nullptr);
  EXPECT_THROW(Owner.Components(2), EListError);
  EXPECT_THROW(Owner.Components(-1), EListError);
  // A component without an owner has no position and answers -1.
  EXPECT_EQ(Owner.ComponentIndex(), -1);
  // Moving C to the front pushes A back to index 1; nothing is swapped out or lost.
  C->SetComponentIndex(0);
  EXPECT_EQ(Owner.Components(0), C);
  EXPECT_EQ(A->ComponentIndex(), 1);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheirOwner) {
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  A->SetName(L"Label1");
  EXPECT_EQ(Owner.FindComponent(L"LABEL1"), A);
  // Refused in turn for a leading digit, a space, a hyphen and letters outside ASCII.
  for (const wchar_t* Bad : {L"1abc", L"a b", L"a-b", L"Ünïcode"})
    EXPECT_THROW(B->SetName(Bad), EComponentError);
  EXPECT_THROW(B->SetName(L"label1"), EComponentError);
  B->SetName(L"_Label_2");
  A->SetName(L""); // unnamed components may repeat
  B->SetName(L"");
  // Two unnamed components are present, but an empty name must match neither.
  EXPECT_EQ(Owner.FindComponent(L""), nullptr);

  // A named component cannot move to an owner that already has that name.
  TComponent Other(nullptr);
  auto* Taken = new TComponent(&Other);
  Taken->SetName(L"Panel");
  auto* Mover = new TComponent(&Owner);
  Mover->SetName(L"Panel");
  EXPECT_THROW(Other.InsertComponent(Mover), EComponentError);
  // The clash is found before the component leaves its old owner, so the failed move changes
  // nothing.
  EXPECT_EQ(Mover->Owner(), &Owner);
}

TEST(Component, OwnershipMovesAndCannotLoop) {
  TComponent First(nullptr), Second(nullptr);
  auto* Child = new TComponent(&First);
  auto* Grandchild = new TComponent(Child);
  // Inserting takes the child away from its former owner in the same step, so it never has two.
  Second.InsertComponent(Child);
  EXPECT_EQ(Child->Owner(), &Second);
  EXPECT_EQ(First.ComponentCount(), 0);
  // Child owns Grandchild, so this would close a ring in which each owns the other. Owning oneself
  // is the shortest such ring.
  EXPECT_THROW(Grandchild->InsertComponent(Child), EComponentError);
  EXPECT_THROW(Child->InsertComponent(Child), EComponentError);
  Second.RemoveComponent(Child); // the caller owns it now
  // No owner would free it any more. Deleting it through this pointer also frees Grandchild.
  std::unique_ptr<TComponent> Owned(Child);
  EXPECT_EQ(Child->Owner(), nullptr);
  EXPECT_EQ(Second.ComponentCount(), 0);
}

TEST(Component, ReferencesAreClearedWhenTheirComponentGoes) {
  std::vector<String> Log;
  TLogged Form(nullptr, L"Form", Log);
  auto* Menu = new TLogged(&Form, L"Menu", Log);
  auto* Button = new TLogged(&Form, L"Button", Log);
  Button->Watched = Menu; // a sibling hears of it through the common owner
  TLogged Elsewhere(nullptr, L"Elsewhere", Log);
  Elsewhere.Watched = Menu;
  Elsewhere.FreeNotification(Menu); // another tree has to ask
  delete Menu;
  EXPECT_EQ(Button->Watched, nullptr);
  EXPECT_EQ(Elsewhere.Watched, nullptr);

  auto* Panel = new TLogged(&Form, L"Panel", Log);
  Elsewhere.Watched = Panel;
  Elsewhere.FreeNotification(Panel);
  Elsewhere.RemoveFreeNotification(Panel);
  // Drops the lines left by Menu's removal, so the next comparison sees only what Panel's deletion
  // causes.
  Log.clear();
  delete Panel;
  EXPECT_EQ(Elsewhere.Watched, Panel); // it asked not to be told any more
  EXPECT_EQ(Log, (std::vector<String>{L"Panel (not destroying)"}));
  // The address is stale by now. Clearing it rules out a false match if a later component happens
  // to get the same address.
  Elsewhere.Watched = nullptr;

  // Mutual: the one that asked may go first, and the other then has nobody to tell.
  {
    TLogged Asker(nullptr, L"Asker", Log);
    // Asker dies at the end of this block and must withdraw its request, or deleting Button below
    // would call a destroyed object.
    Asker.FreeNotification(Button);
  }
  delete Button;
}

TEST(Component, StatesFollowLoadingReadingAndDesigning) {
  TComponent Form(nullptr);
  auto* Child = new TComponent(&Form);
  EXPECT_TRUE(Form.ComponentState().Empty());
  Form.Loading();
  Form.SetReading(true);
  EXPECT_TRUE(Form.ComponentState().Contains(csLoading));
  EXPECT_TRUE(Form.ComponentState().Contains(csReading));
  Form.SetReading(false);
  Form.Loaded();
  EXPECT_TRUE(Form.ComponentState().Empty());

  Form.SetDesigning(true);
  EXPECT_TRUE(Child->ComponentState().Contains(csDesigning));
  auto* Later = new TComponent(&Form); // joins a designed owner as designed
  EXPECT_TRUE(Later->ComponentState().Contains(csDesigning));
  // The second argument limits the change to the form itself, so the child keeps its design state.
  Form.SetDesigning(false, false);
  EXPECT_FALSE(Form.ComponentState().Contains(csDesigning));
  EXPECT_TRUE(Child->ComponentState().Contains(csDesigning));

  Form.Destroying();
  EXPECT_TRUE(Child->ComponentState().Contains(csDestroying));
  // Equality compares membership and not the order in which the states were listed.
  EXPECT_EQ((TComponentState{csLoading, csReading}), (TComponentState{csReading, csLoading}));
}

// Records when Loaded() runs and what state it finds.
class TLoadable : public TComponent {
public:
  TLoadable(TComponent* AOwner, const String& AName, std::vector<String>& Log)
      : TComponent(AOwner), FLog(Log) {
    SetName(AName);
  }
  void Loaded() override {
    // The base call clears the loading state, so it has to come before the check below. Otherwise
    // each entry would carry the suffix.
    TComponent::Loaded();
    FLog.push_back(Name() + (ComponentState().Empty() ? L"" : L" (state left)"));
  }

private:
  std::vector<String>& FLog;
};

TEST(Component, ALoadScopeQuietsTheTreeThenCallsLoadedInOrder) {
  std::vector<String> Log;
  TLoadable Form(nullptr, L"Form", Log);
  std::unique_ptr<TLoadable> Outside;
  {
    // Components created under Form while the scope is open take on its loading and reading
    // states. Outside has no owner and stays untouched.
    TLoadScope Load(Form);
    auto* Panel = new TLoadable(&Form, L"Panel", Log);
    auto* Label = new TLoadable(Panel, L"Label", Log);
    auto* Gone = new TLoadable(&Form, L"Gone", Log);
    Outside = std::make_unique<TLoadable>(nullptr, L"Outside", Log);
    for (TComponent* C : {static_cast<TComponent*>(&Form), static_cast<TComponent*>(Panel),
                          static_cast<TComponent*>(Label)}) {
      EXPECT_TRUE(C->ComponentState().Contains(csLoading));
      EXPECT_TRUE(C->ComponentState().Contains(csReading));
    }
    EXPECT_TRUE(Outside->ComponentState().Empty());
    // Removed in the middle of loading: Finish must neither call it nor list it in the log.
    delete Gone;
    Load.Finish();
  }
  // An owner's Loaded() runs before that of the components it owns.
  EXPECT_EQ(Log, (std::vector<String>{L"Form", L"Panel", L"Label"}));

  // Built halfway and abandoned (an exception): the states go, Loaded() never runs.
  Log.clear();
  // Declared outside the try block so it can be inspected afterwards. Form owns the object, so the
  // exception does not free it.
  TComponent* Half = nullptr;
  try {
    TLoadScope Load(Form);
    Half = new TLoadable(&Form, L"Half", Log);
    // Unwinding destroys the scope without Finish having run, which is the path under test.
    throw EReadError(L"broken design");
  } catch (const EReadError&) {
  }
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(Form.ComponentState().Empty());
  EXPECT_TRUE(Half->ComponentState().Empty());
}

struct IThemed {
  virtual ~IThemed() = default;
  virtual int Background() const = 0;
};

// The two bases are unrelated, so getting from a TComponent pointer to the interface needs a cast
// that looks at the whole object.
class TThemedPanel : public TComponent, public IThemed {
public:
  using TComponent::TComponent;
  int Background() const override { return 7; }
};

TEST(Component, AnInterfaceQueryAnswersAPlainPointerIntoTheSameObject) {
  TComponent Owner(nullptr);
  TComponent* Panel = new TThemedPanel(&Owner);
  TComponent* Plain = new TComponent(&Owner);
  IThemed* Themed = Supports<IThemed>(Panel);
  ASSERT_NE(Themed, nullptr);
  EXPECT_EQ(Themed->Background(), 7);
  EXPECT_EQ(Supports<IThemed>(Plain), nullptr);
  // Asking through a const pointer must lead to the same interface address.
  EXPECT_EQ(Supports<IThemed>(static_cast<const TComponent*>(Panel)), Themed);
  EXPECT_EQ(Owner.ComponentCount(), 2); // asking changed nothing
}

TEST(Component, ClassNameIsTheBareName) {
  TThemedPanel Panel(nullptr);
  // The surrounding namespaces, one of them unnamed, must not show up in the name.
  EXPECT_EQ(Panel.ClassName(), L"TThemedPanel");
  EXPECT_EQ(TComponent(nullptr).ClassName(), L"TComponent");
}

} // namespace
} // namespace plat
