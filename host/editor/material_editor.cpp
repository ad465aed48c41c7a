/*
 * Drives the editor's main window, which shows one material or texture at a time with its
 * parameter rollups, a rendered swatch and the frame controls. Window messages turn into calls on
 * document_, and the document's notices come back through DocumentChanged, which brings the
 * matching controls up to date. Parameter dialogs add pages through AddRollupPage; Layout stacks
 * them and fits the window around them. Edits only mark the swatch stale, and the next Paint
 * renders it. OpenScene opens the document before it makes the window and controls, and Close ends
 * the render view and the rollups before the document and the window.
 */
#include "material_editor.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "animate_mode.h"
#include "bitmap_manager.h"
#include "custom_controls.h"
#include "host_paths.h"
#include "material_swatch.h"
#include "mtl.h"
#include "object_window_proc.h"
#include "param_dlg.h"
#include "scene_file.h"
#include "texmap.h"
#include "top_down_dib.h"
#include "utf8.h"

namespace {

const char kWindowClass[] = "OrvantiMaterialEditor";
const char kAppName[] = "Material Editor";
constexpr int kMargin = 8;
constexpr int kSwatchSize = 96;
constexpr int kTitleBarHeight = 18;
constexpr int kMinClientWidth = 240;
constexpr int kRowHeight = 22;
constexpr int kFieldWidth = 44;
constexpr int kSpinnerWidth = 12;
constexpr int kAnimateWidth = 70;
// The height given to a drop-down list includes its opened part.
constexpr int kListDropHeight = 200;
constexpr int kKeyMarkHeight = 6;  // the strip under the slider where the keys' frames show

// The row above the swatch is kept for the object list even when no scene is open and the list is
// not made.
int SwatchTop() { return kMargin + kRowHeight + kMargin; }

// Centred in the client width: 240 pixels put it from 72 to 168. Painting and invalidating both go
// through here, so the area marked is the area drawn.
RECT SwatchRect(int clientWidth) {
  int left = (clientWidth - kSwatchSize) / 2;
  return RECT{left, SwatchTop(), left + kSwatchSize, SwatchTop() + kSwatchSize};
}

// The text after each tab only names a key; the accelerator table in MakeWindow is what makes it
// work, so the two have to agree.
HMENU MakeMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, MaterialEditor::kSave, "&Save\tCtrl+S");
  AppendMenuA(file, MF_STRING, MaterialEditor::kSaveAs, "Save &As...");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, MaterialEditor::kClose, "&Close");
  HMENU edit = CreatePopupMenu();
  AppendMenuA(edit, MF_STRING, MaterialEditor::kUndo, "&Undo\tCtrl+Z");
  AppendMenuA(edit, MF_STRING, MaterialEditor::kRedo, "&Redo\tCtrl+Y");
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, MaterialEditor::kLiveView, "&Render View\tCtrl+R");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  return bar;
}

}  // namespace

// Notices can come before there is a window, and DocumentChanged drops them while hwnd_ is null.
MaterialEditor::MaterialEditor() { document_.AddListener(this); }

// Close goes first, as it still uses the document. The swatch bitmap, the font and the key table
// outlast a Close so that the next opening can use them again, and are let go only here.
MaterialEditor::~MaterialEditor() {
  Close();
  document_.RemoveListener(this);
  if (swatch_) swatch_->DeleteThis();
  if (titleFont_) DeleteObject(titleFont_);
  if (keys_) DestroyAcceleratorTable(keys_);
}

// A texture by itself: without a scene there is no object list, and without a file no menu.
bool MaterialEditor::Open(Texmap* texture, Failure* failure) {
  return OpenScene(nullptr, nullptr, texture, failure);
}

bool MaterialEditor::OpenScene(Scene* scene, SceneFile* file, MtlBase* shown, Failure* failure) {
  if (hwnd_) Close();
  // Opened before the window is made, because MakeWindow asks the document for a file to decide on
  // the menu, and MakeControls asks it for the scene and the frame range.
  document_.Open(scene, file);
  if (!MakeWindow(failure)) return false;
  MakeControls();

  BitmapInfo info;
  info.SetWidth(kSwatchSize);
  info.SetHeight(kSwatchSize);
  info.SetType(BMM_TRUE_64);
  // Made once and used again by later openings. RenderSwatch and PaintSample both check for null,
  // so the editor still works without it.
  if (!swatch_) swatch_ = TheManager->Create(&info);

  // Comes after the window and its controls, since Show does nothing without a window and the
  // notice it leads to fills the controls.
  Show(shown);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  return true;
}

