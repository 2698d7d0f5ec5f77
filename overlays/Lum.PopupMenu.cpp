/*
 * Keeps a tree of menu items, opens and closes the popups that show it, runs a chosen item, and
 * works out rows, placement and keys. A container owns a list of items, and a listed item points
 * back at its container, so whichever goes first has to detach itself from the other. Stream data
 * is read into temporary objects before it replaces the current content. The topmost component
 * owns the colours in use, and submenus point at them. The functions in the popup namespace work
 * on plain values alone and touch no menu.
 */
#include "overlays/Lum.PopupMenu.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <utility>

namespace lum {

using namespace plat;

// ---- FXPopupItems ---------------------------------------------------------------------------------------

FXPopupItems::FXPopupItems(FXPopupContainer* AOwner) : TMPersistent(AOwner), FOwner(AOwner) {}

FXPopupItems::~FXPopupItems() {
  // Items still listed (the list does not free them) must not report back to a list that is gone.
  for (FXPopupItem* I : FItems)
    I->FParent = nullptr;
}

FXPopupItem* FXPopupItems::Item(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(L"Menu item index out of bounds (" + std::to_wstring(Index) + L").");
  return FItems[static_cast<std::size_t>(Index)];
}

// Compares the whole text exactly, case included; among items with equal texts the first one is
// found.
int FXPopupItems::IndexOf(const String& AText) const {
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->Text() == AText) return static_cast<int>(I);
  return -1;
}

// Items are compared as containers: an item's own destructor asks when it is no FXPopupItem any more.
int FXPopupItems::IndexOfItem(const FXPopupContainer* AItem) const {
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (static_cast<const FXPopupContainer*>(FItems[I]) == AItem) return static_cast<int>(I);
  return -1;
}

// Takes the item out of its former list before appending it, so an item sits in one list at a
// time; adding one already listed here moves it to the end. The walk up from FOwner refuses a
// cycle before anything has changed.
void FXPopupItems::Add(FXPopupItem* AItem) {
  if (!AItem) return;
  for (const FXPopupContainer* C = FOwner; C; C = C->FParent)
    if (C == AItem) throw EInvalidOperation(L"A menu item cannot hold itself or a menu above it.");
  if (AItem->FParent) AItem->FParent->FItems->Forget(AItem);
  FItems.push_back(AItem);
  AItem->FParent = FOwner;
}

// Only drops the pointer: FParent is left to the caller, and an item that is not listed is no
// error.
void FXPopupItems::Forget(const FXPopupContainer* AItem) {
  std::erase_if(FItems,
                [&](const FXPopupItem* I) { return static_cast<const FXPopupContainer*>(I) == AItem; });
}

void FXPopupItems::Delete(int Index, bool AndFree) {
  FXPopupItem* I = Item(Index);
  FItems.erase(FItems.begin() + Index);
  // With FParent cleared first, the item's destructor does not come back to this list. A bad index
  // has already thrown in Item, before the erase.
  I->FParent = nullptr;
  if (AndFree) delete I;
}

void FXPopupItems::Clear(bool AndFree) {
  std::vector<FXPopupItem*> Old;
  // The list is emptied before the first item is freed, so code that runs during a destructor
  // finds no half-deleted entries here. Without AndFree the items live on with no parent, and the
  // caller has to keep track of them.
  Old.swap(FItems);
  for (FXPopupItem* I : Old) {
    I->FParent = nullptr;
    if (AndFree) delete I;
  }
}

void FXPopupItems::DefineProperties(TFiler& Filer) {
  // Always written, also for an empty list, so that a stream states the whole tree.
  Filer.DefineBinaryProperty(
      L"Item", [this](TStream& S) { ReadItems(S); }, [this](TStream& S) { WriteItems(S); }, true);
}

void FXPopupItems::WriteItems(TStream& S) {
  const auto N = static_cast<std::int32_t>(FItems.size());
  // The count goes out lowest byte first whatever the machine's byte order: 258 items give 02 01
  // 00 00.
  const std::uint8_t Count[4] = {static_cast<std::uint8_t>(N), static_cast<std::uint8_t>(N >> 8),
                                 static_cast<std::uint8_t>(N >> 16), static_cast<std::uint8_t>(N >> 24)};
  S.WriteBuffer(Count, 4);
  for (FXPopupItem* I : FItems)
    TWriter(S).WriteRootComponent(*I);
}

