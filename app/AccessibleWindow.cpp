#include "app/AccessibleWindow.h"

#include "app/Intake.h"
#include "app/RavovudeUI.h"

#include <oleacc.h>

namespace app {

using plat::String;

namespace {

plat::TRect ScreenBounds(const plat::TControl& Control) {
  // Only the origin is converted and the size is added to it: a 100 by 30 control at screen (10,
  // 20) gives (10, 20, 110, 50).
  const plat::TPoint P = Control.ClientToScreen(plat::TPoint(0, 0));
  return plat::TRect(P.X, P.Y, P.X + Control.Width(), P.Y + Control.Height());
}

plat::TAccessibleItem Text(const String& Name, const plat::TControl& Control) {
  plat::TAccessibleItem Item;
  Item.Name = Name;
  Item.Role = ROLE_SYSTEM_STATICTEXT;
  Item.State = STATE_SYSTEM_READONLY | (Control.Showing() ? 0 : STATE_SYSTEM_INVISIBLE);
  Item.Bounds = ScreenBounds(Control);
  return Item;
}

// A label's whole text: a cut one carries it as its hint.
String WholeText(const plat::TLabel& Label) {
  return Label.ShowHint() && !Label.Hint().empty() ? Label.Hint() : Label.Caption();
}

// Works on its own copy, so the label's caption stays as it is. Each break character becomes one
// space, so a CR LF pair gives two.
String OneLine(String Text) {
  for (wchar_t& C : Text)
    if (C == L'\n' || C == L'\r') C = L' ';
  return Text;
}

} // namespace

String ResultName(TForm1& Form) {
  const vex::TIdentity Identity = Form.ShownIdentity();
  const std::wstring Precise = vex::PreciseAnswer(Identity);
  return L"File type: " + vex::ResultLineName(Identity.FileType) + L", " +
         vex::ResultLineDescription(Identity.FileType) +
         (Precise.empty() ? String() : L". Identified as: " + Precise);
}

plat::TAccessibleTree MainWindowTree(TForm1& Form) {
  plat::TAccessibleTree Tree;
  const HWND Window = Form.HandleAllocated() ? Form.Handle() : nullptr;
  Tree.Self.Name = Form.Caption();
  Tree.Self.Role = ROLE_SYSTEM_CLIENT;
  Tree.Self.State = STATE_SYSTEM_FOCUSABLE | (Form.Focused() ? STATE_SYSTEM_FOCUSED : 0);
  Tree.Self.Bounds = plat::TRect(Form.ClientToScreen(plat::TPoint(0, 0)),
                                 Form.ClientToScreen(plat::TPoint(Form.ClientWidth(), Form.ClientHeight())));

  // The caption strip: its two buttons post the command, as the system's caption buttons do.
  const plat::TTitleBarPanel* Bar = Form.TitleBarPanel();
  const bool BarShown = Bar != nullptr && Bar->Showing();
  for (const auto& [Name, Button, Command] :
       {std::tuple{L"Minimize", plat::TTitleBarPanel::TButton::Minimize, SC_MINIMIZE},
        std::tuple{L"Close", plat::TTitleBarPanel::TButton::Close, SC_CLOSE}}) {
    plat::TAccessibleItem Item;
    Item.Name = Name;
    Item.Role = ROLE_SYSTEM_PUSHBUTTON;
    Item.DefaultAction = L"Press";
    const plat::TRect R = BarShown ? Bar->ButtonRect(Button) : plat::TRect();
    Item.State = BarShown && !R.IsEmpty() ? 0 : STATE_SYSTEM_INVISIBLE;
    if (BarShown) {
      const plat::TPoint P = Bar->ClientToScreen(R.TopLeft());
      Item.Bounds = plat::TRect(P.X, P.Y, P.X + R.Width(), P.Y + R.Height());
    }
    Item.DoDefault = [Window, Command = Command] {
      ::PostMessageW(Window, WM_SYSCOMMAND, static_cast<WPARAM>(Command), 0);
    };
    Tree.Children.push_back(std::move(Item));
  }
  plat::TAccessibleItem Caption;
  Caption.Name = Form.Caption();
  Caption.Role = ROLE_SYSTEM_STATICTEXT;
  Caption.State = STATE_SYSTEM_READONLY | (BarShown ? 0 : STATE_SYSTEM_INVISIBLE);
  if (BarShown) Caption.Bounds = ScreenBounds(*Bar);
  Tree.Children.push_back(std::move(Caption));

  // The drop view.
  plat::TAccessibleItem Drop;
  Drop.Name = L"Open a file\u2026";
  Drop.Description = Form.Label2->Caption();
  Drop.Role = ROLE_SYSTEM_PUSHBUTTON;
  Drop.Shortcut = L"Ctrl+O";
  Drop.DefaultAction = L"Press";
  const bool DropShown = Form.Drop_Panel->Showing();
  Drop.State = DropShown ? STATE_SYSTEM_FOCUSABLE : STATE_SYSTEM_INVISIBLE;
  if (Form.Drop_Panel->Focused()) Drop.State |= STATE_SYSTEM_FOCUSED;
  Drop.Bounds = ScreenBounds(*Form.Drop_Panel);
  Drop.DoDefault = [Window] { ::PostMessageW(Window, OpenDialogMessage, 0, 0); };
  Tree.Children.push_back(std::move(Drop));

  Tree.Children.push_back(Text(Form.Intake_Note->Caption(), *Form.Intake_Note));
  String ReadError;
  if (Form.Label4->Showing()) ReadError = Form.Label4->Caption() + L". ";
  ReadError += OneLine(Form.Read_Error->Caption());
  plat::TAccessibleItem Error = Text(ReadError, *Form.Read_Error);
  if (!Form.Label4->Showing() && !Form.Read_Error->Showing()) Error.State |= STATE_SYSTEM_INVISIBLE;
  Tree.Children.push_back(std::move(Error));

  // The analysis view.
  Tree.Children.push_back(Text(WholeText(*Form.File_Name), *Form.File_Name));
  Tree.Children.push_back(Text(WholeText(*Form.File_Ext), *Form.File_Ext));
  plat::TAccessibleItem Progress;
  Progress.Name = Form.Label9->Caption();
  Progress.Role = ROLE_SYSTEM_PROGRESSBAR;
  Progress.State =
      STATE_SYSTEM_READONLY | (Form.FXProgress1->Showing() ? STATE_SYSTEM_BUSY : STATE_SYSTEM_INVISIBLE);
  Progress.Bounds = ScreenBounds(*Form.FXProgress1);
  Tree.Children.push_back(std::move(Progress));
  plat::TAccessibleItem Result = Text(ResultName(Form), *Form.FXPanel2);
  Result.Description = Form.Label6->Hint(); // the evidence
  Tree.Children.push_back(std::move(Result));
  // The note that stands in for a link that cannot work is read with the verdict.
  Tree.Children.push_back(
      Text(WholeText(*Form.Verdict_Text) +
               (Form.Verdict_Note->Visible() ? L". " + WholeText(*Form.Verdict_Note) : String()),
           *Form.Verdict_Text));
  plat::TAccessibleItem Link;
  Link.Name = Form.Verdict_Action->ShowHint() && !Form.Verdict_Action->Hint().empty() &&
                      Form.Verdict_Action->Caption() != L"Undo"
                  ? Form.Verdict_Action->Hint()
                  : Form.Verdict_Action->Caption();
  Link.Description = Form.Verdict_Action->Caption() == L"Undo" ? Form.Verdict_Action->Hint() : String();
  Link.Role = ROLE_SYSTEM_LINK;
  Link.DefaultAction = L"Jump";
  Link.State =
      Form.Verdict_Action->Showing() ? STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED : STATE_SYSTEM_INVISIBLE;
  if (Form.Verdict_Action->Focused()) Link.State |= STATE_SYSTEM_FOCUSED;
  Link.Bounds = ScreenBounds(*Form.Verdict_Action);
  if (Form.Verdict_Action->HandleAllocated()) {
    const HWND LinkWindow = Form.Verdict_Action->Handle();
    // A click posted to the link itself, as the mouse would bring it.
    Link.DoDefault = [LinkWindow] { ::PostMessageW(LinkWindow, WM_KEYDOWN, VK_RETURN, 0); };
  }
  Tree.Children.push_back(std::move(Link));

  if (Form.Drop_Panel->Focused())
    Tree.Focus = DropAreaPart;
  else if (Form.Verdict_Action->Focused())
    Tree.Focus = VerdictLinkPart;
  else if (Form.Focused())
    Tree.Focus = CHILDID_SELF;
  return Tree;
}

} // namespace app