bool MaterialEditor::MakeWindow(Failure* failure) {
  if (!RegisterObjectWindowClass<MaterialEditor>(kWindowClass, IDC_ARROW))
    return Fail(failure, ExitCode::kEnvironmentFailed,
                "the editor's window class could not be registered");
  // Position and size are a start only: Layout fits the size to the rollups and leaves the
  // position alone.
  hwnd_ = CreateWindowExA(0, kWindowClass, kAppName,
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                              WS_CLIPCHILDREN,
                          40, 40, 400, 400, nullptr, document_.File() ? MakeMenu() : nullptr,
                          GetModuleHandleA(nullptr), this);
  if (!hwnd_)
    return Fail(failure, ExitCode::kEnvironmentFailed, "the editor's window could not be made");
  if (!titleFont_)
    titleFont_ = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
  // Like the font, the table is kept when the window closes, so it is made only the first time.
  if (!keys_) {
    ACCEL table[] = {{FVIRTKEY | FCONTROL, 'S', kSave},
                     {FVIRTKEY | FCONTROL, 'Z', kUndo},
                     {FVIRTKEY | FCONTROL, 'Y', kRedo},
                     {FVIRTKEY | FCONTROL, 'R', kLiveView}};
    keys_ = CreateAcceleratorTableA(table, sizeof table / sizeof table[0]);
  }
  return true;
}

void MaterialEditor::MakeControls() {
  INITCOMMONCONTROLSEX common = {sizeof common, ICC_BAR_CLASSES};
  InitCommonControlsEx(&common);
  HINSTANCE inst = GetModuleHandleA(nullptr);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // listed_ may still hold the objects of the last scene, and without a scene ListEntries is not
  // called to clear it.
  listed_.clear();
  if (document_.GetScene()) {
    MakeChildControl(hwnd_, 0, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                     kObjectList);
    ListEntries();
  }
  InitCustomControls(inst);
  int first = document_.FirstFrame(), last = document_.LastFrame();
  HWND slider = MakeChildControl(hwnd_, 0, TRACKBAR_CLASSA, "", TBS_HORZ | TBS_BOTTOM | WS_TABSTOP,
                                 kFrameSlider);
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(first, last));
  SendMessageA(slider, TBM_SETPOS, TRUE, first);
  HWND edit = MakeChildControl(hwnd_, WS_EX_CLIENTEDGE, CUSTEDIT_CLASS, "", WS_TABSTOP, kFrameEdit);
  HWND spinner = MakeChildControl(hwnd_, 0, SPINNER_CLASS, "", 0, kFrameSpinner);
  SpinnerSettings settings = {float(first), float(last), 1.0f, TRUE};
  SetSpinnerSettings(spinner, settings);
  LinkSpinnerToEdit(spinner, edit);
  SetSpinnerValue(spinner, float(first));
  MakeChildControl(hwnd_, 0, "BUTTON", "Animate", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP,
                   kAnimate);
  // The mode is read from AnimateMode rather than kept here, so the button starts out showing
  // whatever is set already.
  CheckDlgButton(hwnd_, kAnimate, AnimateMode() ? BST_CHECKED : BST_UNCHECKED);
  // The status is a read-only field that wraps: a message as long as a path shows whole, broken
  // within a word where it must, and can be copied.
  MakeChildControl(hwnd_, 0, "EDIT", "", ES_MULTILINE | ES_READONLY, kStatus);
  // Measures a line of the GUI font for StatusHeight. The old font goes back into the DC before it
  // is released, and the height is at least 1.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  statusLineHeight_ = std::max<int>(metrics.tmHeight, 1);
}

// Fills the list and listed_ side by side. The list is made without sorting, so a position in it
// is also the object's index in listed_; Command relies on that to find the object chosen.
void MaterialEditor::ListEntries() {
  HWND list = GetDlgItem(hwnd_, kObjectList);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  listed_.clear();
  for (const EditorDocument::Entry& entry : document_.Entries()) {
    // The list keeps its own copy of the text, so the temporary string may go once the call
    // returns.
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(entry.label).c_str()));
    listed_.push_back(entry.object);
  }
  // An object shown but not listed, or no object at all, leaves the list without a selection.
  auto at = std::find(listed_.begin(), listed_.end(), document_.Object());
  if (at != listed_.end()) SendMessageA(list, CB_SETCURSEL, at - listed_.begin(), 0);
}

