#pragma once
// Persistent objects, components and their owners, and published properties.
//
// TPersistent is the base of everything that can be assigned from another object and that publishes
// properties. A class publishes its properties once, in a static table built from its fields and member
// functions (see TProp below); reading and writing by name, listing, copying by name and the
// differs-from-default test all read that table.
//
// TComponent adds an owner and the ordered list of the components it owns. The owner frees what it owns;
// a component freed first leaves its owner's list. Components live on the main thread: they are created,
// changed and destroyed there (workers reach them only through TThread::Synchronize).

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Threads.h"

namespace plat {

class TPersistent;
class TComponent;
class TPropertyTable;

// ---- Property values -----------------------------------------------------------------------------------

// The kinds a published property can have. Integer-like kinds (integer, colour, enumeration, set) travel
// as 64-bit integers, a set as its bit mask; an event travels as its handler object.
enum class TPropKind {
  pkInteger,
  pkBoolean,
  pkColor,
  pkString,
  pkEnumeration,
  pkSet,
  pkFloat,
  pkObject,
  pkEvent
};

// A property's value as it travels between objects. Conversions that lose nothing are allowed (an integer
// read as a float, a Boolean as 0/1); anything else raises EConvertError.
class TValue {
public:
  TValue() = default;
  TValue(bool V) : FData(V) {}
  TValue(int V) : FData(static_cast<std::int64_t>(V)) {}
  TValue(unsigned V) : FData(static_cast<std::int64_t>(V)) {}
  TValue(long V) : FData(static_cast<std::int64_t>(V)) {}
  TValue(long long V) : FData(static_cast<std::int64_t>(V)) {}
  TValue(unsigned long V) : FData(static_cast<std::int64_t>(V)) {}
  TValue(unsigned long long V) : FData(static_cast<std::int64_t>(V)) {}
  TValue(double V) : FData(V) {}
  TValue(float V) : FData(static_cast<double>(V)) {}
  TValue(String V) : FData(std::move(V)) {}
  TValue(const wchar_t* V) : FData(String(V)) {}
  TValue(TPersistent* V) : FData(V) {}
  // Any other payload (event handlers), compared by type only.
  static TValue FromAny(std::any V);

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(FData); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(FData); }
  bool IsBoolean() const { return std::holds_alternative<bool>(FData); }
  bool IsFloat() const { return std::holds_alternative<double>(FData); }
  bool IsString() const { return std::holds_alternative<String>(FData); }
  bool IsObject() const { return std::holds_alternative<TPersistent*>(FData); }
  bool IsAny() const { return std::holds_alternative<std::any>(FData); }

  std::int64_t AsInteger() const;
  bool AsBoolean() const;
  double AsFloat() const;
  String AsString() const;
  TPersistent* AsObject() const;
  const std::any& AsAny() const;

  // Equal kinds and equal values; handler payloads are equal when both are empty.
  bool operator==(const TValue& Other) const;

private:
  std::variant<std::monostate, std::int64_t, bool, double, String, TPersistent*, std::any> FData;
};

// One published property.
struct TPropInfo {
  String Name;
  TPropKind Kind = TPropKind::pkInteger;
  std::function<TValue(const TPersistent&)> Get;
  std::function<void(TPersistent&, const TValue&)> Set; // empty: read-only
  TValue Default;                                       // empty: no default, the value always counts as set
  std::vector<String> Names; // identifiers of an enumeration's values or a set's members

  bool ReadOnly() const { return !Set; }
  // Gives an enumeration or set its identifiers (for text forms of the value); answers itself.
  TPropInfo&& WithNames(std::initializer_list<const wchar_t*> Identifiers) &&;
};

// The published properties of one class: its parent class's table, then its own entries. An entry that
// repeats a parent's name replaces it in the parent's place (a class re-publishing with a new default).
class TPropertyTable {
public:
  TPropertyTable(const TPropertyTable* Parent, std::vector<TPropInfo> Own);
  TPropertyTable(const TPropertyTable&) = delete;
  TPropertyTable& operator=(const TPropertyTable&) = delete;

  // Declaration order, parents' properties first.
  const std::vector<const TPropInfo*>& List() const { return FList; }
  // Sorted by name, ignoring case.
  const std::vector<const TPropInfo*>& Sorted() const { return FSorted; }
  // By name, ignoring case; nullptr when the class does not publish it.
  const TPropInfo* Find(std::wstring_view Name) const;

private:
  std::vector<TPropInfo> FOwn;
  std::vector<const TPropInfo*> FList;
  std::vector<const TPropInfo*> FSorted;
};

