/*
 * Reads, writes, copies and compares published properties by name, and keeps the ownership tree of
 * components consistent. By-name access goes from an object to its class's table, then through the
 * entry's getter or setter, with TValue carrying the value and raising when its kind does not fit.
 * Ownership is held twice, as the child's FOwner and the owner's FComponents, and Insert and
 * Remove change both together. A load scope hangs on the thread-local ActiveLoad, through which
 * InsertComponent enrols new components. Scopes must therefore end in the reverse order of their
 * creation.
 */
#include "platform/Classes.h"
#include "platform/ScopeExit.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Threads.h"

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace plat {

namespace {

// A readable class name from the compiler's type name: demangled, without namespaces.
String ReadableTypeName(const char* Raw) {
  std::string Name = Raw;
#if defined(__GNUC__)
  int Status = 0;
  // __cxa_demangle allocates its result with malloc, so the buffer is released with std::free and
  // not delete. If demangling fails, Name keeps the raw name.
  std::unique_ptr<char, void (*)(void*)> Demangled(abi::__cxa_demangle(Raw, nullptr, nullptr, &Status),
                                                   std::free);
  if (Status == 0 && Demangled) Name = Demangled.get();
#else
  for (const char* Prefix : {"class ", "struct "})
    if (Name.rfind(Prefix, 0) == 0) Name.erase(0, std::char_traits<char>::length(Prefix));
#endif
  // The search for "::" goes backwards from the first '<', so that scopes inside template
  // arguments do not count. "plat::TBox<std::string>" has '<' at 10 and "::" at 4; erasing 6
  // characters leaves "TBox<std::string>". Without a '<' the whole name is searched.
  const size_t Template = Name.find('<');
  const size_t Scope = Name.rfind("::", Template);
  if (Scope != std::string::npos && (Template == std::string::npos || Scope < Template))
    Name.erase(0, Scope + 2);
  return Utf8ToWide(Name);
}

const wchar_t* KindName(const TValue& V) {
  if (V.IsEmpty()) return L"empty";
  if (V.IsInteger()) return L"integer";
  if (V.IsBoolean()) return L"Boolean";
  if (V.IsFloat()) return L"float";
  if (V.IsString()) return L"string";
  if (V.IsObject()) return L"object";
  // The six tests above cover every other alternative of the variant, so what remains is a
  // std::any payload.
  return L"handler";
}

[[noreturn]] void RaiseConversion(const TValue& V, const wchar_t* Wanted) {
  throw EConvertError(String(L"Cannot use a value of kind ") + KindName(V) + L" as " + Wanted + L".");
}

// The reference points into the class's property table, so it stays good as long as that table
// does.
const TPropInfo& FindOrRaise(const TPersistent& Obj, std::wstring_view Name) {
  if (const TPropInfo* P = FindPublished(Obj, Name)) return *P;
  throw EPropertyError(L"The class " + Obj.ClassName() + L" has no published property \"" + String(Name) +
                       L"\".");
}

// The innermost design load running on this thread.
thread_local TLoadScope* ActiveLoad = nullptr;

// Only ASCII letters count. An empty name fails here, so SetName, which allows one, tests for it
// before calling.
bool IsIdentifier(const String& Name) {
  if (Name.empty()) return false;
  auto Letter = [](wchar_t C) { return (C >= L'A' && C <= L'Z') || (C >= L'a' && C <= L'z') || C == L'_'; };
  if (!Letter(Name[0])) return false;
  return std::all_of(Name.begin() + 1, Name.end(),
                     [&](wchar_t C) { return Letter(C) || (C >= L'0' && C <= L'9'); });
}

} // namespace

// ---- TValue ------------------------------------------------------------------------------------------

TValue TValue::FromAny(std::any V) {
  TValue R;
  // The payload goes straight into the variant. Even a std::any that holds nothing gives a value
  // that answers IsAny() and not IsEmpty().
  R.FData = std::move(V);
  return R;
}

std::int64_t TValue::AsInteger() const {
  if (auto* P = std::get_if<std::int64_t>(&FData)) return *P;
  if (auto* P = std::get_if<bool>(&FData)) return *P ? 1 : 0;
  RaiseConversion(*this, L"an integer");
}

bool TValue::AsBoolean() const {
  if (auto* P = std::get_if<bool>(&FData)) return *P;
  // Any integer but 0 reads as true, so 5 is true.
  if (auto* P = std::get_if<std::int64_t>(&FData)) return *P != 0;
  RaiseConversion(*this, L"a Boolean");
}

double TValue::AsFloat() const {
  if (auto* P = std::get_if<double>(&FData)) return *P;
  // Only integers are widened; a Boolean raises here although AsInteger accepts it.
  if (auto* P = std::get_if<std::int64_t>(&FData)) return static_cast<double>(*P);
  RaiseConversion(*this, L"a float");
}

String TValue::AsString() const {
  if (auto* P = std::get_if<String>(&FData)) return *P;
  RaiseConversion(*this, L"a string");
}

TPersistent* TValue::AsObject() const {
  if (auto* P = std::get_if<TPersistent*>(&FData)) return *P;
  // An empty value reads as a null pointer, which lets FromValue clear an object property.
  if (IsEmpty()) return nullptr;
  RaiseConversion(*this, L"an object");
}

const std::any& TValue::AsAny() const {
  // The function returns a reference, so the answer for an empty value must outlive the call. In
  // the other case the reference points into this value and lasts only while its payload stays in
  // place.
  static const std::any None;
  if (auto* P = std::get_if<std::any>(&FData)) return *P;
  if (IsEmpty()) return None;
  RaiseConversion(*this, L"a handler");
}

bool TValue::operator==(const TValue& Other) const {
  // Kinds must match before std::get may be used below. No conversion is tried: TValue(1) equals
  // neither TValue(1.0) nor TValue(true).
  if (FData.index() != Other.FData.index()) return false;
  return std::visit(
      [&](const auto& Mine) {
        using T = std::decay_t<decltype(Mine)>;
        const T& Theirs = std::get<T>(Other.FData);
        if constexpr (std::is_same_v<T, std::any>)
          return !Mine.has_value() && !Theirs.has_value();
        else if constexpr (std::is_same_v<T, std::monostate>)
          return true;
        else
          return Mine == Theirs;
      },
      FData);
}

namespace detail {

// Given is dereferenced, so it must not be null; FromValue returns early for a null object.
void RaiseObjectMismatch(const TPersistent* Given, const char* WantedTypeName) {
  throw EConvertError(L"Cannot use a " + Given->ClassName() + L" as a " + ReadableTypeName(WantedTypeName) +
                      L".");
}

void RaiseHandlerMismatch(const std::any& Given) {
  throw EConvertError(L"Cannot use a handler of type " + ReadableTypeName(Given.type().name()) +
                      L" for this event.");
}

} // namespace detail

// ---- Property tables ---------------------------------------------------------------------------------

TPropInfo&& TPropInfo::WithNames(std::initializer_list<const wchar_t*> Identifiers) && {
  // The position in the list is the value's number: SetPublished writes the index of the matching
  // identifier.
  for (const wchar_t* N : Identifiers)
    Names.emplace_back(N);
  return std::move(*this);
}

// FList and FSorted hold pointers into FOwn and into the parent's entries. FOwn must not change
// after construction, and the parent table must be complete beforehand and outlive this one.
TPropertyTable::TPropertyTable(const TPropertyTable* Parent, std::vector<TPropInfo> Own)
    : FOwn(std::move(Own)) {
  if (Parent) FList = Parent->List();
  // Positions below Inherited came from the parent and may be replaced; later ones were added by
  // this class. With a parent publishing A and B, Inherited is 2: an own B takes position 1, an
  // own C goes to position 2, and a second C is found at 2 and raises.
  const size_t Inherited = FList.size();
  for (const TPropInfo& P : FOwn) {
    auto Same = [&](const TPropInfo* Q) { return SameText(Q->Name, P.Name); };
    auto It = std::find_if(FList.begin(), FList.end(), Same);
    if (It == FList.end()) {
      FList.push_back(&P);
    } else if (static_cast<size_t>(It - FList.begin()) < Inherited) {
      *It = &P;
    } else {
      throw EPropertyError(L"The property \"" + P.Name + L"\" is published twice by the same class.");
    }
  }
  FSorted = FList;
  std::stable_sort(FSorted.begin(), FSorted.end(),
                   [](const TPropInfo* A, const TPropInfo* B) { return CompareText(A->Name, B->Name) < 0; });
}

const TPropInfo* TPropertyTable::Find(std::wstring_view Name) const {
  for (const TPropInfo* P : FList)
    if (SameText(P->Name, Name)) return P;
  return nullptr;
}

// ---- TPersistent -------------------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent& Source) {
  // The source gets to decide how it is copied when the target's class does not override Assign.
  // If neither side overrides anything, the call ends in Dest.AssignError.
  Source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& Dest) const {
  Dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  throw EConvertError(L"Cannot assign a " + (Source ? Source->ClassName() : String(L"nil")) + L" to a " +
                      ClassName() + L".");
}

