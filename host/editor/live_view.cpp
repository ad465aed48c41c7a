/*
 * Runs a Win32 window that shows a scene rendered in passes and lets the person zoom, pan and pick
 * in it. The render's callback only posts kPassReady; the window's thread then takes the pass into
 * shown_, Redraw turns it into picture_, and Paint stretches that over the frame's place. Document
 * changes come in the other way: an announced change stops the render, and Restart updates the
 * scene before the passes start over. The flags changing_, userStopped_ and stale_ decide between
 * resuming and restarting. Painting and clicks both use PixelToClient, so a click finds the pixel
 * that is drawn there.
 */
#include "live_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "matte_name_list.h"
#include "object_window_proc.h"
#include "renderer.h"
#include "scene.h"
#include "top_down_dib.h"
#include "utf8.h"

namespace {

const char kWindowClass[] = "OrvantiLiveView";
constexpr int kMargin = 6;
constexpr int kRowHeight = 22;
constexpr int kStatusHeight = 34;
// A larger frame does not fit the picture area; the rest of it is reached by panning or zooming
// out.
constexpr int kMaxPictureWidth = 1024, kMaxPictureHeight = 640;
// Exponents of two: -3 shows the frame at an eighth of its size, 4 at sixteen times its size.
constexpr int kMinZoom = -3, kMaxZoom = 4;
const COLORREF kBackdrop = RGB(48, 48, 52);

// List positions are cast to ViewShows and back, so the labels have to stand in that enum's order.
const char* const kShowsLabels[] = {"Beauty", "Final", "G-buffer ids", "Mattes",
                                    "Final, picked mattes"};
// This array and the next go by MatteType's value, so a new type needs an entry at its own
// position in both.
const char* const kTypeLabels[] = {"Object", "Material", "G-buffer id"};
const char* const kTypeWords[] = {"object", "material", "id"};

// The key names after the tabs are only text: Key handles the keys themselves, while the menu's
// ids arrive in OnCommand.
HMENU MakeMenu() {
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, LiveView::kCopyPicked, "&Copy Picked Names\tCtrl+C");
  AppendMenuA(view, MF_STRING, LiveView::kClearPicked, "C&lear Picked");
  AppendMenuA(view, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(view, MF_STRING, LiveView::kZoomIn, "Zoom &In\t+");
  AppendMenuA(view, MF_STRING, LiveView::kZoomOut, "Zoom &Out\t-");
  AppendMenuA(view, MF_STRING, LiveView::kActualSize, "&Actual Size\t0");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  return bar;
}

// Rounds to the nearest whole percent: 0.376 gives 38%, and a coverage of 0.004 reads 0%.
std::string Percent(float coverage) {
  return std::to_string(static_cast<int>(std::lround(coverage * 100))) + "%";
}

}  // namespace

// Listening starts before there is a window or a render, which is why DocumentChanged has to bear
// a null render_. With eight cores and no count given, seven threads render; on one core the count
// stays at 1.
LiveView::LiveView(EditorDocument* document, int threads)
    : document_(document),
      scene_(document->GetScene()),
      threads_(threads > 0 ? threads : std::max(1, CoreCount() - 1)) {
  document_->AddListener(this);
}

LiveView::~LiveView() {
  Close();
  document_->RemoveListener(this);
}

// Opening a view that is open already succeeds and changes nothing. The window and its controls
// come before the render, since the render's callback needs the handle and Restart writes to the
// pass label.
bool LiveView::Open(HWND owner, Failure* failure) {
  if (hwnd_) return true;
  if (!scene_) return Fail(failure, ExitCode::kInputWrong, "the render view needs a scene");
  if (!RegisterObjectWindowClass<LiveView>(kWindowClass, IDC_CROSS))
    return Fail(failure, ExitCode::kEnvironmentFailed,
                "the render view's window class could not be registered");
  RECT at = {60, 60, 0, 0};
  if (owner) GetWindowRect(owner, &at);
  // The size given here is provisional: Layout sets the real one from the scene's size.
  hwnd_ = CreateWindowExA(0, kWindowClass, "Render View",
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                              WS_CLIPCHILDREN,
                          at.right + 8, at.top, 400, 300, owner, MakeMenu(),
                          GetModuleHandleA(nullptr), this);
  if (!hwnd_)
    return Fail(failure, ExitCode::kEnvironmentFailed,
                "the render view's window could not be made");
  MakeControls();
  Layout();
  // The callback holds a copy of the handle and does nothing but post. PostMessage may be called
  // from any thread, so the pass itself is taken later, on the window's thread, by Handle.
  HWND hwnd = hwnd_;
  render_ = std::make_unique<ProgressiveRender>(
      scene_, threads_, [hwnd] { PostMessageA(hwnd, kPassReady, 0, 0); });
  Restart();
  // Shown without being activated, so that the keyboard stays with the window that has it.
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
  return true;
}

