#include "overlays/Lum.PopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lum {
namespace {

using namespace plat;
using namespace popup;
using Bytes = std::vector<std::uint8_t>;

FXPopupItem* AddItem(FXPopupContainer& To, const String& Text) {
  auto* I = new FXPopupItem();
  I->SetText(Text);
  To.Items()->Add(I);
  return I;
}

std::vector<String> Texts(const FXPopupContainer& C) {
  std::vector<String> Out;
  for (int I = 0; I < C.GetMenuItemCount(); ++I)
    Out.push_back(C.GetMenuItem(I)->Text());
  return Out;
}

Bytes Save(FXPopupContainer& C) {
  TMemoryStream S;
  C.SaveToStream(S);
  return S.Bytes();
}

// ---- Layout ---------------------------------------------------------------------------------------------

TRowInput Caption(int Width = 60) {
  TRowInput R;
  R.CaptionWidth = Width;
  return R;
}
TRowInput Separator() {
  TRowInput R;
  R.Separator = true;
  return R;
}

TEST(PopupLayout, RowsOfCaptionsAndSeparators) {
  const TLayout L = LayoutRows({Caption(), Separator(), Caption()});
  ASSERT_EQ(L.Rows.size(), 3u);
  EXPECT_EQ(L.Rows[0].Bounds, (TItemBounds{10, 5, 215, 40}));
  EXPECT_EQ(L.Rows[1].Top, 40); // the separator's line, 1 pixel
  EXPECT_EQ(L.Rows[1].Bounds, TItemBounds{});
  EXPECT_EQ(L.Rows[2].Bounds, (TItemBounds{10, 41, 215, 76}));
  EXPECT_EQ(L.NormalHeight, 81);
  EXPECT_EQ(L.NormalWidth, 215);
  EXPECT_EQ(L.Rows[0].CaptionLeft, 20);
  EXPECT_EQ(L.Rows[2].CaptionLeft, 20);
  EXPECT_EQ(L.Rows[0].IconLeft, -1);
}

TEST(PopupLayout, CheckAndIconColumnsMoveTheCaptions) {
  TRowInput Check = Caption(), Icon = Caption();
  Check.Checkable = true;
  Icon.Icon = true;
  struct TCase {
    const char* What;
    std::vector<TRowInput> Rows;
    std::vector<int> CaptionLefts, IconLefts;
  } Cases[] = {
      {"one check item", {Caption(), Check}, {55, 55}, {-1, -1}},
      {"icons, no checks", {Icon, Caption()}, {55, 55}, {20, -1}},
      {"icons and checks", {Icon, Check, Caption()}, {90, 55, 55}, {55, -1, -1}},
  };
  for (const TCase& C : Cases) {
    const TLayout L = LayoutRows(C.Rows);
    for (std::size_t I = 0; I < C.Rows.size(); ++I) {
      EXPECT_EQ(L.Rows[I].CaptionLeft, C.CaptionLefts[I]) << C.What << " row " << I;
      EXPECT_EQ(L.Rows[I].IconLeft, C.IconLefts[I]) << C.What << " row " << I;
    }
  }
}

// Every length of the layout follows the monitor's DPI: rows, margins, columns, separators and the
// submenu's overlap, each scaled from its 96-DPI value (a separator never thinner than a pixel).
TEST(PopupLayout, EveryLengthScalesWithTheDpi) {
  TRowInput Check = Caption(100);
  Check.Checkable = true;
  struct TCase {
    int Dpi;
    TItemBounds FirstRow;
    int SeparatorTop, SecondRowTop, Height, MinWidth, CaptionLeft;
  } Cases[] = {
      {96, {10, 5, 215, 40}, 40, 41, 81, 215, 55},
      {120, {13, 6, 269, 50}, 50, 51, 101, 269, 69},
      {144, {15, 8, 323, 61}, 61, 63, 124, 323, 83},
      {192, {20, 10, 430, 80}, 80, 82, 162, 430, 110},
  };
  for (const TCase& C : Cases) {
    const TMetrics M = MetricsFor(C.Dpi);
    const TLayout L = LayoutRows({Check, Separator(), Caption(100)}, M);
    EXPECT_EQ(L.Rows[0].Bounds, C.FirstRow) << C.Dpi;
    EXPECT_EQ(L.Rows[1].Top, C.SeparatorTop) << C.Dpi;
    EXPECT_EQ(L.Rows[2].Bounds.Top, C.SecondRowTop) << C.Dpi;
    EXPECT_EQ(L.NormalHeight, C.Height) << C.Dpi;
    EXPECT_EQ(L.NormalWidth, C.MinWidth) << C.Dpi;
    EXPECT_EQ(L.Rows[0].CaptionLeft, C.CaptionLeft) << C.Dpi;
    EXPECT_GE(M.SeparatorHeight, 1);
    EXPECT_EQ(M.HoverCorner, (15 * C.Dpi + 48) / 96) << C.Dpi;
    EXPECT_EQ(M.OutlineCorners, (29 * C.Dpi + 48) / 96) << C.Dpi;
    EXPECT_EQ(M.SubmenuOverlap, (10 * C.Dpi + 48) / 96) << C.Dpi;
  }
}

TEST(PopupLayout, TheWidestRowDecidesTheWidth) {
  TRowInput Short = Caption(200), Sub = Caption(200);
  Short.ShortcutWidth = 60;
  Sub.HasChildren = true;
  Sub.ShortcutWidth = 500; // a submenu draws its arrow, not its shortcut
  Sub.ArrowWidth = 12;
  EXPECT_EQ(LayoutRows({Short}).NormalWidth, 20 + 200 + 20 + 60 + 20);
  EXPECT_EQ(LayoutRows({Sub}).NormalWidth, 20 + 200 + 20 + 12 + 20);
  // A wide first row is not cut by a narrow last one.
  const TLayout L = LayoutRows({Caption(300), Caption(10)});
  EXPECT_EQ(L.NormalWidth, 340);
  EXPECT_EQ(L.Rows[1].Bounds.Right, 340);
}

TEST(PopupLayout, HiddenRowsAndEmptyMenus) {
  TRowInput Hidden = Caption();
  Hidden.Visible = false;
  const TLayout L = LayoutRows({Hidden, Caption(), Separator()});
  EXPECT_EQ(L.Rows[0].Bounds, TItemBounds{});
  EXPECT_EQ(L.Rows[0].Top, -1);
  EXPECT_EQ(L.Rows[1].Bounds.Top, 5);
  EXPECT_EQ(L.NormalHeight, 46); // a trailing separator keeps its row
  const TLayout Empty = LayoutRows({Hidden, Separator()});
  EXPECT_EQ(Empty.NormalWidth, 0);
  EXPECT_EQ(Empty.NormalHeight, 11);
  EXPECT_EQ(LayoutRows({}).NormalHeight, 10);
}

// ---- Placement, keys and the opening ----------------------------------------------------------------------

// The drop point, clamped at the desktop's left and top; at its right or bottom edge the window goes to the
// left of / above the mouse cursor (the same point for a right click; elsewhere for a menu opened from the
// keyboard); and in any case inside the work area.
TEST(PopupPlacement, ClampsFlipsAtTheCursorAndStaysInsideTheWorkArea) {
  const TRectArea Screen{0, 0, 1280, 800};
  struct TCase {
    const char* What;
    int DropX, DropY, CursorX, CursorY;
    TRectArea Work;
    TPlacement Expected;
  } Cases[] = {
      {"room on every side", 100, 100, 100, 100, Screen, {100, 100, false, 300}},
      {"left of the screen", -50, 100, -50, 100, Screen, {0, 100, false, 300}},
      {"above the screen", 100, -20, 100, -20, Screen, {100, 0, false, 200}},
      {"right edge: left of the cursor", 1200, 100, 1200, 100, Screen, {1200 - 215, 100, false, 300}},
      {"bottom edge: above the cursor, upwards", 100, 700, 100, 700, Screen, {100, 500, true, 700}},
      {"bottom-right corner", 1275, 795, 1275, 795, Screen, {1275 - 215, 795 - 200, true, 795}},
      {"top-left corner", 0, 0, 0, 0, Screen, {0, 0, false, 200}},
      {"top-right corner", 1279, 0, 1279, 0, Screen, {1279 - 215, 0, false, 200}},
      {"bottom-left corner", 0, 799, 0, 799, Screen, {0, 799 - 200, true, 799}},
      // From the keyboard the flips follow the cursor, wherever it rests.
      {"keyboard, cursor elsewhere", 1200, 700, 600, 650, Screen, {600 - 215, 650 - 200, true, 650}},
      // A menu taller than the room above the point (144 DPI: 442 high at y 380 on 800) stays on the
      // screen, its top at the top, growing upwards to its full height.
      {"taller than the room above", 300, 380, 300, 380, {0, 0, 1280, 800}, {300, 0, true, 442}},
      // The work area leaves the taskbar's strip out.
      {"above the taskbar", 100, 580, 100, 580, {0, 0, 1280, 760}, {100, 560, true, 760}},
      {"cursor far left of a keyboard opening", 1200, 100, -900, 100, Screen, {0, 100, false, 300}},
      {"a second monitor's work area", 1300, 100, 1300, 100, {1280, 0, 2560, 1024}, {1300, 100, false, 300}},
  };
  for (const TCase& C : Cases) {
    const int H = std::string(C.What) == "taller than the room above" ? 442 : 200;
    const TRectArea Desk = C.Work.Right > 1280 ? TRectArea{0, 0, 2560, 1024} : Screen;
    const TPlacement P = PlaceWindow(C.DropX, C.DropY, 215, H, Desk, C.CursorX, C.CursorY, C.Work);
    EXPECT_EQ(P.Left, C.Expected.Left) << C.What;
    EXPECT_EQ(P.Top, C.Expected.Top) << C.What;
    EXPECT_EQ(P.Upwards, C.Expected.Upwards) << C.What;
    EXPECT_EQ(P.Bottom, C.Expected.Bottom) << C.What;
    EXPECT_GE(P.Top, C.Work.Top) << C.What;
    EXPECT_LE(P.Top + H, C.Work.Bottom) << C.What;
    EXPECT_GE(P.Left, C.Work.Left) << C.What;
    EXPECT_LE(P.Left + 215, C.Work.Right) << C.What;
  }
  // A screen smaller than the menu: kept at its left and top edges.
  const TPlacement Small = PlaceWindow(100, 100, 215, 200, {0, 0, 150, 150}, 100, 100, {0, 0, 150, 150});
  EXPECT_EQ(Small.Left, 0);
  EXPECT_EQ(Small.Top, 0);
}

// Up and Down step one row and on over separators, and stop at the ends; greyed and hidden rows are
// reached like any other.
TEST(PopupKeys, UpAndDownSkipSeparatorsAndStopAtTheEnds) {
  const std::vector<bool> Rows = {false, true, true, false, false, true};
  EXPECT_EQ(StepHover(Rows, 0, true), 3); // over two separators
  EXPECT_EQ(StepHover(Rows, 3, false), 0);
  EXPECT_EQ(StepHover(Rows, 3, true), 4);
  EXPECT_EQ(StepHover(Rows, 4, true), 4);    // only a separator after it: it stays
  EXPECT_EQ(StepHover(Rows, 0, false), 0);   // the first row stays the first
  EXPECT_EQ(StepHover(Rows, -1, true), 0);   // nothing highlighted: Down to the first
  EXPECT_EQ(StepHover(Rows, -1, false), -1); // and Up finds nothing above
  EXPECT_EQ(StepHover({false}, 0, true), 0);
  EXPECT_EQ(StepHover({true, true}, -1, true), -1);
  EXPECT_EQ(StepHover({}, -1, false), -1);
  EXPECT_EQ(EndHover(Rows, 0, true), 4);
  EXPECT_EQ(EndHover(Rows, 4, false), 0);
  EXPECT_EQ(EndHover({true}, -1, true), -1);
}

TEST(PopupKeys, AccessKeys) {
  EXPECT_EQ(AccessKey(L"&Open a file\u2026"), L'O');
  EXPECT_EQ(AccessKey(L"Copy &path"), L'P');
  EXPECT_EQ(AccessKey(L"Always on &top"), L'T');
  EXPECT_EQ(AccessKey(L"Fish && &chips"), L'C'); // "&&" is an ampersand
  EXPECT_EQ(AccessKey(L"Fish && chips"), 0);
  EXPECT_EQ(AccessKey(L"trailing&"), 0);
  EXPECT_EQ(CaptionText(L"Copy &path"), L"Copy path");
  EXPECT_EQ(CaptionText(L"Fish && &chips"), L"Fish & chips");
  EXPECT_EQ(CaptionText(L"trailing&"), L"trailing&");
  EXPECT_EQ(AccessKey(L""), 0);
  EXPECT_EQ(CaptionText(L""), L"");

  int Matches = 0;
  const std::vector<wchar_t> Keys = {L'O', L'C', L'P', 0, L'C'};
  EXPECT_EQ(FindAccessKey(Keys, L'p', -1, Matches), 2);
  EXPECT_EQ(Matches, 1);
  EXPECT_EQ(FindAccessKey(Keys, L'C', -1, Matches), 1); // two rows share it: they take turns
  EXPECT_EQ(Matches, 2);
  EXPECT_EQ(FindAccessKey(Keys, L'C', 1, Matches), 4);
  EXPECT_EQ(FindAccessKey(Keys, L'C', 4, Matches), 1);
  EXPECT_EQ(FindAccessKey(Keys, L'Z', -1, Matches), -1);
  EXPECT_EQ(Matches, 0);
  EXPECT_EQ(FindAccessKey(Keys, 0, -1, Matches), -1); // rows without a key are never chosen
}

TEST(PopupOpening, GrowingFrames) {
  const TOpeningFrame Square = OpeningFrame(FXAnimateSelection::Square, 50, 100, 250, 400, false);
  EXPECT_EQ(Square.Height, 50);
  EXPECT_TRUE(Square.SetsWidth);
  EXPECT_EQ(Square.Width, 150); // trunc(50 / 100 * 200) + 50
  EXPECT_FALSE(Square.SetsTop);
  // Upwards the bottom edge stays where the placement put it.
  const TOpeningFrame Up = OpeningFrame(FXAnimateSelection::Linear, 30, 100, 250, 400, true);
  EXPECT_FALSE(Up.SetsWidth);
  EXPECT_TRUE(Up.SetsTop);
  EXPECT_EQ(Up.Top, 370);
  EXPECT_EQ(OpeningFrame(FXAnimateSelection::Square, 0, 0, 250, 0, false).Width, 250);
}

// ---- Items, radio groups and executing --------------------------------------------------------------------

TEST(PopupItems, RadioGroupsEndAtTheFirstNonRadioItem) {
  FXPopupMenu Menu;
  FXPopupItem* R[4];
  for (int I = 0; I < 4; ++I) {
    R[I] = AddItem(Menu, L"r" + std::to_wstring(I));
    R[I]->SetRadioItem(true);
    R[I]->SetChecked(true); // each write unchecks the group so far
  }
  EXPECT_FALSE(R[0]->Checked());
  EXPECT_TRUE(R[3]->Checked());
  R[1]->SetChecked(true);
  EXPECT_TRUE(R[1]->Checked());
  EXPECT_FALSE(R[0]->Checked() || R[2]->Checked() || R[3]->Checked());

  // A separator between the second and third keeps the third out of the group.
  auto* Sep = new FXPopupItem();
  Sep->SetIsSeparator(true);
  Menu.Items()->Add(Sep);
  auto* Last = AddItem(Menu, L"last");
  Last->SetRadioItem(true);
  Last->SetChecked(true);
  EXPECT_TRUE(R[1]->Checked());
  // Writing false unchecks the neighbours too.
  R[2]->SetChecked(false);
  EXPECT_FALSE(R[1]->Checked());
  EXPECT_TRUE(Last->Checked());
}

TEST(PopupItems, ExecutingChecksClosesAndFiresInOrder) {
  FXPopupMenu Menu;
  Menu.SetCloseOnExecute(true);
  Menu.SetCloseOnCheck(false);
  std::vector<String> Log;
  Menu.OnItemClick = [&](TPersistent*, FXPopupComponent* Item, int Index) {
    Log.push_back(L"item " + static_cast<FXPopupItem*>(Item)->Text() + L" " + std::to_wstring(Index));
  };
  auto* Plain = AddItem(Menu, L"plain");
  auto* Handled = AddItem(Menu, L"handled");
  Handled->OnClick = [&](TPersistent*) { Log.push_back(L"click"); };
  auto* Toggle = AddItem(Menu, L"toggle");
  Toggle->SetAutoCheck(true);
  Toggle->OnCheck = [&](TPersistent*) { Log.push_back(L"check"); };
  auto* Radio = AddItem(Menu, L"radio");
  Radio->SetAutoCheck(true);
  Radio->SetRadioItem(true);
  Radio->SetChecked(true);
  Radio->OnCheck = [&](TPersistent*) { Log.push_back(L"radio check"); };
  auto* Parent = AddItem(Menu, L"parent");
  AddItem(*Parent, L"child");
  const auto Close = [&] { Log.push_back(L"close"); };

  EXPECT_TRUE(Menu.ExecuteItem(1, Close)); // a handler: CloseOnExecute
  EXPECT_EQ(Log, (std::vector<String>{L"close", L"item handled 1", L"click"}));
  Log.clear();
  EXPECT_FALSE(Menu.ExecuteItem(2, Close)); // auto-check without a handler: CloseOnCheck
  EXPECT_TRUE(Toggle->Checked());
  EXPECT_EQ(Log, (std::vector<String>{L"check", L"item toggle 2"}));
  Log.clear();
  EXPECT_FALSE(Menu.ExecuteItem(3, Close)); // a checked radio item stays checked, no OnCheck
  EXPECT_TRUE(Radio->Checked());
  EXPECT_EQ(Log, (std::vector<String>{L"item radio 3"}));
  Log.clear();
  Menu.SetCloseOnNoExecuteClick(false);
  EXPECT_FALSE(Menu.ExecuteItem(0, Close));
  Menu.SetCloseOnNoExecuteClick(true);
  EXPECT_TRUE(Menu.ExecuteItem(0, Close));
  EXPECT_EQ(Plain->Checked(), false);
  Log.clear();
  EXPECT_FALSE(Menu.ExecuteItem(4, Close)); // a submenu's item does nothing here
  EXPECT_FALSE(Menu.ExecuteItem(9, Close));
  EXPECT_TRUE(Log.empty());
  // A greyed or hidden item runs nothing, not even its check, however it was reached.
  Handled->SetEnabled(false);
  Toggle->SetVisible(false);
  EXPECT_FALSE(Menu.ExecuteItem(1, Close));
  EXPECT_FALSE(Menu.ExecuteItem(2, Close));
  EXPECT_TRUE(Toggle->Checked());
  EXPECT_TRUE(Log.empty());
}

TEST(PopupItems, AHandlerMayFreeItsItem) {
  FXPopupMenu Menu;
  auto* Item = AddItem(Menu, L"goes");
  Item->SetAutoCheck(true);
  int Clicks = 0;
  Item->OnCheck = [&](TPersistent* Sender) { delete static_cast<FXPopupItem*>(Sender); };
  Item->OnClick = [&](TPersistent*) { ++Clicks; };
  EXPECT_FALSE(Menu.ExecuteItem(0));
  EXPECT_EQ(Menu.GetMenuItemCount(), 0);
  EXPECT_EQ(Clicks, 0);
}

TEST(PopupItems, ListsDeleteClearAndOwnEachItemOnce) {
  FXPopupMenu Menu;
  AddItem(Menu, L"a");
  auto* B = AddItem(Menu, L"b");
  AddItem(Menu, L"c");
  const TComponentRef First(Menu.GetMenuItem(0));
  Menu.Items()->Delete(0, true);
  EXPECT_EQ(First.Get(), nullptr);
  EXPECT_EQ(Texts(Menu), (std::vector<String>{L"b", L"c"}));
  EXPECT_EQ(B->MenuIndex(), 0);
  EXPECT_EQ(Menu.Items()->IndexOf(L"c"), 1);
  EXPECT_EQ(Menu.Items()->IndexOf(L"C"), -1);

  // Not freed: the item is the caller's, and no longer listed.
  std::unique_ptr<FXPopupItem> Kept(Menu.GetMenuItem(0));
  Menu.Items()->Delete(0, false);
  EXPECT_EQ(Kept->MenuIndex(), -1);
  EXPECT_THROW(Menu.Items()->Delete(5, true), EListError);

  // An item freed first leaves its list; one owned by the menu as a component is still freed once.
  auto* Gone = AddItem(Menu, L"gone");
  delete Gone;
  EXPECT_EQ(Texts(Menu), (std::vector<String>{L"c"}));
  auto* Owned = new FXPopupItem(&Menu);
  Menu.Items()->Add(Owned);
  EXPECT_THROW(Owned->Items()->Add(Owned), EInvalidOperation);
  // Moving an item to another list takes it out of the first.
  FXPopupMenu Other;
  Other.Items()->Add(Owned);
  EXPECT_EQ(Menu.GetMenuItemCount(), 1);
  EXPECT_EQ(Owned->ParentContainer(), &Other);
}

TEST(PopupItems, SeparatorsAndDefaults) {
  FXPopupItem Item;
  EXPECT_TRUE(Item.Enabled());
  EXPECT_TRUE(Item.Visible());
  EXPECT_FALSE(Item.IsSeparator());
  Item.SetIsSeparator(false);
  EXPECT_EQ(Item.Text(), L"");
  Item.SetIsSeparator(true);
  EXPECT_EQ(Item.Text(), L"-");
  FXPopupMenu Menu;
  EXPECT_EQ(Menu.AnimationType(), FXAnimateSelection::Linear);
  EXPECT_EQ(Menu.HoverOver(), 0);
  Menu.SetAnimationType(FXAnimateSelection::Square);
  FXPopupItem Child(&Menu); // an item made by a menu takes its opening
  EXPECT_EQ(Child.AnimationType(), FXAnimateSelection::Square);
}

// ---- The stream -------------------------------------------------------------------------------------------

// A menu of two items, the second with one child, with something in every stored field.
void BuildMenu(FXPopupMenu& Menu) {
  Menu.SetAnimationType(FXAnimateSelection::Square);
  Menu.SetCloseOnCheck(true);
  Menu.SetEnableBorder(false);
  Menu.CustomColors()->SetEnabled(true);
  Menu.CustomColors()->SetAccent(0x123456);
  auto* Open = AddItem(Menu, L"Open a file\u2026");
  Open->SetShortcut(L"Ctrl+O");
  Open->SetIsDefault(true);
  Open->SetHint(L"Pick a file");
  auto* Theme = AddItem(Menu, L"Theme");
  Theme->SetName(L"ThemeItem");
  auto* Dark = AddItem(*Theme, L"Dark");
  Dark->SetRadioItem(true);
  Dark->SetAutoCheck(true);
  Dark->SetChecked(true);
  Dark->SetEnabled(false);
  Dark->SetVisible(false);
}

TEST(PopupStream, ATwoLevelTreeComesBackTheSame) {
  FXPopupMenu Menu;
  BuildMenu(Menu);
  const Bytes Data = Save(Menu);

  // The top menu's Items.Item payload starts with the count of its items.
  const std::string Key = "\x0AItems.Item\x0A";
  const auto At = std::search(Data.begin(), Data.end(), Key.begin(), Key.end());
  ASSERT_NE(At, Data.end());
  const auto Payload = At + static_cast<std::ptrdiff_t>(Key.size()) + 4;
  EXPECT_EQ(Bytes(Payload, Payload + 8), (Bytes{2, 0, 0, 0, 'T', 'P', 'F', '0'}));
  const std::string MenuIndex = "MenuIndex";
  EXPECT_EQ(std::search(Data.begin(), Data.end(), MenuIndex.begin(), MenuIndex.end()), Data.end());

  FXPopupMenu Copy;
  TMemoryStream S(Data);
  Copy.LoadFromStream(S);
  EXPECT_EQ(Copy.AnimationType(), FXAnimateSelection::Square);
  EXPECT_TRUE(Copy.CloseOnCheck());
  EXPECT_FALSE(Copy.EnableBorder());
  EXPECT_TRUE(Copy.CustomColors()->Enabled());
  EXPECT_EQ(Copy.CustomColors()->Accent(), 0x123456u);
  ASSERT_EQ(Texts(Copy), (std::vector<String>{L"Open a file\u2026", L"Theme"}));
  const FXPopupItem* Open = Copy.GetMenuItem(0);
  EXPECT_EQ(Open->Shortcut(), L"Ctrl+O");
  EXPECT_TRUE(Open->IsDefault());
  EXPECT_EQ(Open->Hint(), L"Pick a file");
  EXPECT_EQ(Open->ParentContainer(), &Copy);
  const FXPopupItem* Theme = Copy.GetMenuItem(1);
  EXPECT_EQ(Theme->Name(), L"ThemeItem");
  ASSERT_EQ(Texts(*Theme), (std::vector<String>{L"Dark"}));
  const FXPopupItem* Dark = Theme->GetMenuItem(0);
  EXPECT_TRUE(Dark->RadioItem() && Dark->AutoCheck() && Dark->Checked());
  EXPECT_FALSE(Dark->Enabled() || Dark->Visible());
  EXPECT_EQ(Dark->MenuIndex(), 0);
  EXPECT_EQ(Save(Copy), Data);
}

TEST(PopupStream, SeparatorsTravelAsIsSeparator) {
  FXPopupItem Item;
  AddItem(Item, L"x")->SetIsSeparator(true);
  AddItem(Item, L"y");
  const Bytes Data = Save(Item);
  // Reading IsSeparator true makes a separator whatever the text said before it.
  FXPopupItem Copy;
  TMemoryStream S(Data);
  Copy.LoadFromStream(S);
  EXPECT_EQ(Texts(Copy), (std::vector<String>{L"-", L"y"}));
}

TEST(PopupStream, AFailingStreamLeavesTheMenuAsItWas) {
  FXPopupMenu Source;
  BuildMenu(Source);
  const Bytes Data = Save(Source);

  FXPopupMenu Target;
  AddItem(Target, L"keep me")->SetShortcut(L"K");
  Target.SetCloseOnExecute(false);
  const Bytes Before = Save(Target);
  const FXPopupItem* Kept = Target.GetMenuItem(0);
  for (std::size_t Len = 0; Len < Data.size(); ++Len) {
    TMemoryStream S(Bytes(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(Len)));
    EXPECT_THROW(Target.LoadFromStream(S), EReadError) << "cut at " << Len;
  }
  // A stream of another kind fails in the signature check.
  TMemoryStream Text(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'm', 'e', 'n', 'u'});
  EXPECT_THROW(Target.LoadFromStream(Text), EReadError);
  // An item stream is not a menu stream.
  FXPopupItem Item;
  TMemoryStream ItemData(Save(Item));
  EXPECT_THROW(Target.LoadFromStream(ItemData), EReadError);
  EXPECT_EQ(Save(Target), Before);
  EXPECT_EQ(Target.GetMenuItem(0), Kept);
}

} // namespace
} // namespace lum