int MaterialEditor::StatusHeight() const {
  LRESULT lines = SendDlgItemMessageA(hwnd_, kStatus, EM_GETLINECOUNT, 0, 0);
  return std::max<int>(kRowHeight - 6,
                       static_cast<int>(std::max<LRESULT>(lines, 1)) * statusLineHeight_);
}

// Only tells the document; the controls change when kShown comes back to ShowObject.
void MaterialEditor::Show(MtlBase* object) {
  if (hwnd_) document_.Show(object);
}

void MaterialEditor::DocumentChanged(EditorDocument::Change change) {
  if (!hwnd_) return;
  switch (change) {
    case EditorDocument::kChanging:
      // The swatch is rendered on this thread during painting, so a coming change leaves nothing
      // to stop here.
      return;
    case EditorDocument::kShown:
      ShowObject();
      return;
    case EditorDocument::kEdited:
      InvalidateSwatch();
      return;
    case EditorDocument::kFrame:
      ShowFrame();
      // The rollups are made again at the new time, rather than told of it: a procedure builds
      // what it draws from the object's values when its rollup opens (the Orvanti preview
      // does), and a time it is told of later it may leave alone.
      if (panel_) ShowObject();
      swatchStale_ = true;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return;
    case EditorDocument::kFrameRange:
      ShowFrameRange();
      return;
    case EditorDocument::kKeys:
      ShowKeys();
      return;
    case EditorDocument::kModified:
      SetWindowTextW(hwnd_, Widen(Title()).c_str());
      return;
    case EditorDocument::kStatus:
      ShowStatus();
      return;
    case EditorDocument::kEntries:
      ListEntries();
      return;
  }
}

// Takes down the old object's rollups before the new one's are made. With no object the window is
// left without rollups, but the key marks and the title are still brought up to date.
void MaterialEditor::ShowObject() {
  ClosePanel();
  MtlBase* object = document_.Object();
  if (object) {
    auto at = std::find(listed_.begin(), listed_.end(), object);
    if (at != listed_.end())
      SendDlgItemMessageA(hwnd_, kObjectList, CB_SETCURSEL, at - listed_.begin(), 0);
    swatchStale_ = true;
    OpenPanel();
  }
  ShowKeys();
  SetWindowTextW(hwnd_, Widen(Title()).c_str());
}

// The dialog is given `this` to add its pages through, so pages_ may be filled before panel_ is
// set. Layout runs once more for an object that adds no page, as the window must still shrink to
// fit.
void MaterialEditor::OpenPanel() {
  panel_ = document_.Object()->CreateParamDlg(hwnd_, this);
  Layout();
}

void MaterialEditor::ClosePanel() {
  if (panel_) {
    // panel_ is cleared before the dialog is deleted, so that anything called back meanwhile does
    // not use it.
    ParamDlg* panel = panel_;
    panel_ = nullptr;
    panel->DeleteThis();
  }
  // Pages the dialog took out through DeleteRollupPage are gone from the list already; these are
  // the ones it left.
  for (Page& page : pages_) DestroyWindow(page.hwnd);
  pages_.clear();
  document_.ControlHeld(false);  // a control that went while pressed tells no release
}

bool MaterialEditor::OpenLiveView(Failure* failure) {
  if (!hwnd_ || !document_.GetScene())
    return Fail(failure, ExitCode::kInputWrong, "the render view needs a scene");
  // A view whose window is still open is brought up rather than made a second time. One closed by
  // its own close box is still held by live_ but has no window, and is replaced below.
  if (live_ && live_->Window()) {
    ShowWindow(live_->Window(), SW_SHOWNOACTIVATE);
    return true;
  }
  live_.reset();
  // Held locally until it has opened, so that a failure leaves live_ null.
  auto view = std::make_unique<LiveView>(&document_);
  if (!view->Open(hwnd_, failure)) return false;
  live_ = std::move(view);
  return true;
}