String TPersistent::ClassName() const {
  // typeid looks at the dynamic type, so a derived object gives its own class name. During
  // construction or destruction it gives the class whose constructor or destructor is running.
  return ReadableTypeName(typeid(*this).name());
}

const TPropInfo* FindPublished(const TPersistent& Obj, std::wstring_view Name) {
  const TPropertyTable* T = Obj.PublishedProperties();
  return T ? T->Find(Name) : nullptr;
}

// The vector is a copy, but its pointers still lead to the entries of the class's table.
std::vector<const TPropInfo*> PublishedList(const TPersistent& Obj) {
  const TPropertyTable* T = Obj.PublishedProperties();
  return T ? T->List() : std::vector<const TPropInfo*>{};
}

std::vector<const TPropInfo*> PublishedSorted(const TPersistent& Obj) {
  const TPropertyTable* T = Obj.PublishedProperties();
  return T ? T->Sorted() : std::vector<const TPropInfo*>{};
}

TValue GetPublished(const TPersistent& Obj, std::wstring_view Name) {
  const TPropInfo& P = FindOrRaise(Obj, Name);
  return P.Get(Obj);
}

void SetPublished(TPersistent& Obj, std::wstring_view Name, const TValue& Value) {
  const TPropInfo& P = FindOrRaise(Obj, Name);
  // Set is an empty std::function for a read-only property, so this must be tested before any path
  // below calls it.
  if (P.ReadOnly())
    throw EPropertyError(L"The property \"" + P.Name + L"\" of " + Obj.ClassName() + L" is read-only.");
  // An enumeration may be written by the identifier of its value, as a stored design names it.
  if (P.Kind == TPropKind::pkEnumeration && Value.IsString() && !P.Names.empty()) {
    // The text is matched ignoring case and its index is written. With the names "alLeft" and
    // "alRight", the text "ALRIGHT" writes 1. An enumeration without names skips this block and
    // passes the string on to the setter unchanged.
    const String Text = Value.AsString();
    for (size_t I = 0; I < P.Names.size(); ++I)
      if (SameText(P.Names[I], Text)) return P.Set(Obj, TValue(static_cast<long long>(I)));
    throw EConvertError(L"\"" + Text + L"\" is not a value of the property \"" + P.Name + L"\".");
  }
  P.Set(Obj, Value);
}