namespace detail {

template <class T> struct MemberClass;
template <class C, class M> struct MemberClass<M C::*> {
  using Class = C;
  using Type = M;
};

template <class T> struct IsStdFunction : std::false_type {};
template <class Sig> struct IsStdFunction<std::function<Sig>> : std::true_type {};

template <class T> TValue ToValue(const T& V) {
  if constexpr (std::is_same_v<T, bool>)
    return TValue(V);
  else if constexpr (std::is_enum_v<T>)
    return TValue(static_cast<long long>(V));
  else if constexpr (std::is_integral_v<T>)
    return TValue(static_cast<long long>(V));
  else if constexpr (std::is_floating_point_v<T>)
    return TValue(static_cast<double>(V));
  else if constexpr (std::is_convertible_v<const T&, String>)
    return TValue(String(V));
  else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TPersistent, std::remove_pointer_t<T>>)
    return TValue(const_cast<TPersistent*>(static_cast<const TPersistent*>(V)));
  else if constexpr (IsStdFunction<T>::value)
    return V ? TValue::FromAny(std::any(V)) : TValue();
  else
    return TValue::FromAny(std::any(V));
}

[[noreturn]] void RaiseObjectMismatch(const TPersistent* Given, const char* WantedTypeName);
[[noreturn]] void RaiseHandlerMismatch(const std::any& Given);

template <class T> T FromValue(const TValue& V) {
  if constexpr (std::is_same_v<T, bool>)
    return V.AsBoolean();
  else if constexpr (std::is_enum_v<T>)
    return static_cast<T>(V.AsInteger());
  else if constexpr (std::is_integral_v<T>)
    return static_cast<T>(V.AsInteger());
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(V.AsFloat());
  else if constexpr (std::is_same_v<T, String>)
    return V.AsString();
  else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TPersistent, std::remove_pointer_t<T>>) {
    TPersistent* Obj = V.AsObject();
    if (!Obj) return nullptr;
    auto* Cast = dynamic_cast<T>(Obj);
    if (!Cast) RaiseObjectMismatch(Obj, typeid(std::remove_pointer_t<T>).name());
    return Cast;
  } else {
    if (V.IsEmpty()) return T{};
    const std::any& A = V.AsAny();
    if (!A.has_value()) return T{};
    const T* P = std::any_cast<T>(&A);
    if (!P) RaiseHandlerMismatch(A);
    return *P;
  }
}

template <class C, class R> TValue GetVia(R (C::*Get)() const, const TPersistent& Obj) {
  return ToValue<std::remove_cvref_t<R>>((static_cast<const C&>(Obj).*Get)());
}

// Reading: a field, or a const member function answering the value.
template <class G> auto MakeGetter(G Get) {
  static_assert(std::is_member_pointer_v<G>, "a getter is a field or a const member function");
  if constexpr (std::is_member_object_pointer_v<G>) {
    using C = typename MemberClass<G>::Class;
    return [Get](const TPersistent& Obj) { return ToValue(static_cast<const C&>(Obj).*Get); };
  } else {
    return [Get](const TPersistent& Obj) { return GetVia(Get, Obj); };
  }
}

template <class C, class A> void SetVia(void (C::*Set)(A), TPersistent& Obj, const TValue& V) {
  (static_cast<C&>(Obj).*Set)(FromValue<std::remove_cvref_t<A>>(V));
}
template <class C, class A>
void SetVia(void (C::*Set)(int, A), int Index, TPersistent& Obj, const TValue& V) {
  (static_cast<C&>(Obj).*Set)(Index, FromValue<std::remove_cvref_t<A>>(V));
}

} // namespace detail

// A write path through a setter that takes an index first (one setter serving several properties).
template <class S> struct TIndexedSetter {
  S Setter;
  int Index;
};

// Builds table entries. A getter is a field (`&C::FValue`) or a const member function (`&C::GetValue`); a
// setter is a field, a member function taking the value (`&C::SetValue`), TProp::Indexed(&C::SetByIndex, 2),
// or nullptr for a read-only property. The value type comes from the getter and setter; the kind says how
// the value is to be understood (an integer that is a colour, an enumeration, a set).
//
//   static const TPropertyTable Table(&FXPersistentColor::ClassProperties(), {
//       TProp::Boolean(L"Enabled", &FXColorSets::FEnable, &FXColorSets::SetEnabled, false),
//       TProp::Color(L"Accent", &FXColorSets::FAccent, TProp::Indexed(&FXColorSets::SetByIndex, 0)),
//   });
struct TProp {
  template <class S> static TIndexedSetter<S> Indexed(S Setter, int Index) { return {Setter, Index}; }