void MaterialEditor::Close() {
  live_.reset();  // its render stops before the document lets go of the scene
  ClosePanel();
  // The window is still there at this point, so a notice sent while the document closes finds its
  // controls.
  document_.Close();
  if (hwnd_) {
    HWND hwnd = hwnd_;
    // Cleared before DestroyWindow, which sends messages before it returns, so that methods called
    // meanwhile see no window.
    hwnd_ = nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

// Reads, for example, "Material Editor - room.json * - Brick"; the star stands for unsaved
// changes. File and object are each left out when there is none.
std::string MaterialEditor::Title() const {
  std::string title = kAppName;
  if (SceneFile* file = document_.File())
    title += " - " + FileNameOf(file->Path()) + (document_.Modified() ? " *" : "");
  if (MtlBase* object = document_.Object()) title += " - " + EditorDocument::ObjectName(object);
  return title;
}

void MaterialEditor::ShowStatus() {
  HWND status = GetDlgItem(hwnd_, kStatus);
  SetWindowTextW(status, Widen(document_.Status()).c_str());
  RECT shown;
  GetClientRect(status, &shown);
  if (shown.bottom != StatusHeight()) Layout();  // the pages below move with its lines
}

// The caller must have a file open, since its path and format fill in the dialog. False leaves
// *path untouched.
bool MaterialEditor::AskSaveAs(std::string* path) {
  SceneFile* file = document_.File();
  // One buffer serves both ways: it takes the present path in as the suggestion and brings the
  // chosen one back.
  wchar_t name[MAX_PATH * 4] = {};
  lstrcpynW(name, Widen(file->Path()).c_str(), MAX_PATH * 4);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = L"JSON scene (*.json)\0*.json\0Binary scene (*.*)\0*.*\0";
  ofn.nFilterIndex = file->IsJson() ? 1 : 2;
  ofn.lpstrFile = name;
  ofn.nMaxFile = MAX_PATH * 4;
  // OFN_NOCHANGEDIR leaves the process's current directory alone, so relative paths keep their
  // meaning after the dialog.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return false;
  *path = Narrow(name);
  return true;
}

int MaterialEditor::Ask(const std::string& text, UINT buttons) {
  return MessageBoxW(hwnd_, Widen(text).c_str(), Widen(kAppName).c_str(), buttons);
}

// Asks only when a file has unsaved changes. A save that fails is reported and keeps the window
// open, so the changes are not lost.
bool MaterialEditor::MayClose() {
  if (!document_.Modified() || !document_.File()) return true;
  std::string question = "Save the changes to " + FileNameOf(document_.File()->Path()) + "?";
  switch (Ask(question, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDNO:
      return true;
    case IDYES: {
      Failure failure;
      if (Save(&failure)) return true;
      Ask(failure.message, MB_OK | MB_ICONERROR);
      return false;
    }
    // Cancel, or a question box that could not be shown, counts as staying open.
    default:
      return false;
  }
}

// The slider and the spinner get the same range, and the frame is then set again on both, since it
// may have moved with the range.
void MaterialEditor::ShowFrameRange() {
  int first = document_.FirstFrame(), last = document_.LastFrame();
  SendDlgItemMessageA(hwnd_, kFrameSlider, TBM_SETRANGE, TRUE, MAKELPARAM(first, last));
  SpinnerSettings settings = {float(first), float(last), 1.0f, TRUE};
  SetSpinnerSettings(GetDlgItem(hwnd_, kFrameSpinner), settings);
  ShowFrame();
}

void MaterialEditor::ShowFrame() {
  int frame = document_.Frame();
  SendDlgItemMessageA(hwnd_, kFrameSlider, TBM_SETPOS, TRUE, frame);
  SetSpinnerValue(GetDlgItem(hwnd_, kFrameSpinner), float(frame));
}

void MaterialEditor::SetFrame(int frame) {
  document_.SetFrame(frame);
  if (hwnd_) ShowFrame();  // the controls show the frame held within the range
}

// Puts the slider's ticks at the keys' frames and has the marks under it painted again.
void MaterialEditor::ShowKeys() {
  HWND slider = GetDlgItem(hwnd_, kFrameSlider);
  SendMessageA(slider, TBM_CLEARTICS, FALSE, 0);
  for (int frame : document_.KeyFrames()) SendMessageA(slider, TBM_SETTIC, 0, frame);
  InvalidateRect(slider, nullptr, TRUE);
  RECT strip;
  GetWindowRect(slider, &strip);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&strip), 2);
  // Where the old marks stood is not kept, so the whole strip is invalidated, with erasing: Paint
  // draws the present marks but does not clear those that are gone.
  strip = RECT{0, strip.bottom, strip.right + 2, strip.bottom + kKeyMarkHeight};
  InvalidateRect(hwnd_, &strip, TRUE);
}

// Makes the dialog a child of this window and returns its handle, or null when it cannot be made
// or there is no window. A null title becomes an empty one, and the last argument is not used.
HWND MaterialEditor::AddRollupPage(HINSTANCE inst, const char* dlgTemplate, DLGPROC proc,
                                   const char* title, LPARAM param, DWORD) {
  if (!hwnd_) return nullptr;
  HWND page = CreateDialogParamA(inst, dlgTemplate, hwnd_, proc, param);
  if (!page) return nullptr;
  // If the page cannot be recorded its window is destroyed, as neither Layout nor ClosePanel would
  // know of it. The caller sees null instead of an exception.
  try {
    pages_.push_back(Page{page, title ? title : "", RECT{}});
  } catch (...) {
    DestroyWindow(page);
    return nullptr;
  }
  Layout();
  return page;
}

// A window that is not among the pages is left alone. The entry goes before the window does, so
// that the list holds no destroyed handle.
void MaterialEditor::DeleteRollupPage(HWND page) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [page](const Page& p) { return p.hwnd == page; });
  if (it == pages_.end()) return;
  pages_.erase(it);
  DestroyWindow(page);
  Layout();
}

