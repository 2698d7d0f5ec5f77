/*
 * Answers screen readers over MSAA for a window that describes itself through a callback.
 * TAccessibleHost puts the callback in shared state and hands out one reference-counted
 * TAccessibleObject, which calls it for a fresh TAccessibleTree whenever an answer depends on the
 * window's content, then picks the asked element and copies out what is wanted. Host and object
 * both hold the shared state, so a client may keep the object longer than the host lives: the
 * host's destructor empties the callback, and such questions then fail with CO_E_OBJNOTCONNECTED.
 * NotifyAccessible works in the other direction and raises events for clients.
 */
#include "platform/win32/Accessible.h"

#include <windows.h>
#include <oleacc.h>

#include <atomic>
#include <new>
#include <utility>

namespace plat {

// Held by both the host and the object, so the object can still test Source after the host's
// memory is gone.
struct TAccessibleHost::TShared {
  TAccessibleSource Source; // emptied when the host goes
};

namespace {

// The caller owns the returned string. The length is passed explicitly, so embedded null
// characters survive; the result is null when memory runs out.
BSTR ToBstr(const String& Text) {
  return ::SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()));
}

// COM interfaces are released, never deleted through, so they have no virtual destructor.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// An MSAA object over a source. Its children are simple elements (no objects of their own), addressed by
// their 1-based place in the source's list.
class TAccessibleObject final : public IAccessible {
public:
  explicit TAccessibleObject(std::shared_ptr<TAccessibleHost::TShared> Shared) : FShared(std::move(Shared)) {}
  virtual ~TAccessibleObject() = default;
  TAccessibleObject(const TAccessibleObject&) = delete;
  TAccessibleObject& operator=(const TAccessibleObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Out) override {
    if (Out == nullptr) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDispatch) || IsEqualIID(Iid, IID_IAccessible)) {
      *Out = static_cast<IAccessible*>(this);
      // Each interface pointer handed out carries its own reference, which the client must
      // release.
      AddRef();
      return S_OK;
    }
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because no member may be touched after delete this.
    const ULONG Left = --FRefs;
    if (Left == 0) delete this;
    return Left;
  }

  // IDispatch: screen readers call IAccessible directly; no type information is offered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* Count) override {
    if (Count == nullptr) return E_POINTER;
    *Count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** Info) override {
    if (Info != nullptr) *Info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** Parent) override {
    if (Parent == nullptr) return E_POINTER;
    *Parent = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* Count) override {
    if (Count == nullptr) return E_POINTER;
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    *Count = static_cast<long>(Tree.Children.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT Child, IDispatch** Out) override {
    if (Out == nullptr) return E_POINTER;
    *Out = nullptr;
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    if (Item(Tree, Child) == nullptr) return E_INVALIDARG;
    // S_FALSE with a null pointer tells the client to keep asking this object, passing the child
    // id.
    return S_FALSE; // a simple element: the parent answers for it
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT Child, BSTR* Out) override {
    return Text(Child, Out, &TAccessibleItem::Name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT Child, BSTR* Out) override {
    return Text(Child, Out, &TAccessibleItem::Value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT Child, BSTR* Out) override {
    return Text(Child, Out, &TAccessibleItem::Description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT Child, VARIANT* Out) override {
    return Number(Child, Out, &TAccessibleItem::Role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT Child, VARIANT* Out) override {
    return Number(Child, Out, &TAccessibleItem::State);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* Out) override {
    if (Out == nullptr) return E_POINTER;
    *Out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* File, VARIANT, long* Topic) override {
    if (File != nullptr) *File = nullptr;
    if (Topic != nullptr) *Topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT Child, BSTR* Out) override {
    return Text(Child, Out, &TAccessibleItem::Shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* Out) override {
    if (Out == nullptr) return E_POINTER;
    ::VariantInit(Out);
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    // Zero is CHILDID_SELF and a valid answer, so only a negative value means that nothing has the
    // focus.
    if (Tree.Focus < 0) return S_FALSE;
    return AnswerLong(Out, Tree.Focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* Out) override {
    if (Out == nullptr) return E_POINTER;
    ::VariantInit(Out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT Child, BSTR* Out) override {
    return Text(Child, Out, &TAccessibleItem::DefaultAction);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE accLocation(long* X, long* Y, long* W, long* H, VARIANT Child) override {
    if (X == nullptr || Y == nullptr || W == nullptr || H == nullptr) return E_POINTER;
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    // It points into the local Tree and is valid only until this method returns.
    const TAccessibleItem* It = Item(Tree, Child);
    if (It == nullptr) return E_INVALIDARG;
    *X = It->Bounds.Left;
    *Y = It->Bounds.Top;
    *W = It->Bounds.Width();
    *H = It->Bounds.Height();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long Direction, VARIANT Start, VARIANT* Out) override {
    if (Out == nullptr) return E_POINTER;
    ::VariantInit(Out);
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    // Besides refusing unknown ids, this guarantees that Start holds a VT_I4, so lVal can be read
    // below.
    if (Item(Tree, Start) == nullptr) return E_INVALIDARG;
    const long Count = static_cast<long>(Tree.Children.size());
    const long From = Start.lVal;
    // Zero stands for no such neighbour and is turned into S_FALSE by the range check at the end.
    long To = 0;
    switch (Direction) {
    case NAVDIR_FIRSTCHILD:
      // Only the object itself has children; asked of a simple element, this finds nothing.
      To = From == CHILDID_SELF ? 1 : 0;
      break;
    case NAVDIR_LASTCHILD:
      To = From == CHILDID_SELF ? Count : 0;
      break;
    case NAVDIR_NEXT:
    case NAVDIR_DOWN:
    case NAVDIR_RIGHT:
      // The object itself has no siblings here. All directions follow list order and ignore the
      // positions on the screen.
      To = From == CHILDID_SELF ? 0 : From + 1;
      break;
    case NAVDIR_PREVIOUS:
    case NAVDIR_UP:
    case NAVDIR_LEFT:
      To = From == CHILDID_SELF ? 0 : From - 1;
      break;
    default:
      return E_INVALIDARG;
    }
    // Catches both ends of the list and the empty list. With 3 children, next from 3 gives 4 and
    // previous from 1 gives 0, and both answer S_FALSE with an empty VARIANT.
    if (To < 1 || To > Count) return S_FALSE;
    return AnswerLong(Out, To);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long X, long Y, VARIANT* Out) override {
    if (Out == nullptr) return E_POINTER;
    ::VariantInit(Out);
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    const TPoint P(X, Y);
    // The topmost shown part: later parts lie above earlier ones.
    for (long I = static_cast<long>(Tree.Children.size()); I >= 1; --I) {
      const TAccessibleItem& C = Tree.Children[static_cast<std::size_t>(I - 1)];
      // Hidden parts stay in the list to keep the ids steady, so they must be skipped here or they
      // would cover what is shown beneath them.
      if ((C.State & STATE_SYSTEM_INVISIBLE) == 0 && C.Bounds.Contains(P)) {
        return AnswerLong(Out, I);
      }
    }
    // Children are tried first, so the object answers for itself only where no shown part lies
    // under the point.
    if (!Tree.Self.Bounds.Contains(P)) return S_FALSE;
    return AnswerLong(Out, CHILDID_SELF);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT Child) override {
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    const TAccessibleItem* It = Item(Tree, Child);
    if (It == nullptr) return E_INVALIDARG;
    // The state is checked again at the moment of the call, since the part may have been disabled
    // or hidden after the client last asked.
    if (!It->DoDefault || (It->State & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE)) != 0)
      return DISP_E_MEMBERNOTFOUND;
    // The callable belongs to the local Tree, so it stays alive while it runs even if the source
    // is emptied meanwhile.
    It->DoDefault();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
  // Returns false both when the host is gone and when the source throws, so callers report either
  // case as a disconnected object.
  bool Read(TAccessibleTree& Tree) const {
    if (!FShared->Source) return false;
    try {
      Tree = FShared->Source();
      return true;
    } catch (...) {
      return false; // nothing escapes into the client
    }
  }
  // A number (a child id, CHILDID_SELF, a role, a state) as a VARIANT answer.
  static HRESULT AnswerLong(VARIANT* Out, long Value) {
    Out->vt = VT_I4;
    Out->lVal = Value;
    return S_OK;
  }
  // Resolves a child id to its element: 0 is the object itself and 1 to the number of children are
  // the parts, so id 3 is Children[2]. Other ids or variant types give null. The result points
  // into Tree and must not outlive it.
  static const TAccessibleItem* Item(const TAccessibleTree& Tree, const VARIANT& Child) {
    if (Child.vt != VT_I4) return nullptr;
    if (Child.lVal == CHILDID_SELF) return &Tree.Self;
    if (Child.lVal < 1 || static_cast<std::size_t>(Child.lVal) > Tree.Children.size()) return nullptr;
    return &Tree.Children[static_cast<std::size_t>(Child.lVal - 1)];
  }
  // Shared by the string properties, with Field choosing the member. Out is cleared before
  // anything can fail, so the client never sees a stale pointer.
  HRESULT Text(const VARIANT& Child, BSTR* Out, String TAccessibleItem::*Field) const {
    if (Out == nullptr) return E_POINTER;
    *Out = nullptr;
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    const TAccessibleItem* It = Item(Tree, Child);
    if (It == nullptr) return E_INVALIDARG;
    // An empty text is reported as having no such property, with Out left null.
    if ((It->*Field).empty()) return S_FALSE;
    *Out = ToBstr(It->*Field);
    return *Out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // The counterpart of Text for role and state. Zero is passed on as an ordinary value, not as a
  // missing one.
  HRESULT Number(const VARIANT& Child, VARIANT* Out, long TAccessibleItem::*Field) const {
    if (Out == nullptr) return E_POINTER;
    ::VariantInit(Out);
    TAccessibleTree Tree;
    if (!Read(Tree)) return CO_E_OBJNOTCONNECTED;
    const TAccessibleItem* It = Item(Tree, Child);
    if (It == nullptr) return E_INVALIDARG;
    return AnswerLong(Out, It->*Field);
  }

  // Starts at 1 for the creator: that reference is the one the host keeps in FObject.
  std::atomic<ULONG> FRefs{1};
  std::shared_ptr<TAccessibleHost::TShared> FShared;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace

TAccessibleHost::TAccessibleHost(TAccessibleSource Source) : FShared(std::make_shared<TShared>()) {
  FShared->Source = std::move(Source);
}

TAccessibleHost::~TAccessibleHost() {
  // Must happen even though the host drops its share, because a client's reference can keep the
  // object and the shared state alive.
  FShared->Source = nullptr;
  // Gives up only the host's own reference; the object deletes itself once the last client has
  // released it.
  if (FObject != nullptr) FObject->Release();
}

IAccessible* TAccessibleHost::Object() {
  // Made at the first request and reused afterwards. If the allocation fails, null is returned and
  // the next call tries again.
  if (FObject == nullptr) FObject = new (std::nothrow) TAccessibleObject(FShared);
  // This reference belongs to the caller and comes on top of the one the host keeps.
  if (FObject != nullptr) FObject->AddRef();
  return FObject;
}

bool TAccessibleHost::Answer(WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  // Object ids are 32-bit values, and OBJID_CLIENT is negative. Comparing the low 32 bits matches
  // whether or not LParam was sign-extended to 64 bits.
  if (static_cast<DWORD>(LParam) != static_cast<DWORD>(OBJID_CLIENT)) return false;
  IAccessible* Object = this->Object();
  if (Object == nullptr) return false;
  Result = ::LresultFromObject(IID_IAccessible, WParam, Object);
  // Balances the reference from Object(); LresultFromObject keeps what it needs for the client by
  // itself.
  Object->Release();
  return true;
}

void NotifyAccessible(DWORD Event, HWND Window, long ChildId) {
  // ChildId must follow the same numbering as the source's list, since clients come back with it
  // to ask what changed.
  if (Window != nullptr) ::NotifyWinEvent(Event, Window, OBJID_CLIENT, ChildId);
}

} // namespace plat
