#include "material_editor.h"

#include <algorithm>

#include "bitmap_manager.h"
#include "custom_controls.h"
#include "param_dlg.h"
#include "texmap.h"
#include "utf8.h"

namespace {

const char kWindowClass[] = "OrvantiMaterialEditor";
constexpr int kMargin = 8;
constexpr int kSwatchSize = 96;
constexpr int kTitleBarHeight = 18;
constexpr int kMinClientWidth = 240;

bool RegisterWindowClass(WNDPROC proc) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kWindowClass;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

RECT SwatchRect(int clientWidth) {
  int left = (clientWidth - kSwatchSize) / 2;
  return RECT{left, kMargin, left + kSwatchSize, kMargin + kSwatchSize};
}

}  // namespace

MaterialEditor::MaterialEditor() = default;

MaterialEditor::~MaterialEditor() {
  Close();
  if (swatch_) swatch_->DeleteThis();
  if (titleFont_) DeleteObject(titleFont_);
}

bool MaterialEditor::Open(Texmap* texture, std::string* error) {
  if (hwnd_) Close();
  if (!RegisterWindowClass(WindowProc)) {
    *error = "the editor's window class could not be registered";
    return false;
  }
  CStr name = texture->GetName();
  if (name.Length() == 0) texture->GetClassName(name);
  std::string caption = std::string("Material Editor - ") + name.data();
  hwnd_ = CreateWindowExA(0, kWindowClass, caption.c_str(),
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                              WS_CLIPCHILDREN,
                          40, 40, 400, 400, nullptr, nullptr, GetModuleHandleA(nullptr), this);
  if (!hwnd_) {
    *error = "the editor's window could not be made";
    return false;
  }
  // Names are UTF-8; the narrow call above would read them in the ANSI code page.
  SetWindowTextW(hwnd_, Widen(caption).c_str());
  titleFont_ = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");

  BitmapInfo info;
  info.SetWidth(kSwatchSize);
  info.SetHeight(kSwatchSize);
  info.SetType(BMM_TRUE_64);
  swatch_ = TheManager->Create(&info);

  // The texture stays the scene's: the editor's reference must not delete it when it goes.
  ReplaceReference(0, texture, FALSE);
  texture_ = texture;
  Interval valid = FOREVER;
  texture_->Update(time_, valid);
  panel_ = texture_->CreateParamDlg(hwnd_, this);
  Layout();
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  return true;
}

void MaterialEditor::Close() {
  if (panel_) {
    ParamDlg* panel = panel_;
    panel_ = nullptr;
    panel->DeleteThis();
  }
  for (Page& page : pages_) DestroyWindow(page.hwnd);
  pages_.clear();
  if (texture_) {
    texture_ = nullptr;
    ReplaceReference(0, nullptr, FALSE);
  }
  if (hwnd_) {
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

HWND MaterialEditor::AddRollupPage(HINSTANCE inst, const char* dlgTemplate, DLGPROC proc,
                                   const char* title, LPARAM param, DWORD) {
  if (!hwnd_) return nullptr;
  HWND page = CreateDialogParamA(inst, dlgTemplate, hwnd_, proc, param);
  if (!page) return nullptr;
  try {
    pages_.push_back(Page{page, title ? title : "", RECT{}});
  } catch (...) {
    DestroyWindow(page);
    return nullptr;
  }
  Layout();
  return page;
}

void MaterialEditor::DeleteRollupPage(HWND page) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [page](const Page& p) { return p.hwnd == page; });
  if (it == pages_.end()) return;
  pages_.erase(it);
  DestroyWindow(page);
  Layout();
}

void MaterialEditor::MtlChanged() {
  if (!texture_) return;
  Interval valid = FOREVER;
  texture_->Update(time_, valid);
  swatchStale_ = true;
  if (hwnd_) {
    RECT client;
    GetClientRect(hwnd_, &client);
    RECT swatch = SwatchRect(client.right);
    InvalidateRect(hwnd_, &swatch, FALSE);
  }
}

RefTargetHandle MaterialEditor::GetReference(int i) { return i == 0 ? texture_ : nullptr; }

void MaterialEditor::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) texture_ = static_cast<Texmap*>(rtarg);
}

RefResult MaterialEditor::NotifyRefChanged(Interval, RefTargetHandle, PartID&,
                                           RefMessage message) {
  if (message == REFMSG_CHANGE) MtlChanged();
  // The texture went (its reference is already empty): its panel must not outlive it.
  if (message == REFMSG_TARGET_DELETED && panel_) {
    ParamDlg* panel = panel_;
    panel_ = nullptr;
    panel->DeleteThis();
  }
  return REF_SUCCEED;
}

void MaterialEditor::Layout() {
  if (!hwnd_) return;
  int width = kMinClientWidth;
  for (const Page& page : pages_) {
    RECT r;
    GetWindowRect(page.hwnd, &r);
    width = std::max<int>(width, r.right - r.left + 2 * kMargin);
  }
  int y = kMargin + kSwatchSize + kMargin;
  for (Page& page : pages_) {
    RECT r;
    GetWindowRect(page.hwnd, &r);
    page.titleBar = RECT{kMargin, y, width - kMargin, y + kTitleBarHeight};
    y += kTitleBarHeight + 2;
    SetWindowPos(page.hwnd, nullptr, kMargin, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    y += r.bottom - r.top + kMargin;
  }
  RECT frame = {0, 0, width, y};
  AdjustWindowRectEx(&frame, GetWindowLongA(hwnd_, GWL_STYLE), FALSE,
                     GetWindowLongA(hwnd_, GWL_EXSTYLE));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void MaterialEditor::RenderSwatch() {
  if (!swatch_ || !texture_) return;
  texture_->RenderBitmap(time_, swatch_, 1.0f, FALSE);
  ++swatchRenders_;
  swatchStale_ = false;
}

void MaterialEditor::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT swatch = SwatchRect(client.right);
  if (swatchStale_) RenderSwatch();
  if (PBITMAPINFO dib = swatch_ ? swatch_->ToDib(24) : nullptr) {
    BYTE* bits = reinterpret_cast<BYTE*>(dib) + sizeof(BITMAPINFOHEADER);
    SetDIBitsToDevice(dc, swatch.left, swatch.top, kSwatchSize, kSwatchSize, 0, 0, 0, kSwatchSize,
                      bits, dib, DIB_RGB_COLORS);
    LocalFree(dib);
  }
  RECT edge = {swatch.left - 2, swatch.top - 2, swatch.right + 2, swatch.bottom + 2};
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);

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

void MaterialEditor::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int MaterialEditor::Run() {
  if (!hwnd_) return 0;
  MSG msg;
  // Closing the window posts the WM_QUIT that ends the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    HWND page = FirstPage();
    if (page && IsDialogMessageA(page, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

LRESULT MaterialEditor::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_CLOSE:
      Close();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}

LRESULT CALLBACK MaterialEditor::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* editor = reinterpret_cast<MaterialEditor*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!editor || editor->hwnd_ != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return editor->Handle(msg, wParam, lParam);
  } catch (...) {
    return 0;  // nothing may unwind into the system's frames
  }
}