void FXPopupItems::ReadItems(TStream& S) {
  std::uint8_t Count[4];
  if (S.Read(Count, 4) != 4) throw EReadError(L"The menu's item list has no item count.");
  const std::int32_t N =
      static_cast<std::int32_t>(std::uint32_t{Count[0]} | std::uint32_t{Count[1]} << 8 |
                                std::uint32_t{Count[2]} << 16 | std::uint32_t{Count[3]} << 24);
  // Each item is a whole stream: at least its signature, two empty names and two end markers.
  constexpr std::int64_t SmallestItem = 8;
  // Checked before the reserve, so a damaged count cannot ask for a huge allocation: with 80 bytes
  // left, a count above 10 is refused.
  if (N < 0 || N > (S.Size() - S.Position()) / SmallestItem)
    throw EReadError(L"The menu's item count " + std::to_wstring(N) + L" does not match its data.");
  // Holds the new items until the last one has been read. If a read throws, they are freed here
  // and the current list stays as it was, because Clear comes only afterwards.
  std::vector<std::unique_ptr<FXPopupItem>> Read;
  Read.reserve(static_cast<std::size_t>(N));
  for (std::int32_t I = 0; I < N; ++I) {
    auto Item = std::make_unique<FXPopupItem>();
    // Owned by this list's container while it is read, but not listed yet: a radio item read checked
    // does not uncheck the items read before it.
    Item->FParent = FOwner;
    TReader(S).ReadRootComponent(*Item);
    // Cleared again so that Add sees an item without a parent and has no former list to take it
    // from.
    Item->FParent = nullptr;
    Read.push_back(std::move(Item));
  }
  Clear(true);
  for (auto& Item : Read)
    Add(Item.release());
}

// ---- FXPopupContainer -----------------------------------------------------------------------------------

FXPopupContainer::FXPopupContainer(TComponent* AOwner)
    : TComponent(AOwner), FText(Name()),
#ifdef _WIN32
      FImage(std::make_unique<FXIconSelect>(this)),
#endif
      FItems(std::make_unique<FXPopupItems>(this)) {
  SetChecked(false);
}

#ifdef _WIN32
// Copies the settings into the image owned here and does not keep Value; null and the image itself
// are ignored.
void FXPopupContainer::SetImage(FXIconSelect* Value) {
  if (Value && Value != FImage.get()) FImage->Assign(*Value);
}
#endif

FXPopupContainer::~FXPopupContainer() {
  // The children go first, each detached by Clear, and then this object leaves its parent's list.
  // Delete and Clear have already reset FParent, so for them the second step does nothing.
  FItems->Clear(true);
  if (FParent) FParent->FItems->Forget(this);
}

// A radio group is an unbroken run of radio items in one list. With radio items A and B, a plain
// item, then radio item C, checking B unchecks A and leaves C alone. The neighbours' fields are
// written directly, since their own SetChecked would walk the group again and clear this item.
void FXPopupContainer::SetChecked(bool Value) {
  FChecked = Value;
  if (!FRadioItem || !FParent) return;
  const int Index = MenuIndex();
  // An item that is still being read has a parent but no place in its list yet.
  if (Index < 0) return;
  FXPopupItems& Siblings = *FParent->FItems;
  for (int I = Index - 1; I >= 0 && Siblings.Item(I)->RadioItem(); --I)
    Siblings.Item(I)->FChecked = false;
  for (int I = Index + 1; I < Siblings.Count() && Siblings.Item(I)->RadioItem(); ++I)
    Siblings.Item(I)->FChecked = false;
}

// Only true has an effect; false leaves the text alone, so setting it on an ordinary item does not
// cost the item its caption.
void FXPopupContainer::SetIsSeparator(bool Value) {
  if (Value) FText = L"-";
}

int FXPopupContainer::MenuIndex() const {
  return FParent ? FParent->FItems->IndexOfItem(this) : -1;
}

void FXPopupContainer::SaveToStream(TStream& AStream) {
  TWriter(AStream).WriteRootComponent(*this);
}

void FXPopupContainer::LoadFromStream(TStream& AStream) {
  // Reading into a blank object first means that a stream that fails halfway leaves this one
  // unchanged.
  std::unique_ptr<FXPopupContainer> Read = NewBlank();
  TReader(AStream).ReadRootComponent(*Read);
  TakeOver(*Read);
}