// Marks only the swatch's own area, without erasing, as Paint covers all of it.
void MaterialEditor::InvalidateSwatch() {
  swatchStale_ = true;
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT swatch = SwatchRect(client.right);
  InvalidateRect(hwnd_, &swatch, FALSE);
}

// A null owner means there was nothing to undo or redo.
void MaterialEditor::UndoOrRedo(bool undo) {
  ReferenceTarget* owner = undo ? document_.Undo() : document_.Redo();
  if (!owner) return;
  // The cast to MtlBase rests on this check. Undoing a change to another material or texture thus
  // also switches the editor to it, while any other kind of owner only has the open rollup read
  // its values again.
  SClass_ID super = owner->SuperClassID();
  // Shown again, so that every control and the rollup's own pictures show what it holds now.
  if (super == TEXMAP_CLASS_ID || super == MATERIAL_CLASS_ID) Show(static_cast<MtlBase*>(owner));
  else if (panel_) panel_->ReloadDialog();
}

// Sizes the window from its contents: as wide as the widest page plus margins, at least 240, and
// as high as everything stacked. The move calls do not repaint; the last line invalidates the
// whole window once.
void MaterialEditor::Layout() {
  if (!hwnd_) return;
  int width = kMinClientWidth;
  // Screen coordinates will do, as only the difference is used: a page 330 wide makes the window's
  // client area 346 wide.
  for (const Page& page : pages_) {
    RECT r;
    GetWindowRect(page.hwnd, &r);
    width = std::max<int>(width, r.right - r.left + 2 * kMargin);
  }
  int inner = width - 2 * kMargin;
  MoveWindow(GetDlgItem(hwnd_, kObjectList), kMargin, kMargin, inner, kListDropHeight, FALSE);
  int y = SwatchTop() + kSwatchSize + kMargin;
  // The slider takes what the fixed controls leave: at the minimum width of 240, 224 - 44 - 12 -
  // 70 - 16 = 82.
  int sliderWidth = inner - kFieldWidth - kSpinnerWidth - kAnimateWidth - 2 * kMargin;
  MoveWindow(GetDlgItem(hwnd_, kFrameSlider), kMargin, y - 2, sliderWidth, kRowHeight + 6, FALSE);
  int x = kMargin + sliderWidth + kMargin;
  MoveWindow(GetDlgItem(hwnd_, kFrameEdit), x, y, kFieldWidth, kRowHeight - 2, FALSE);
  MoveWindow(GetDlgItem(hwnd_, kFrameSpinner), x + kFieldWidth, y, kSpinnerWidth, kRowHeight - 2,
             FALSE);
  MoveWindow(GetDlgItem(hwnd_, kAnimate), width - kMargin - kAnimateWidth, y, kAnimateWidth,
             kRowHeight - 2, FALSE);
  // Leaves room for the slider's lower edge and the strip of key marks: with y at 142 the slider
  // ends at 168, the marks at 174, and the status starts at 176.
  y += kRowHeight + 6 + kKeyMarkHeight;
  // Its lines are counted at its width.
  HWND status = GetDlgItem(hwnd_, kStatus);
  MoveWindow(status, kMargin, y, inner, kRowHeight - 6, FALSE);
  int statusHeight = StatusHeight();
  MoveWindow(status, kMargin, y, inner, statusHeight, FALSE);
  y += statusHeight + kMargin;
  for (Page& page : pages_) {
    RECT r;
    GetWindowRect(page.hwnd, &r);
    // Title bars are not windows: the place is stored here and Paint draws the bar from it.
    page.titleBar = RECT{kMargin, y, width - kMargin, y + kTitleBarHeight};
    y += kTitleBarHeight + 2;
    SetWindowPos(page.hwnd, nullptr, kMargin, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    y += r.bottom - r.top + kMargin;
  }
  RECT frame = {0, 0, width, y};
  // The menu exists only when a file is open, so its row is counted only then.
  AdjustWindowRectEx(&frame, GetWindowLongA(hwnd_, GWL_STYLE), GetMenu(hwnd_) != nullptr,
                     GetWindowLongA(hwnd_, GWL_EXSTYLE));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Called from Paint when the swatch is stale. Without a bitmap or an object it returns with
// swatchStale_ still set, so a later paint tries again.
void MaterialEditor::RenderSwatch() {
  MtlBase* object = document_.Object();
  if (!swatch_ || !object) return;
  if (Texmap* texture = Texture())
    texture->RenderBitmap(document_.Time(), swatch_, 1.0f, FALSE);
  else if (object->SuperClassID() == MATERIAL_CLASS_ID)
    RenderMaterialSwatch(static_cast<Mtl*>(object), document_.Time(), swatch_);
  ++swatchRenders_;
  swatchStale_ = false;
}

// The places of the key marks in client coordinates, one per key frame; empty without a window.
std::vector<RECT> MaterialEditor::KeyMarks() const {
  std::vector<RECT> marks;
  HWND slider = hwnd_ ? GetDlgItem(hwnd_, kFrameSlider) : nullptr;
  if (!slider) return marks;
  RECT channel = {}, thumb = {}, box = {};
  SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  GetWindowRect(slider, &box);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&box), 2);
  // The thumb's centre travels the channel less one thumb's width, so marks are spread over that
  // span from half a thumb in. With a span of 200 and frames 0 to 100, frame 25 lies 50 pixels
  // along. A range of one frame has all marks at the start, which avoids dividing by zero.
  int thumbWidth = thumb.right - thumb.left;
  int span = channel.right - channel.left - thumbWidth;
  int first = document_.FirstFrame(), range = document_.LastFrame() - first;
  for (int frame : document_.KeyFrames()) {
    int x = box.left + channel.left + thumbWidth / 2 +
            (range > 0 ? span * (frame - first) / range : 0);
    // Three pixels wide, with x in the middle.
    marks.push_back(RECT{x - 1, box.bottom, x + 2, box.bottom + kKeyMarkHeight});
  }
  return marks;
}