// May run twice, as when the destructor follows a WM_CLOSE: the second time finds nothing left to
// end. The object can outlive its window, and with render_ null it then ignores the document's
// changes.
void LiveView::Close() {
  render_.reset();  // its threads end before the window and the scene go
  if (hwnd_) {
    // DestroyWindow sends messages before it returns. hwnd_ is cleared first, so that a method
    // called meanwhile sees no window.
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  shown_.reset();
}

// The lists start at shows_ and type_, so choices made before Open carry over. CB_SETCURSEL sends
// no CBN_SELCHANGE, so setting them does not come back through OnCommand.
void LiveView::MakeControls() {
  HWND shows = MakeChildControl(hwnd_, 0, "COMBOBOX", "",
                                CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kShowList);
  for (const char* label : kShowsLabels) SendMessageA(shows, CB_ADDSTRING, 0, LPARAM(label));
  SendMessageA(shows, CB_SETCURSEL, static_cast<int>(shows_), 0);
  HWND types = MakeChildControl(hwnd_, 0, "COMBOBOX", "",
                                CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kTypeList);
  for (const char* label : kTypeLabels) SendMessageA(types, CB_ADDSTRING, 0, LPARAM(label));
  SendMessageA(types, CB_SETCURSEL, static_cast<int>(type_), 0);
  MakeChildControl(hwnd_, 0, "BUTTON", "Stop", BS_PUSHBUTTON | WS_TABSTOP, kStopButton);
  MakeChildControl(hwnd_, 0, "STATIC", "", SS_LEFT | SS_CENTERIMAGE, kPassLabel);
  MakeChildControl(hwnd_, 0, "EDIT", "", ES_MULTILINE | ES_READONLY, kStatusLine);
}

// Follows the frame's size between 560x120 and 1024x640: a 1920x1080 scene gets 1024x640, a
// 320x100 one gets 560x120. The zoom plays no part, so the window keeps its size while the frame
// is zoomed.
RECT LiveView::PictureArea() const {
  int width = std::min(kMaxPictureWidth, std::max(560, scene_->width));
  int height = std::min(kMaxPictureHeight, std::max(120, scene_->height));
  int top = kMargin + kRowHeight + kMargin;
  return RECT{kMargin, top, kMargin + width, top + height};
}

void LiveView::Layout() {
  RECT area = PictureArea();
  int x = kMargin, y = kMargin;
  // The height of a drop-down list counts its opened part, hence 200 rather than a row's height.
  MoveWindow(GetDlgItem(hwnd_, kShowList), x, y, 130, 200, FALSE);
  x += 130 + kMargin;
  MoveWindow(GetDlgItem(hwnd_, kTypeList), x, y, 90, 200, FALSE);
  x += 90 + kMargin;
  MoveWindow(GetDlgItem(hwnd_, kStopButton), x, y, 60, kRowHeight, FALSE);
  x += 60 + kMargin;
  MoveWindow(GetDlgItem(hwnd_, kPassLabel), x, y, std::max<int>(80, area.right - x), kRowHeight,
             FALSE);
  MoveWindow(GetDlgItem(hwnd_, kStatusLine), kMargin, area.bottom + kMargin,
             area.right - kMargin, kStatusHeight, FALSE);
  // This is the client area wanted; AdjustWindowRectEx adds the caption, the borders and, for
  // TRUE, a menu row.
  RECT frame = {0, 0, area.right + kMargin, area.bottom + kMargin + kStatusHeight + kMargin};
  AdjustWindowRectEx(&frame, GetWindowLongA(hwnd_, GWL_STYLE), TRUE,
                     GetWindowLongA(hwnd_, GWL_EXSTYLE));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Starts the passes over for the document's frame. The order matters: the workers stop, the old
// pass goes back, the scene is updated, and only then does Start let them read it again.
void LiveView::Restart() {
  // The announced change has come, so a kResume still in the queue finds changing_ false and
  // leaves the new render alone.
  changing_ = false;
  // After the Stop button the scene is not updated, only marked stale; StopOrRender calls here
  // again when Render is pressed. Until then the old pass stays in shown_, and clicks still
  // describe it.
  if (userStopped_) {
    stale_ = true;
    ShowPassText();
    return;
  }
  render_->Stop();  // nothing reads the scene while it is brought up to date
  // The pass on screen no longer says what the scene holds: its picture stays until the next
  // pass comes, and its buffers go to the render for the passes to come.
  render_->GiveBack(std::move(shown_));
  shown_.reset();
  scene_->Update(document_->Time());
  render_->Start(document_->Frame());
  stale_ = false;
  ShowPassText();
}

void LiveView::DocumentChanged(EditorDocument::Change change) {
  if (!render_) return;
  switch (change) {
    case EditorDocument::kChanging:
      // kChanging comes ahead of the change, so the workers stop before the caller goes on to make
      // it. The posted kResume is handled once this thread is back at its messages. If kEdited or
      // kFrame came first, Restart has cleared changing_ and the message does nothing; otherwise
      // the render goes on. While changing_ is set, further notices post no second message.
      render_->Stop();
      if (!changing_) PostMessageA(hwnd_, kResume, 0, 0);
      changing_ = true;
      return;
    case EditorDocument::kEdited:
    case EditorDocument::kFrame:
      Restart();
      return;
    default:
      return;
  }
}

void LiveView::StopOrRender() {
  if (!render_) return;
  if (!userStopped_) {
    userStopped_ = true;
    render_->Stop();
  } else {
    // Cleared before Restart, which would otherwise only mark the scene stale again. With no
    // change in the meantime the passes go on where they stopped.
    userStopped_ = false;
    if (stale_) Restart();
    else render_->Resume();
  }
  SetDlgItemTextA(hwnd_, kStopButton, userStopped_ ? "Render" : "Stop");
  ShowPassText();
}

// A last pass on screen is not enough: an edit may be waiting for Render, a change may have been
// announced, or the workers may still be running.
bool LiveView::Finished() const {
  return shown_ && shown_->Finished() && !stale_ && !changing_ && !render_->Running();
}

// Gives, for example, "pass 2 of 5 (320x240, 1 sample)", with ", finished" or ", stopped" after
// it. With no pass held it reads as pass 1 rendering, which is also so right after Restart has
// given the old pass back.
std::string LiveView::PassText() const {
  std::string text;
  if (!shown_) {
    text = "pass 1 rendering";
  } else {
    const FramePass& p = shown_->pass;
    text = "pass " + std::to_string(shown_->number) + " of " + std::to_string(shown_->count) +
           " (" + std::to_string(p.width) + "x" + std::to_string(p.height) + ", " +
           std::to_string(p.samples) + (p.samples == 1 ? " sample)" : " samples)");
    if (shown_->Finished() && !stale_) text += ", finished";
  }
  if (userStopped_) text += stale_ ? ", stopped: the scene has changed" : ", stopped";
  return text;
}

void LiveView::ShowPassText() {
  if (hwnd_) SetDlgItemTextA(hwnd_, kPassLabel, PassText().c_str());
}

// The text is kept in status_ too, so Status can answer without a window.
void LiveView::SetStatus(const std::string& text) {
  status_ = text;
  if (hwnd_) SetWindowTextW(GetDlgItem(hwnd_, kStatusLine), Widen(text).c_str());
}

void LiveView::TakeShownPass() {
  std::shared_ptr<const ViewPass> pass = render_->Shown();
  // A kPassReady may find no pass, or the one already on screen; neither is counted or drawn
  // again.
  if (!pass || pass == shown_) return;
  // The exchange puts the new pass in shown_ and hands the old one back in one step, so shown_
  // does not keep a pass that the render has been given.
  render_->GiveBack(std::exchange(shown_, std::move(pass)));
  ++passesShown_;
  Redraw();
  ShowPassText();
}

// Makes picture_ again from the pass on screen, the view chosen and the picks. Without a pass the
// old picture stays, and a choice made then takes effect when TakeShownPass next calls here.
void LiveView::Redraw() {
  if (!shown_) return;
  // Picks are held as names and looked up afresh in the pass on screen. A name without a key there
  // is left out of the picture but stays picked.
  std::vector<int> keys;
  for (const std::string& name : picked_) {
    int key = MatteKeyOf(*scene_, *shown_, type_, name);
    if (key >= 0) keys.push_back(key);
  }
  picture_ = ViewPicture(*shown_, shows_, type_, keys);
  RECT area = PictureArea();
  InvalidateRect(hwnd_, &area, FALSE);
}

void LiveView::SetShows(ViewShows shows) {
  shows_ = shows;
  if (hwnd_) SendDlgItemMessageA(hwnd_, kShowList, CB_SETCURSEL, static_cast<int>(shows), 0);
  Redraw();
}

void LiveView::SetMatteType(MatteType type) {
  if (type != type_) picked_.clear();  // the set is of one type
  type_ = type;
  if (hwnd_) SendDlgItemMessageA(hwnd_, kTypeList, CB_SETCURSEL, static_cast<int>(type), 0);
  Redraw();
}

double LiveView::Scale() const { return std::ldexp(1.0, zoom_); }

// For a 320x100 scene the area is 560x120 from (6, 34), so unzoomed and unpanned the frame's
// corner lies at (126, 44). Paint and ClientToPixel take their origin from here. SetZoom repeats
// the centring, rounding included, and has to change along with it.
POINT LiveView::PixelToClient(int x, int y) const {
  RECT area = PictureArea();
  double scale = Scale();
  int width = static_cast<int>(scene_->width * scale), height = static_cast<int>(scene_->height * scale);
  // Centred while it is smaller than the area, then moved by the pan.
  int left = area.left + (area.right - area.left - width) / 2 + pan_.x;
  int top = area.top + (area.bottom - area.top - height) / 2 + pan_.y;
  return POINT{left + static_cast<int>(std::floor(x * scale)),
               top + static_cast<int>(std::floor(y * scale))};
}

bool LiveView::ClientToPixel(POINT client, int* x, int* y) const {
  RECT area = PictureArea();
  // An enlarged frame reaches past the area, but only the part within it is drawn, so points
  // outside count as no pixel.
  if (!PtInRect(&area, client)) return false;
  POINT origin = PixelToClient(0, 0);
  double scale = Scale();
  // Floor rather than a plain cast turns away points just left of or above the frame: at zoom 1 an
  // offset of -1 gives -0.5 and so -1, where a cast would give pixel 0.
  int px = static_cast<int>(std::floor((client.x - origin.x) / scale));
  int py = static_cast<int>(std::floor((client.y - origin.y) / scale));
  if (px < 0 || py < 0 || px >= scene_->width || py >= scene_->height) return false;
  *x = px, *y = py;
  return true;
}

void LiveView::SetZoom(int exponent, POINT about) {
  exponent = std::max(kMinZoom, std::min(kMaxZoom, exponent));
  // At either end of the range a further step stops here, so the pan does not move either.
  if (exponent == zoom_) return;
  // The frame's point under `about` stays there.
  POINT origin = PixelToClient(0, 0);
  double factor = std::ldexp(1.0, exponent - zoom_);
  RECT area = PictureArea();
  double scale = std::ldexp(1.0, exponent);
  int width = static_cast<int>(scene_->width * scale), height = static_cast<int>(scene_->height * scale);
  // The distance from `about` to the frame's corner grows by the factor, and the pan is what the
  // new centring leaves over. For a 640x480 scene going from zoom 0 to 1 about (100, 100), the
  // corner moves from 6 to 100 - 94 * 2 = -88; centring alone would put it at -314, so pan_.x
  // becomes 226.
  double newLeft = about.x - (about.x - origin.x) * factor;
  double newTop = about.y - (about.y - origin.y) * factor;
  pan_.x = static_cast<int>(std::lround(newLeft - (area.left + (area.right - area.left - width) / 2)));
  pan_.y = static_cast<int>(std::lround(newTop - (area.top + (area.bottom - area.top - height) / 2)));
  zoom_ = exponent;
  InvalidateRect(hwnd_, &area, FALSE);
}

void LiveView::PanBy(int dx, int dy) {
  pan_.x += dx;
  pan_.y += dy;
  RECT area = PictureArea();
  InvalidateRect(hwnd_, &area, FALSE);
}

// Lists each type's ranks at one pixel, ids first, in the form: pixel 10, 20: id 3 "a" 60%; object
// "b" 100%.
std::string LiveView::Describe(int x, int y) const {
  if (!shown_) return "nothing rendered yet";
  // A pass may be smaller than the frame, so the pixel is scaled: in a pass 160 wide for a
  // 640-wide frame, x 639 gives 159. The min holds the result inside the buffer, and the max
  // avoids dividing by zero.
  const GBuffer& g = shown_->rendered.gbuffer;
  // The pass's pixel under the frame's.
  int px = std::min(g.Width() - 1, x * g.Width() / std::max(1, scene_->width));
  int py = std::min(g.Height() - 1, y * g.Height() / std::max(1, scene_->height));
  std::string text = "pixel " + std::to_string(x) + ", " + std::to_string(y) + ":";
  for (MatteType type : {MatteType::kId, MatteType::kShape, MatteType::kMaterial}) {
    const MatteRank* ranks = g.RanksOf(type, px, py);
    std::string part;
    // The first negative key ends the ranks in use.
    for (int r = 0; r < g.Ranks() && ranks[r].key >= 0; ++r) {
      std::string name = MatteNameOf(*scene_, *shown_, type, ranks[r].key);
      part += (part.empty() ? " " : ", ") + std::string(type == MatteType::kId
                                                            ? "id " + std::to_string(ranks[r].key) + " "
                                                            : "") +
              "\"" + name + "\" " + Percent(ranks[r].coverage);
    }
    // A pixel without an id says so, while a missing object or material is simply left out.
    if (type == MatteType::kId && part.empty()) part = " no id";
    if (!part.empty())
      text += std::string(type == MatteType::kId ? "" : ";") +
              (type == MatteType::kId ? "" : std::string(" ") + kTypeWords[int(type)]) + part;
  }
  if (!shown_->Finished()) text += " (an unfinished pass)";
  return text;
}

// Looks only at the first rank of the chosen type. Picking a name a second time takes it out.
// False means nothing was there to pick, and Click then describes the pixel instead.
bool LiveView::TogglePick(int x, int y) {
  if (!shown_) return false;
  const GBuffer& g = shown_->rendered.gbuffer;
  int px = std::min(g.Width() - 1, x * g.Width() / std::max(1, scene_->width));
  int py = std::min(g.Height() - 1, y * g.Height() / std::max(1, scene_->height));
  const MatteRank* ranks = g.RanksOf(type_, px, py);
  if (ranks[0].key < 0) return false;  // nothing of that type there
  std::string name = MatteNameOf(*scene_, *shown_, type_, ranks[0].key);
  auto at = std::find(picked_.begin(), picked_.end(), name);
  if (at == picked_.end()) picked_.push_back(name);
  else picked_.erase(at);
  Redraw();
  return true;
}

void LiveView::SetPicked(const std::vector<std::string>& names) {
  // `names` may be picked_ itself, as Click passes it; assigning a vector to itself leaves it as
  // it was.
  picked_ = names;
  SetStatus(std::string("picked ") + kTypeWords[int(type_)] + " mattes: " +
            (picked_.empty() ? "none" : PickedText()));
  Redraw();
}

std::string LiveView::PickedText() const { return QuoteMatteNames(picked_); }

bool LiveView::CopyPicked() {
  std::wstring text = Widen(PickedText());
  if (!OpenClipboard(hwnd_)) return false;
  bool copied = false;
  EmptyClipboard();
  // The clipboard takes movable memory, and CF_UNICODETEXT ends with a null, hence the one
  // character more.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (block) {
    void* bytes = GlobalLock(block);
    memcpy(bytes, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    // Once this succeeds the system owns the block and it must not be freed here; after a failure
    // it is still ours to free.
    copied = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!copied) GlobalFree(block);
  }
  CloseClipboard();
  SetStatus(copied ? "copied " + PickedText() : "the clipboard refused the names");
  return copied;
}

void LiveView::Click(POINT client, bool ctrl) {
  int x, y;
  if (!ClientToPixel(client, &x, &y)) return;
  if (ctrl && TogglePick(x, y)) {
    SetPicked(picked_);  // says what is picked
    return;
  }
  SetStatus(Describe(x, y));
}

void LiveView::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT area = PictureArea();
  // The clip keeps an enlarged or panned frame out of the margins around the area.
  HRGN clip = CreateRectRgnIndirect(&area);
  SelectClipRgn(dc, clip);
  HBRUSH backdrop = CreateSolidBrush(kBackdrop);
  FillRect(dc, &area, backdrop);
  DeleteObject(backdrop);
  if (!picture_.bytes.empty()) {
    // Bottom-up rows of BGR padded to four bytes, as DIBs hold them.
    int w = picture_.width, h = picture_.height, stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> bits(size_t(stride) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = picture_.At(x, y);
        unsigned char* q = &bits[size_t(y) * stride + x * 3];
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height tells GDI that the first row is the top one, which matches the loop
    // above.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    POINT origin = PixelToClient(0, 0);
    double scale = Scale();
    // The picture is stretched to the frame's size on screen whatever the pass's own: each pixel
    // of a 160x120 pass for a 640x480 frame covers four by four at zoom 0. This mode copies pixels
    // without blending them.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, origin.x, origin.y, static_cast<int>(scene_->width * scale),
                  static_cast<int>(scene_->height * scale), 0, 0, w, h, bits.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  EndPaint(hwnd_, &ps);
}

// False passes the key on to DefWindowProc. Keys zoom about the middle of the area, as there is no
// cursor to go by.
bool LiveView::Key(WPARAM key) {
  RECT area = PictureArea();
  POINT centre = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case 'C':
      if (!ctrl) return false;
      CopyPicked();
      return true;
    case VK_ADD:
    case VK_OEM_PLUS:
      SetZoom(zoom_ + 1, centre);
      return true;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      SetZoom(zoom_ - 1, centre);
      return true;
    case '0':
    case VK_NUMPAD0:
      zoom_ = 0, pan_ = POINT{0, 0};
      InvalidateRect(hwnd_, &area, FALSE);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      // The arrows move the view, so the frame goes the opposite way: left adds 32 to the pan and
      // shifts the frame right.
      PanBy(key == VK_LEFT ? 32 : key == VK_RIGHT ? -32 : 0,
            key == VK_UP ? 32 : key == VK_DOWN ? -32 : 0);
      return true;
    default:
      return false;
  }
}

void LiveView::OnCommand(int id, int code) {
  RECT area = PictureArea();
  POINT centre = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  switch (id) {
    case kCopyPicked:
      CopyPicked();
      return;
    case kClearPicked:
      picked_.clear();
      Redraw();
      return;
    case kZoomIn:
    case kZoomOut:
      SetZoom(zoom_ + (id == kZoomIn ? 1 : -1), centre);
      return;
    case kActualSize:
      Key('0');
      return;
    case kStopButton:
      if (code == BN_CLICKED) StopOrRender();
      // A click gives the button the focus; taking it back lets the zoom and arrow keys reach this
      // window again.
      SetFocus(hwnd_);
      return;
    case kShowList:
    case kTypeList:
      if (code == CBN_SELCHANGE) {
        // CB_GETCURSEL gives -1 when nothing is selected; the bounds below keep that out of the
        // casts.
        int i = static_cast<int>(SendDlgItemMessageA(hwnd_, id, CB_GETCURSEL, 0, 0));
        if (id == kShowList && i >= 0 && i <= static_cast<int>(ViewShows::kPicked))
          SetShows(static_cast<ViewShows>(i));
        if (id == kTypeList && i >= 0 && i < kMatteTypes) SetMatteType(static_cast<MatteType>(i));
      }
      return;
    default:
      return;
  }
}

LRESULT LiveView::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Unpacked as signed values, since a captured drag can go left of or above the window and give
  // negative positions.
  POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case kPassReady:
      TakeShownPass();
      return 0;
    case kResume:
      // Told that a change would come, and none came: nothing read by the render has changed.
      if (changing_) {
        changing_ = false;
        if (!userStopped_) render_->Resume();
      }
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd_);
      Click(at, (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      panning_ = true;
      panFrom_ = at;
      // Capture keeps the moves and the release coming when the cursor leaves the window, so the
      // drag can end outside it.
      SetCapture(hwnd_);
      return 0;
    case WM_MOUSEMOVE:
      if (panning_) {
        // Each move pans by the step since the last one, so panFrom_ has to follow the cursor.
        PanBy(at.x - panFrom_.x, at.y - panFrom_.y);
        panFrom_ = at;
      }
      return 0;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      panning_ = false;
      ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL: {
      POINT client = at;  // the wheel's position is the screen's
      ScreenToClient(hwnd_, &client);
      SetZoom(zoom_ + (GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1), client);
      return 0;
    }
    case WM_KEYDOWN:
      if (Key(wParam)) return 0;
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
    case WM_CLOSE:
      Close();
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}