// Moves the settings and child items over from a freshly read object. Event handlers are not among
// them, so this object keeps its own.
void FXPopupContainer::TakeOver(FXPopupContainer& From) {
  FText = From.FText;
  FHint = From.FHint;
  FShortCut = From.FShortCut;
  FAutoCheck = From.FAutoCheck;
  FEnabled = From.FEnabled;
  FDefault = From.FDefault;
  FRadioItem = From.FRadioItem;
  FVisible = From.FVisible;
#ifdef _WIN32
  FImage->Assign(*From.FImage);
#endif
  // Has to follow the copy of FRadioItem, which decides whether the neighbours are unchecked.
  SetChecked(From.FChecked);
  std::vector<FXPopupItem*> Items;
  // The children are taken out of From's list and lose their parent, otherwise From's destructor
  // would free them. The old children are freed only after that, and Add then sets the new parent.
  Items.swap(From.FItems->FItems);
  for (FXPopupItem* I : Items)
    I->FParent = nullptr;
  FItems->Clear(true);
  for (FXPopupItem* I : Items)
    FItems->Add(I);
}

// ---- FXPopupComponent -----------------------------------------------------------------------------------

FXPopupComponent::FXPopupComponent(TComponent* AOwner)
    : FXPopupContainer(AOwner), FCustomColors(std::make_unique<FXColorSets>(this)),
      FOwnDrawColors(std::make_unique<FXColorSet>()), FDrawColors(FOwnDrawColors.get()) {
  if (auto* Menu = dynamic_cast<FXPopupMenu*>(AOwner)) {
    FAnimType = Menu->FAnimType;
    FCustomColors->Assign(*Menu->FCustomColors);
  }
}

FXPopupComponent::~FXPopupComponent() {
  // Hand-overs of a running opening are dropped before anything they would touch goes.
  Destroying();
}

void FXPopupComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The window can be freed by someone else; both pointers to it are dropped together so that
  // neither is used afterwards.
  if (Operation == TOperation::opRemove && AComponent == FWindowComponent) {
    FWindow = nullptr;
    FWindowComponent = nullptr;
  }
  FXPopupContainer::Notification(AComponent, Operation);
}

int FXPopupComponent::OpenSubmenuIndex() const {
  for (int I = 0; I < GetMenuItemCount(); ++I)
    if (GetMenuItem(I)->IsShown()) return I;
  return -1;
}

// Closes this popup and then the ones it was opened from, up to the one with no FParentPopup.
void FXPopupComponent::CloseWindowsBackwards() {
  CloseMenu(false);
  if (FParentPopup) FParentPopup->CloseWindowsBackwards();
}

// Closes the open submenus below this popup. The recursive call passes true, so with CloseSelf
// false only this popup stays open.
void FXPopupComponent::CloseWindowsForward(bool CloseSelf) {
  if (CloseSelf) CloseMenu(false);
  const int Open = OpenSubmenuIndex();
  if (Open >= 0) GetMenuItem(Open)->CloseWindowsForward(true);
}

void FXPopupComponent::UpdateTheme(bool UpdateChildren) {
  if (auto* Owner = dynamic_cast<FXPopupComponent*>(ParentContainer())) {
    FAnimType = Owner->FAnimType;
    // A submenu shares its owner's colour set by pointer and loads none itself, so the owner has
    // to be updated before its items.
    FDrawColors = Owner->FDrawColors;
  } else {
    // Goes back to the own set before loading: an item that was in a menu earlier may still point
    // at that menu's colours, and loading would overwrite them.
    FDrawColors = FOwnDrawColors.get();
    if (FCustomColors->Enabled()) {
      FDrawColors->LoadFrom(*FCustomColors, ThemeIsDark());
      CopyColorsToGlass();
    } else
      LoadThemeColors(*FDrawColors);
  }
  if (!ComponentState().Contains(csReading)) RepaintWindow();
  if (IsShown() && UpdateChildren)
    for (int I = 0; I < GetMenuItemCount(); ++I)
      GetMenuItem(I)->UpdateTheme(UpdateChildren);
}