// The sample in sRGB, as a render's pictures and the colour swatches show colours: the bitmap
// holds linear values.
void MaterialEditor::PaintSample(HDC dc, const RECT& where) {
  if (!swatch_) return;
  BITMAPINFO info = TopDownDibInfo(kSwatchSize, kSwatchSize);
  std::vector<DWORD> bits(kSwatchSize * kSwatchSize);
  std::vector<BMM_Color_64> row(kSwatchSize);
  for (int y = 0; y < kSwatchSize; ++y) {
    swatch_->GetPixels(0, y, kSwatchSize, row.data());
    for (int x = 0; x < kSwatchSize; ++x) {
      // The bitmap's channels run from 0 to 65535 and are brought to 0 to 1 for the conversion. A
      // COLORREF has red in its lowest byte while the DIB wants blue there, so RGB(255, 128, 0) is
      // stored as 0x00FF8000.
      const BMM_Color_64& c = row[x];
      COLORREF shown = SwatchDisplayColor(AColor(c.r / 65535.0f, c.g / 65535.0f, c.b / 65535.0f, 1));
      bits[y * kSwatchSize + x] =
          (DWORD(GetRValue(shown)) << 16) | (DWORD(GetGValue(shown)) << 8) | GetBValue(shown);
    }
  }
  SetDIBitsToDevice(dc, where.left, where.top, kSwatchSize, kSwatchSize, 0, 0, 0, kSwatchSize,
                    bits.data(), &info, DIB_RGB_COLORS);
}