void AssignPublished(TPersistent& Dest, const TPersistent& Source) {
  const TPropertyTable* From = Source.PublishedProperties();
  const TPropertyTable* To = Dest.PublishedProperties();
  if (!From || !To) return;
  for (const TPropInfo* P : From->Sorted()) {
    // The two objects may be of different classes, so the entry is looked up again in Dest's own
    // table. For an object property the value is Source's own pointer, and Dest's write path
    // decides what becomes of it. If a setter raises, the properties already copied stay copied.
    const TPropInfo* Target = To->Find(P->Name);
    if (Target && !Target->ReadOnly()) Target->Set(Dest, P->Get(Source));
  }
}

bool DiffersFromDefault(const TPersistent& Obj, const TPropInfo& Prop) {
  const TValue V = Prop.Get(Obj);
  switch (Prop.Kind) {
  case TPropKind::pkObject:
    return true;
  case TPropKind::pkEvent:
    return !V.IsEmpty();
  case TPropKind::pkString:
    return V.AsString() != (Prop.Default.IsEmpty() ? String() : Prop.Default.AsString());
  case TPropKind::pkFloat:
    return V.AsFloat() != (Prop.Default.IsEmpty() ? 0.0 : Prop.Default.AsFloat());
  case TPropKind::pkBoolean:
    // AsBoolean raises on an empty value, so a missing default must be tested first. The colour
    // and integer cases keep the same order.
    return Prop.Default.IsEmpty() || V.AsBoolean() != Prop.Default.AsBoolean();
  // For example, 0xFF000005 declared as 4278190085 and read back as -16777211 gives the same 32
  // bits after the casts, so the two count as equal.
  case TPropKind::pkColor:
    // A colour is 32 bits whether its type is signed or not: a system colour (top byte 0xFF) may be
    // declared positive and read back negative.
    return Prop.Default.IsEmpty() ||
           static_cast<std::uint32_t>(V.AsInteger()) != static_cast<std::uint32_t>(Prop.Default.AsInteger());
  default:
    return Prop.Default.IsEmpty() || V.AsInteger() != Prop.Default.AsInteger();
  }
}