// Climbs to the container without a parent. The answer is null when that is not a menu, as with a
// loose item, and ExecuteItem has fallbacks for this.
FXPopupMenu* FXPopupComponent::TopMenu() const {
  const FXPopupContainer* C = this;
  while (C->ParentContainer())
    C = C->ParentContainer();
  return dynamic_cast<FXPopupMenu*>(const_cast<FXPopupContainer*>(C));
}

bool FXPopupComponent::ExecuteItem(int I, const std::function<void()>& CloseChain) {
  if (!ValidIndex(I)) return false;
  FXPopupItem* C = GetMenuItem(I);
  // A greyed or hidden item, a separator and a submenu's item run nothing, whichever way they are reached.
  if (C->GetMenuItemCount() > 0 || !C->Enabled() || !C->Visible() || C->IsSeparator()) return false;
  // A handler may free the item, the menu or both: each step asks whether they are still there, and a
  // handler runs from a copy, since freeing its item frees the handler itself.
  const TComponentRef Item(C);
  // A radio item that is already checked stays so; only choosing another one in its group unchecks
  // it.
  if (C->AutoCheck() && (!C->RadioItem() || !C->Checked())) {
    C->SetChecked(!C->Checked());
    if (const TPopupNotifyEvent Handler = C->OnCheck) Handler(C);
    if (!Item.Get()) return false;
  }
  FXPopupMenu* Top = TopMenu();
  const TComponentRef TopRef(Top);
  bool Close;
  // Decided before the chain closes and before any click handler runs, while item and menu are
  // still there to ask. OnClick outranks AutoCheck: an item with both follows CloseOnExecute, one
  // with AutoCheck alone follows CloseOnCheck.
  if (C->OnClick)
    Close = Top ? Top->CloseOnExecute() : true;
  else if (C->AutoCheck())
    Close = Top ? Top->CloseOnCheck() : false;
  else
    Close = Top ? Top->CloseOnNoExecuteClick() : true;
  if (Close && CloseChain) CloseChain();
  if (Top && TopRef.Get())
    if (const TOnItemClick Handler = Top->OnItemClick) Handler(Top, C, I);
  if (Item.Get())
    if (const TPopupNotifyEvent Handler = C->OnClick) Handler(C);
  return Close;
}

void FXPopupComponent::TakeOver(FXPopupContainer& From) {
  FXPopupContainer::TakeOver(From);
  // The cast is unchecked, so From must be a component of this kind, as the blank made in
  // LoadFromStream has to be. FDrawColors is not taken because it may point at a set that From
  // owns.
  auto& F = static_cast<FXPopupComponent&>(From);
  FAnimType = F.FAnimType;
  FFlatMenu = F.FFlatMenu;
  FEnableRadius = F.FEnableRadius;
  FEnableBorder = F.FEnableBorder;
  FCustomColors->Assign(*F.FCustomColors);
}

// ---- Published properties -------------------------------------------------------------------------------

namespace {

const std::initializer_list<const wchar_t*> AnimationNames = {L"Instant", L"Opacity", L"Linear", L"Square"};

template <class C> TPropInfo EventProp(const wchar_t* Name, TPopupNotifyEvent C::*Field) {
  return TProp::Event(Name, Field, Field);
}

} // namespace

const TPropertyTable& FXPopupItem::ClassProperties() {
  using I = FXPopupItem;
  // Built on the first call and shared by all items. Entries with a null setter cannot be
  // assigned: Items fills itself through its own binary property, and MenuIndex follows from the
  // place in the list.
  static const TPropertyTable Table(
      nullptr, {
                   EventProp<FXPopupContainer>(L"OnClick", &I::OnClick),
                   EventProp<FXPopupContainer>(L"OnHover", &I::OnHover),
                   EventProp<FXPopupContainer>(L"OnCheck", &I::OnCheck),
                   TProp::Str(L"Text", &I::Text, &I::SetText),
                   TProp::Str(L"Hint", &I::Hint, &I::SetHint),
#ifdef _WIN32
                   TProp::Object(L"Image", &I::Image, &I::SetImage),
#endif
                   TProp::Str(L"Shortcut", &I::Shortcut, &I::SetShortcut),
                   TProp::Boolean(L"Enabled", &I::Enabled, &I::SetEnabled, true),
                   TProp::Boolean(L"Checked", &I::Checked, &I::SetChecked, false),
                   TProp::Boolean(L"AutoCheck", &I::AutoCheck, &I::SetAutoCheck, false),
                   TProp::Boolean(L"RadioItem", &I::RadioItem, &I::SetRadioItem, false),
                   TProp::Boolean(L"IsDefault", &I::IsDefault, &I::SetIsDefault, false),
                   TProp::Boolean(L"Visible", &I::Visible, &I::SetVisible, true),
                   TProp::Object(L"Items", &I::Items, nullptr),
                   TProp::Boolean(L"IsSeparator", &I::IsSeparator, &I::SetIsSeparator), // always stored
                   TProp::Integer(L"MenuIndex", &I::MenuIndex, nullptr),
               });
  return Table;
}