RECT MaterialEditor::SampleRect() const {
  RECT client = {};
  if (hwnd_) GetClientRect(hwnd_, &client);
  return SwatchRect(client.right);
}

void MaterialEditor::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT swatch = SwatchRect(client.right);
  // Rendering waits until here, so several edits between two paints cost one render.
  if (swatchStale_) RenderSwatch();
  PaintSample(dc, swatch);
  RECT edge = {swatch.left - 2, swatch.top - 2, swatch.right + 2, swatch.bottom + 2};
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  HBRUSH keyBrush = CreateSolidBrush(kKeyMarkColour);
  for (const RECT& mark : KeyMarks()) FillRect(dc, &mark, keyBrush);
  DeleteObject(keyBrush);

  // CreateFont may have failed, so the stock font stands in. The old font goes back into the DC
  // before EndPaint.
  HGDIOBJ oldFont = SelectObject(dc, titleFont_ ? titleFont_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (Page& page : pages_) {
    RECT bar = page.titleBar;
    FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &bar, EDGE_RAISED, BF_RECT);
    RECT text = bar;
    text.left += 6;
    DrawTextA(dc, "-", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawTextA(dc, page.title.c_str(), -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
}

// Accelerators go to this window whichever window the message was for, so Ctrl+Z typed in the
// render view also undoes here.
bool MaterialEditor::TranslateKeys(MSG* msg) {
  return hwnd_ && keys_ && TranslateAcceleratorA(hwnd_, keys_, msg) != 0;
}

// Handles what is waiting and returns, unlike Run, which waits for more.
void MaterialEditor::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Taking WM_QUIT off the queue would hide it from the outer loop, so it is posted again with
      // its exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (TranslateKeys(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int MaterialEditor::Run() {
  if (!hwnd_) return 0;
  MSG msg;
  // Closing the window posts the WM_QUIT that ends the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (TranslateKeys(&msg)) continue;
    HWND page = FirstPage();
    // Gives the rollup page its dialog keys, such as Tab. Accelerators are tried first, so the
    // page does not take them.
    if (page && IsDialogMessageA(page, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

void MaterialEditor::Command(int id, int code) {
  Failure failure;
  std::string path;
  switch (id) {
    case kSave:
      if (!Save(&failure)) Ask(failure.message, MB_OK | MB_ICONERROR);
      return;
    case kSaveAs:
      // Stops at the first part that does not hold: no file, a cancelled dialog, or a save that
      // went well. Only a failed save shows a message.
      if (document_.File() && AskSaveAs(&path) && !SaveAs(path, &failure))
        Ask(failure.message, MB_OK | MB_ICONERROR);
      return;
    case kClose:
      // Posted so that the menu goes the same way as the close box, through MayClose.
      PostMessageA(hwnd_, WM_CLOSE, 0, 0);
      return;
    case kUndo:
    case kRedo:
      UndoOrRedo(id == kUndo);
      return;
    case kLiveView:
      if (!OpenLiveView(&failure)) Ask(failure.message, MB_OK | MB_ICONERROR);
      return;
    case kObjectList:
      if (code == CBN_SELCHANGE) {
        LRESULT i = SendDlgItemMessageA(hwnd_, kObjectList, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected.
        if (i >= 0 && i < static_cast<LRESULT>(listed_.size())) Show(listed_[i]);
      }
      return;
    case kAnimate:
      if (code == BN_CLICKED) SetAnimateMode(IsDlgButtonChecked(hwnd_, kAnimate) == BST_CHECKED);
      return;
    default:
      return;
  }
}

LRESULT MaterialEditor::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      // The position is asked of the slider, since WM_HSCROLL carries it only while the thumb is
      // dragged.
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd_, kFrameSlider))
        SetFrame(static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0)));
      return 0;
    case CC_SPINNER_CHANGE:
      if (LOWORD(wParam) == kFrameSpinner)
        SetFrame(static_cast<int>(GetSpinnerValue(GetDlgItem(hwnd_, kFrameSpinner))));
      return 0;
    case WM_CLOSE:
      // Asked while the window is still there to own the question. Only this way of closing ends
      // Run: the Close that OpenScene makes before opening something else posts no quit.
      if (!MayClose()) return 0;
      Close();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}
