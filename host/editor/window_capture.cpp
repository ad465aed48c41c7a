#include "window_capture.h"

#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

bool CaptureWindow(HWND hwnd, bool wholeWindow, RgbImage* image) {
  if (!hwnd || !IsWindow(hwnd)) return false;
  RECT r;
  if (wholeWindow) {
    GetWindowRect(hwnd, &r);
    OffsetRect(&r, -r.left, -r.top);
  } else {
    GetClientRect(hwnd, &r);
  }
  int width = r.right, height = r.bottom;
  if (width <= 0 || height <= 0) return false;

  HDC source = wholeWindow ? GetWindowDC(hwnd) : GetDC(hwnd);
  if (!source) return false;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = memory && dib && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(memory, old);
  }
  if (ok) {
    image->width = width;
    image->height = height;
    image->rgb.resize(static_cast<size_t>(width) * height * 3);
    const auto* bgrx = static_cast<const uint8_t*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
      image->rgb[3 * i + 0] = bgrx[4 * i + 2];
      image->rgb[3 * i + 1] = bgrx[4 * i + 1];
      image->rgb[3 * i + 2] = bgrx[4 * i + 0];
    }
  }
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  ReleaseDC(hwnd, source);
  return ok;
}

namespace {

void AppendToFile(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool WritePng(const RgbImage& image, const std::string& path, std::string* error) {
  std::vector<uint8_t> encoded;
  if (!stbi_write_png_to_func(AppendToFile, &encoded, image.width, image.height, 3,
                              image.rgb.data(), image.width * 3)) {
    *error = path + ": the picture could not be encoded as PNG";
    return false;
  }
  // The whole file is written under a temporary name first, so that a failure leaves no
  // half-written picture behind.
  std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = path + ": cannot be created";
    return false;
  }
  bool written = std::fwrite(encoded.data(), 1, encoded.size(), f) == encoded.size();
  written = std::fclose(f) == 0 && written;
  if (!written || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    std::remove(temp.c_str());
    *error = path + ": could not be written";
    return false;
  }
  return true;
}