bool DiffersFromDefault(const TPersistent& Obj, std::wstring_view Name) {
  return DiffersFromDefault(Obj, FindOrRaise(Obj, Name));
}

// ---- TComponent --------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) {
  detail::RegisterSyncTarget(this);
  if (AOwner) {
    // Refused by the owner: the half-made component leaves the registry again.
    TScopeExit unregister([this]() noexcept { detail::DropSyncTarget(this, true); });
    // If this raises, the destructor does not run, because the constructor has not finished; hence
    // the guard above. The owner's Notification runs during this call, while the new object is
    // still only a TComponent, so handlers must not rely on its derived class.
    AOwner->InsertComponent(this);
    unregister.Release();
  }
}

TComponent::~TComponent() {
  Destroying();
  // Those that asked to hear of this component's end drop their references now.
  while (!FFreeNotifies.empty()) {
    // Each link is taken off both sides before the call, so the loop ends even if the handler
    // changes the lists, and Other keeps no pointer to this component in its own list.
    TComponent* Other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(Other->FFreeNotifies, this);
    Other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  // This happens after the owned components are gone. When the owner itself is freeing this
  // component, FOwner is already null and the step is skipped.
  if (FOwner) FOwner->RemoveComponent(this);
  detail::DropSyncTarget(this, true);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L").");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  // Insert and Remove keep the list and FOwner in step, so the search finds this component
  // whenever it has an owner.
  auto& L = FOwner->FComponents;
  return static_cast<int>(std::find(L.begin(), L.end(), this) - L.begin());
}

void TComponent::SetComponentIndex(int Value) {
  if (!FOwner) return;
  auto& L = FOwner->FComponents;
  const int Count = static_cast<int>(L.size());
  // The list holds at least this component, so Count - 1 is never negative and the range given to
  // clamp is valid.
  Value = std::clamp(Value, 0, Count - 1);
  const int Current = ComponentIndex();
  if (Current == Value) return;
  // Value is the final position, counted after the removal. Moving B to 2 in A, B, C, D leaves A,
  // C, D and then gives A, C, B, D.
  L.erase(L.begin() + Current);
  L.insert(L.begin() + Value, this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (AComponent == this) throw EComponentError(L"A component cannot own itself.");
  // A cycle in the owner chain would make components own, and so free, each other. This check and
  // the name check come before any change, so a refused component stays with its present owner.
  for (TComponent* O = FOwner; O; O = O->FOwner)
    if (O == AComponent) throw EComponentError(L"A component cannot own one of its owners.");
  if (!AComponent->FName.empty()) ValidateRename(AComponent->FName);
  // The old owner announces opRemove and lets go first, so the component is never in two lists at
  // once.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  // The owner must be reading and a load must be running; the component then joins the innermost
  // load, which later calls its Loaded().
  if (FComponentState.Contains(csReading) && ActiveLoad) ActiveLoad->Join(AComponent);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // The news goes out before the link is cut, so handlers still see the component with its owner.
  Notification(AComponent, TOperation::opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // The list is read afresh each time round, because a component's destructor may remove or free
  // others.
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    // Detaching first leaves FOwner null, so the destructor does not call back into
    // RemoveComponent. As a result no opRemove passes through this owner; only those linked by
    // FreeNotification are told.
    Remove(Last);
    delete Last;
  }
}

TComponent* TComponent::FindComponent(std::wstring_view AName) const {
  // Unnamed components never match, so an owner can hold several of them.
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName)) return C;
  return nullptr;
}