  template <class G, class S>
  static TPropInfo Make(TPropKind Kind, const wchar_t* Name, G Get, S Set, TValue Default = {}) {
    TPropInfo P;
    P.Name = Name;
    P.Kind = Kind;
    P.Get = detail::MakeGetter(Get);
    if constexpr (std::is_null_pointer_v<S>) {
      // read-only
    } else if constexpr (std::is_member_object_pointer_v<S>) {
      using C = typename detail::MemberClass<S>::Class;
      using M = typename detail::MemberClass<S>::Type;
      P.Set = [Set](TPersistent& Obj, const TValue& V) {
        static_cast<C&>(Obj).*Set = detail::FromValue<M>(V);
      };
    } else if constexpr (std::is_member_function_pointer_v<S>) {
      P.Set = [Set](TPersistent& Obj, const TValue& V) { detail::SetVia(Set, Obj, V); };
    } else {
      P.Set = [Set](TPersistent& Obj, const TValue& V) { detail::SetVia(Set.Setter, Set.Index, Obj, V); };
    }
    P.Default = std::move(Default);
    return P;
  }

  template <class G, class S> static TPropInfo Integer(const wchar_t* N, G Get, S Set, TValue Default = {}) {
    return Make(TPropKind::pkInteger, N, Get, Set, std::move(Default));
  }
  template <class G, class S> static TPropInfo Boolean(const wchar_t* N, G Get, S Set, TValue Default = {}) {
    return Make(TPropKind::pkBoolean, N, Get, Set, std::move(Default));
  }
  template <class G, class S> static TPropInfo Color(const wchar_t* N, G Get, S Set, TValue Default = {}) {
    return Make(TPropKind::pkColor, N, Get, Set, std::move(Default));
  }
  template <class G, class S> static TPropInfo Str(const wchar_t* N, G Get, S Set, TValue Default = {}) {
    return Make(TPropKind::pkString, N, Get, Set, std::move(Default));
  }
  template <class G, class S> static TPropInfo Enum(const wchar_t* N, G Get, S Set, TValue Default = {}) {
    return Make(TPropKind::pkEnumeration, N, Get, Set, std::move(Default));
  }
  template <class G, class S> static TPropInfo Set(const wchar_t* N, G Get, S Set_, TValue Default = {}) {
    return Make(TPropKind::pkSet, N, Get, Set_, std::move(Default));
  }
  template <class G, class S> static TPropInfo Float(const wchar_t* N, G Get, S Set, TValue Default = {}) {
    return Make(TPropKind::pkFloat, N, Get, Set, std::move(Default));
  }
  // A persistent object held by the class (a colour set, a font); the setter usually assigns into it.
  template <class G, class S> static TPropInfo Object(const wchar_t* N, G Get, S Set) {
    return Make(TPropKind::pkObject, N, Get, Set);
  }
  // An event: a handler object (std::function); unassigned is its default.
  template <class G, class S> static TPropInfo Event(const wchar_t* N, G Get, S Set) {
    return Make(TPropKind::pkEvent, N, Get, Set);
  }
};

// ---- Persistent objects --------------------------------------------------------------------------------

class TPersistent {
public:
  TPersistent() = default;
  virtual ~TPersistent() = default;

  // Copies Source into this object. The base hands over to Source.AssignTo, whose base raises
  // EConvertError ("Cannot assign a <source class> to a <target class>.").
  virtual void Assign(const TPersistent& Source);

  // The class's published properties; nullptr when it publishes none. A publishing class overrides it
  // to answer its static table.
  virtual const TPropertyTable* PublishedProperties() const { return nullptr; }

  // The class name without namespace ("FXColorSets").
  String ClassName() const;

protected:
  // Copying is for derived classes that choose to allow it; from outside, objects are copied by Assign.
  TPersistent(const TPersistent&) = default;
  TPersistent& operator=(const TPersistent&) = default;