const TPropertyTable* FXPopupItem::PublishedProperties() const {
  return &ClassProperties();
}

const TPropertyTable& FXPopupMenu::ClassProperties() {
  using M = FXPopupMenu;
  static const TPropertyTable Table(
      nullptr, {
                   TProp::Object(L"CustomColors", &M::CustomColors, &M::SetCustomColors),
                   TProp::Boolean(L"FlatMenu", &M::FlatMenu, &M::SetFlatMenu, false),
                   TProp::Enum(L"AnimationType", &M::AnimationType, &M::SetAnimationType,
                               static_cast<int>(FXAnimateSelection::Linear))
                       .WithNames(AnimationNames),
                   TProp::Boolean(L"EnableBorder", &M::EnableBorder, &M::SetEnableBorder, true),
                   TProp::Boolean(L"EnableRadius", &M::EnableRadius, &M::SetEnableRadius, true),
                   TProp::Object(L"Items", &M::Items, nullptr),
                   TProp::Event(L"OnPopup", &M::OnPopup, &M::OnPopup),
                   TProp::Event(L"OnBeforePopup", &M::OnBeforePopup, &M::OnBeforePopup),
                   TProp::Event(L"OnItemClick", &M::OnItemClick, &M::OnItemClick),
                   TProp::Boolean(L"CloseOnCheck", &M::CloseOnCheck, &M::SetCloseOnCheck, false),
                   TProp::Boolean(L"CloseOnExecute", &M::CloseOnExecute, &M::SetCloseOnExecute, true),
                   TProp::Boolean(L"CloseOnNoExecuteClick", &M::CloseOnNoExecuteClick,
                                  &M::SetCloseOnNoExecuteClick, true),
               });
  return Table;
}

const TPropertyTable* FXPopupMenu::PublishedProperties() const {
  return &ClassProperties();
}

FXPopupMenu::FXPopupMenu(TComponent* AOwner) : FXPopupComponent(AOwner) {
  // Fills the draw colours at once; there are no items yet to pass them on to.
  UpdateTheme(false);
}

void FXPopupMenu::Popup(int X, int Y) {
  Open(X, Y, false);
}

void FXPopupMenu::PopupFromKeyboard(int X, int Y) {
  Open(X, Y, true);
}

void FXPopupMenu::Open(int X, int Y, bool ByKeyboard) {
  bool CanPopup = true;
  if (const TOnBeforePopup Handler = OnBeforePopup) Handler(this, CanPopup, X, Y);
  if (!CanPopup) return;
  // The cues are settled when the menu opens; a further call while it is shown does not change
  // them.
  if (!IsShown()) FKeyboardCues = ByKeyboard;
  ShowPopupWindow(X, Y);
  if (const TPopupNotifyEvent Handler = OnPopup) Handler(this);
}

void FXPopupMenu::TakeOver(FXPopupContainer& From) {
  FXPopupComponent::TakeOver(From);
  auto& F = static_cast<FXPopupMenu&>(From);
  FCloseOnCheck = F.FCloseOnCheck;
  FCloseOnExecute = F.FCloseOnExecute;
  FCloseOnNoExecuteClick = F.FCloseOnNoExecuteClick;
}

// ---- Window arithmetic ----------------------------------------------------------------------------------