void TComponent::SetName(const String& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsIdentifier(NewName))
    throw EComponentError(L"\"" + NewName + L"\" is not a valid component name.");
  if (FOwner && !NewName.empty()) {
    TComponent* Other = FOwner->FindComponent(NewName);
    // The match may be this component itself: changing "button1" to "Button1" finds its own entry
    // and is allowed.
    if (Other && Other != this) throw EComponentError(L"A component named " + NewName + L" already exists.");
  }
  FName = NewName;
}

void TComponent::ValidateRename(const String& NewName) const {
  // This runs on the future owner before the newcomer is in its list, so any match is a different
  // component and a conflict.
  if (FindComponent(NewName)) throw EComponentError(L"A component named " + NewName + L" already exists.");
}

void TComponent::Loading() {
  FComponentState.Include(csLoading);
}

void TComponent::Loaded() {
  FComponentState.Exclude(csLoading);
}

void TComponent::SetReading(bool Value) {
  if (Value)
    FComponentState.Include(csReading);
  else
    FComponentState.Exclude(csReading);
}

void TComponent::SetDesigning(bool Value, bool Children) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (Children)
    for (TComponent* C : FComponents)
      C->SetDesigning(Value, true);
}

void TComponent::Destroying() {
  // A second call does nothing. A derived destructor may therefore call this early, and the base
  // destructor's own call then has no further effect.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  detail::DropSyncTarget(this, false);
  for (TComponent* C : FComponents)
    C->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // Each side is added only when absent, so repeated requests still give a single notification.
  // Both lists must hold the link, since the destructor of either side reads only its own.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  auto& Theirs = AComponent->FFreeNotifies;
  if (std::find(Theirs.begin(), Theirs.end(), this) == Theirs.end()) Theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  // One call ends the link in both directions, even if each side had asked for it separately.
  std::erase(FFreeNotifies, AComponent);
  std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Owned components hear of it too, so that a sibling holding a reference can let go. A handler may free
  // components, so the list is read afresh at each step.
  for (size_t I = 0; I < FComponents.size(); ++I) {
    TComponent* C = FComponents[I];
    // The component concerned is not told about itself. Each call recurses, so the news reaches
    // everything owned below this one.
    if (C != AComponent) C->Notification(AComponent, Operation);
  }
}

void TComponent::Insert(TComponent* AComponent) {
  // Checks and notifications are left to the callers; this only sets both halves of the link, as
  // Remove clears them.
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  std::erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

// ---- TLoadScope ---------------------------------------------------------------------------------------

TLoadScope::TLoadScope(TComponent& Root) : FOuter(ActiveLoad) {
  // ActiveLoad is set last, so if Loading() raises, the outer scope is still the active one. Root
  // is the first to join and so the first to get Loaded().
  Root.Loading();
  Root.SetReading(true);
  FJoined.emplace_back(&Root);
  ActiveLoad = this;
}

// A component joins while its constructor is still running, so it takes the states without the virtual
// Loading() call.
void TLoadScope::Join(TComponent* Component) {
  Component->FComponentState.Include(csLoading);
  Component->FComponentState.Include(csReading);
  FJoined.emplace_back(Component);
}

TLoadScope::~TLoadScope() {
  ActiveLoad = FOuter;
  if (FFinished) return;
  for (const TComponentRef& Ref : FJoined)
    if (TComponent* C = Ref.Get()) {
      // The flags are cleared directly, because Loaded() is virtual and would run the set-up of a
      // half-built design.
      C->FComponentState.Exclude(csReading);
      C->FComponentState.Exclude(csLoading);
    }
}

void TLoadScope::Finish() {
  if (FFinished) return;
  // Set before any Loaded() runs, so a call of Finish() from within one returns at once.
  FFinished = true;
  // The scope steps down before the loops. A component made in a Loaded() can then no longer be
  // appended to FJoined, which would invalidate the iteration over it.
  ActiveLoad = FOuter;
  // Reading ends for all before the first Loaded(), so a Loaded() that sets properties of another
  // joined component finds it out of csReading. The references give null for components freed
  // meanwhile, hence the test.
  for (const TComponentRef& Ref : FJoined)
    if (TComponent* C = Ref.Get()) C->SetReading(false);
  // Loaded() may free or make components; those made now are not part of the load.
  for (const TComponentRef& Ref : FJoined)
    if (TComponent* C = Ref.Get()) C->Loaded();
}

} // namespace plat
