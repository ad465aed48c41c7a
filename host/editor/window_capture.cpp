/*
 * Blits the client area into a 32-bit memory bitmap, then repacks its blue-green-red-unused pixels
 * as RGB. Once the window's context is held, success and failure share one clean-up path, and the
 * picture is replaced only after a successful blit.
 */
#include "window_capture.h"

#include "top_down_dib.h"

bool CaptureWindow(HWND hwnd, Picture8* picture) {
  if (!hwnd || !IsWindow(hwnd)) return false;
  RECT r;
  GetClientRect(hwnd, &r);
  int width = r.right, height = r.bottom;
  if (width <= 0 || height <= 0) return false;

  HDC source = GetDC(hwnd);
  if (!source) return false;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = TopDownDibInfo(width, height);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = memory && dib && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
    // GDI may batch drawing calls, so the blit must be finished before the pixels are read through
    // `bits`.
    GdiFlush();
    // A bitmap cannot be deleted while it is selected into a context.
    SelectObject(memory, old);
  }
  if (ok) {
    *picture = Picture8(width, height, 3);
    const auto* bgrx = static_cast<const unsigned char*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
      picture->bytes[3 * i + 0] = bgrx[4 * i + 2];
      picture->bytes[3 * i + 1] = bgrx[4 * i + 1];
      picture->bytes[3 * i + 2] = bgrx[4 * i + 0];
    }
  }
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  ReleaseDC(hwnd, source);
  return ok;
}