namespace popup {

namespace {

// value * Dpi / 96, rounded to the nearest pixel.
int AtDpi(int Value, int Dpi) {
  // Adding 48, half of 96, rounds to nearest for lengths of zero or more: 7 at 120 DPI is 8.75 and
  // gives 888 / 96 = 9. The product is 64 bits wide so that it cannot overflow.
  return static_cast<int>((static_cast<long long>(Value) * Dpi + 48) / 96);
}

} // namespace

TMetrics MetricsFor(int Dpi) {
  TMetrics M;
  if (Dpi <= 0) return M;
  M.Dpi = Dpi;
  for (int* Length :
       {&M.FirstRowTop, &M.RowHeight, &M.SeparatorHeight, &M.BottomSpace, &M.MinWidth, &M.SeparatorInset,
        &M.HoverInsetX, &M.HoverInsetY, &M.HoverCorner, &M.CheckLeft, &M.CheckRight, &M.ColumnStep,
        &M.IconWidth, &M.TextGap, &M.OutlineCorners, &M.SubmenuOverlap})
    *Length = AtDpi(*Length, Dpi);
  // Rounding could make a thin separator vanish at a low DPI, so it keeps at least one pixel.
  M.SeparatorHeight = std::max(M.SeparatorHeight, 1);
  return M;
}

// Stacks the rows from top to bottom and finds the width they need. The result has one entry for
// each input row, hidden ones included, so an index means the same row in both.
TLayout LayoutRows(const std::vector<TRowInput>& Rows, const TMetrics& M) {
  TLayout L;
  const bool AnyIcon = std::any_of(Rows.begin(), Rows.end(), [](const TRowInput& R) { return R.Icon; });
  const bool AnyCheck = std::any_of(Rows.begin(), Rows.end(), [](const TRowInput& R) { return R.Checkable; });
  int Row = M.FirstRowTop;
  for (const TRowInput& R : Rows) {
    TRowLayout Out;
    if (!R.Visible) {
      L.Rows.push_back(Out);
      continue;
    }
    Out.Top = Row;
    if (R.Separator) {
      Out.Separator = true;
      Row += M.SeparatorHeight;
      L.Rows.push_back(Out);
      continue;
    }
    int X = M.CheckLeft;
    if (AnyCheck) X += M.ColumnStep;
    if (R.Icon) Out.IconLeft = X;
    // In a menu without check marks all captions line up behind the icon column. With check marks,
    // only a row that has an icon moves its caption on: for CheckLeft 10 and ColumnStep 20, a row
    // with an icon has it at 30 and its caption at 50, while one without has its caption at 30.
    if (R.Icon || (AnyIcon && !AnyCheck)) X += M.ColumnStep;
    Out.CaptionLeft = X;
    int Need = X + R.CaptionWidth + M.TextGap;
    if (R.ShortcutWidth > 0 && !R.HasChildren) Need += R.ShortcutWidth + M.TextGap;
    if (R.HasChildren) Need += R.ArrowWidth + M.TextGap;
    // The widest row decides, so that no caption is cut by a narrower row below it.
    L.NormalWidth = std::max({L.NormalWidth, Need, M.MinWidth});
    Out.Bounds = {M.SeparatorInset, Row, 0, Row + M.RowHeight};
    Row += M.RowHeight;
    L.Rows.push_back(Out);
  }
  // The right edge waits for the final width. Hidden rows and separators were never given bounds
  // and are passed over.
  for (TRowLayout& R : L.Rows)
    if (R.Bounds.Bottom > 0) R.Bounds.Right = L.NormalWidth;
  L.NormalHeight = Row + M.BottomSpace;
  return L;
}

TPlacement PlaceWindow(int DropX, int DropY, int W, int H, const TRectArea& Desk, int CursorX, int CursorY,
                       const TRectArea& WorkArea) {
  TPlacement P{DropX, DropY, false, 0};
  P.Left = std::max(P.Left, Desk.Left);
  P.Top = std::max(P.Top, Desk.Top);
  // Too wide or too tall for the desk, the window flips to the other side of the cursor rather
  // than of the drop point.
  if (P.Left + W > Desk.Right) P.Left = CursorX - W;
  if (P.Top + H > Desk.Bottom) P.Top = CursorY - H;
  // Flipped above a point low on a tall menu's monitor (at 144 DPI a right click at y 380 put the top at
  // -62), or away from a pointer resting elsewhere, the window would leave the screen: it moves inside the
  // work area, its right and top edges giving way last.
  P.Left = std::max(std::min(P.Left, WorkArea.Right - W), WorkArea.Left);
  // The max comes last, so a window taller than the work area starts at its top. For a drop and
  // cursor at y 380, a height of 442, a desk ending at 800 and a work area from 0 to 760, the flip
  // gives -62 and this line gives 0.
  P.Top = std::max(std::min(P.Top, WorkArea.Bottom - H), WorkArea.Top);
  // Judged by the final position, so a window that was only pushed up to fit also opens upwards.
  P.Upwards = P.Top < DropY;
  P.Bottom = P.Top + H;
  return P;
}

// Moves to the next row that is no separator, without wrapping round. From row 0 with a separator
// at row 1, down gives 2; when no row is left, Current comes back.
int StepHover(const std::vector<bool>& Separators, int Current, bool Down) {
  const int Count = static_cast<int>(Separators.size());
  const auto Valid = [Count](int I) { return I >= 0 && I < Count; };
  int I = Current;
  do
    I += Down ? 1 : -1;
  while (Valid(I) && Separators[static_cast<std::size_t>(I)]);
  return Valid(I) ? I : Current;
}

int EndHover(const std::vector<bool>& Separators, int Current, bool Last) {
  const int Count = static_cast<int>(Separators.size());
  // Starts just outside the list and steps inwards. If there are only separators or no rows,
  // StepHover hands back that outside start, which the range test turns into Current.
  const int Found = StepHover(Separators, Last ? Count : -1, !Last);
  return Found >= 0 && Found < Count ? Found : Current;
}

// Finds the character after the first single ampersand, in upper case, or 0 if there is none.
// "R&&D &File" gives F: the doubled ampersand is skipped as a pair, and a lone one at the end
// marks nothing.
wchar_t AccessKey(const String& Caption) {
  for (std::size_t I = 0; I + 1 < Caption.size(); ++I)
    if (Caption[I] == L'&') {
      if (Caption[I + 1] != L'&')
        return static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(Caption[I + 1])));
      ++I; // "&&" is an ampersand
    }
  return 0;
}