  virtual void AssignTo(TPersistent& Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// Published properties by name (names ignore case). Unknown names raise EPropertyError, writing a
// read-only property raises EPropertyError, a value of the wrong kind raises EConvertError.
const TPropInfo* FindPublished(const TPersistent& Obj, std::wstring_view Name); // nullptr when unpublished
std::vector<const TPropInfo*> PublishedList(const TPersistent& Obj);            // declaration order
std::vector<const TPropInfo*> PublishedSorted(const TPersistent& Obj);          // sorted by name
TValue GetPublished(const TPersistent& Obj, std::wstring_view Name);
void SetPublished(TPersistent& Obj, std::wstring_view Name, const TValue& Value);
// Copies every property Source publishes, in Source's name order, that Dest also publishes and can write,
// through Dest's write path (notifying setters run). Nothing else is copied.
void AssignPublished(TPersistent& Dest, const TPersistent& Source);
// Whether the property's current value differs from its declared default. A property without a default
// always counts as differing, except a string (default empty), a float (default 0) and an event
// (default unassigned); an object property counts as differing (its own properties decide what it holds).
bool DiffersFromDefault(const TPersistent& Obj, const TPropInfo& Prop);
bool DiffersFromDefault(const TPersistent& Obj, std::wstring_view Name);

// ---- Components ----------------------------------------------------------------------------------------

enum TComponentStateItem : std::uint8_t { csLoading, csReading, csDesigning, csDestroying };

// A small set of component states: `Comp->ComponentState().Contains(csReading)`.
class TComponentState {
public:
  constexpr TComponentState() = default;
  constexpr TComponentState(std::initializer_list<TComponentStateItem> Items) {
    for (auto I : Items)
      Include(I);
  }
  constexpr bool Contains(TComponentStateItem I) const { return (FBits >> I) & 1u; }
  constexpr void Include(TComponentStateItem I) { FBits = static_cast<std::uint8_t>(FBits | (1u << I)); }
  constexpr void Exclude(TComponentStateItem I) { FBits = static_cast<std::uint8_t>(FBits & ~(1u << I)); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TComponentState&) const = default;

private:
  std::uint8_t FBits = 0;
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
  // With an owner, the owner takes the component into its list and frees it. Without one, whoever made it
  // frees it (for example with std::unique_ptr).
  explicit TComponent(TComponent* AOwner);
  // Marks the component and everything it owns as destroying, drops hand-overs queued for them, frees what
  // it owns (the last-made first), leaves its owner's list and tells those that asked for free
  // notification.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError for an index outside 0..ComponentCount()-1.
  TComponent* Components(int Index) const;
  // The place in the owner's list (the order of creation unless moved); -1 without an owner.
  int ComponentIndex() const;
  void SetComponentIndex(int Value);
  // Ownership transfer: takes AComponent from its present owner (if any) into this one's list / gives it up
  // (the caller then owns it).
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last-made first. The destructor does it; a derived class can do it
  // earlier when its owned components need it to be whole while they go.
  void DestroyComponents();
  // The owned component of that name (ignoring case), or nullptr.
  TComponent* FindComponent(std::wstring_view AName) const;

  const String& Name() const { return FName; }
  // An identifier (letters, digits, '_', not starting with a digit) or empty, unique among the owner's
  // components ignoring case; otherwise raises EComponentError.
  virtual void SetName(const String& NewName);
  std::intptr_t Tag() const { return FTag; }
  void SetTag(std::intptr_t Value) { FTag = Value; }

  TComponentState ComponentState() const { return FComponentState; }
  // Building from a design: Loading() before the properties are set, Loaded() after (clears csLoading; a
  // derived class extends it to finish its set-up). SetReading marks the span in which stored values are
  // streamed in, when setters do not notify.
  virtual void Loading();
  virtual void Loaded();
  void SetReading(bool Value);
  // Marks this component (and, with Children, what it owns) as being designed.
  void SetDesigning(bool Value, bool Children = true);
  // Enters csDestroying for this component and everything it owns and drops hand-overs queued for them,
  // so that no worker reaches them any more. The destructor does this; a derived class whose destructor
  // waits for its workers calls it first, before it frees anything a hand-over could use.
  void Destroying();

  // Asks to be told (Notification with opRemove) when AComponent is destroyed; mutual, so either side may
  // go first. Owners hear of their own components without asking.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

protected:
  // AComponent was inserted into / removed from the list of this component or of an owner above it (the
  // base passes the news on to what this component owns), or (opRemove) a component this one asked about
  // is being destroyed. Clear references to it here and call the base.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void ValidateRename(const String& NewName) const;
  friend class TLoadScope;

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  String FName;
  std::intptr_t FTag = 0;
  TComponentState FComponentState;
};

// Builds a component tree from its design, in code. While the scope lives, Root (through Loading()) and
// every component made (or inserted) with an owner that is reading its design are in csLoading and
// csReading, so setters that
// notify or repaint keep quiet while the stored values go in. Finish() clears csReading everywhere, then
// calls Loaded() on Root and on each joined component still alive, in the order they joined. Leaving the
// scope without Finish (an exception while building) clears both states and calls no Loaded().
// Main thread only; scopes may nest (a frame built inside a form).
class TLoadScope {
public:
  explicit TLoadScope(TComponent& Root);
  ~TLoadScope();
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;

  void Finish();

private:
  friend class TComponent;
  void Join(TComponent* Component);

  std::vector<TComponentRef> FJoined;
  TLoadScope* FOuter;
  bool FFinished = false;
};

// ---- Interfaces ----------------------------------------------------------------------------------------

// Asks an object whether it implements interface I (an abstract class such as FXControl). The answer is a
// plain pointer into the same object: it never owns, counts or frees anything.
template <class I, class T> I* Supports(T* Obj) noexcept {
  static_assert(std::is_polymorphic_v<T>, "interfaces are asked of polymorphic objects");
  return dynamic_cast<I*>(Obj);
}
template <class I, class T> const I* Supports(const T* Obj) noexcept {
  static_assert(std::is_polymorphic_v<T>, "interfaces are asked of polymorphic objects");
  return dynamic_cast<const I*>(Obj);
}

} // namespace plat