String CaptionText(const String& Caption) {
  String Out;
  Out.reserve(Caption.size());
  for (std::size_t I = 0; I < Caption.size(); ++I) {
    // Drops the ampersand and keeps what follows, so "&File" becomes "File" and "R&&D" becomes
    // "R&D". One at the very end has nothing to mark and is kept.
    if (Caption[I] == L'&' && I + 1 < Caption.size()) ++I;
    Out += Caption[I];
  }
  return Out;
}

// Keys must be in upper case, as AccessKey returns them. The search prefers a match after Current
// and otherwise takes the first, so repeated presses cycle: for F, S, F, pressing f goes from row
// 0 to 2 and then back to 0, with Matches 2 both times. Without a match it answers -1.
int FindAccessKey(const std::vector<wchar_t>& Keys, wchar_t Key, int Current, int& Matches) {
  const int Count = static_cast<int>(Keys.size());
  Key = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(Key)));
  Matches = 0;
  int Next = -1, First = -1;
  for (int I = 0; I < Count; ++I) {
    if (Key == 0 || Keys[static_cast<std::size_t>(I)] != Key) continue;
    ++Matches;
    if (First < 0) First = I;
    if (Next < 0 && I > Current) Next = I;
  }
  return Next >= 0 ? Next : First;
}

// One step of the opening animation, with V as the height reached so far.
TOpeningFrame OpeningFrame(FXAnimateSelection Kind, int V, int EndValue, int NormalWidth, int Bottom,
                           bool Upwards) {
  TOpeningFrame F;
  F.Height = V;
  if (Kind == FXAnimateSelection::Square) {
    F.SetsWidth = true;
    // The width grows from 50 to NormalWidth in step with the height: for EndValue 200 and
    // NormalWidth 250, V 100 gives 0.5 * 200 + 50 = 150. An EndValue of zero would divide by zero,
    // so the full width is used.
    F.Width = EndValue > 0 ? static_cast<int>(static_cast<double>(V) / EndValue * (NormalWidth - 50)) + 50
                           : NormalWidth;
  }
  if (Upwards) {
    F.SetsTop = true;
    // The bottom edge stays put while the top rises: for Bottom 442 and V 100 the top is at 342.
    F.Top = Bottom - V;
  }
  return F;
}

} // namespace popup

} // namespace lum
