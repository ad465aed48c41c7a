// The custom controls on their own, in a plain parent window: what the edit field accepts,
// how a spinner keeps and shows its value and what it tells its parent, Rect3D's pixels and
// Bitmap::ToDib's layout.
#include "custom_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bitmap_manager.h"
#include "fixtures/control_input.h"

namespace {

// Covers both number kinds in one table. Spaces and tabs around a number are dropped, and the rest
// must be a number to its last character, so "4.5" fails as an integer and "0.5x" as a float.
// Values that overflow or are not finite are refused too, and a field of the text kind gives no
// number even for "3".
TEST(CustEditValue, ParsesWholeNumbersOnly) {
  const struct {
    const char* text;
    CustEditKind kind;
    bool ok;
    double value;
  } cases[] = {
      {"12", CUSTEDIT_INT, true, 12},       {" -7 ", CUSTEDIT_INT, true, -7},
      {"4.5", CUSTEDIT_INT, false, 0},      {"", CUSTEDIT_INT, false, 0},
      {"9999999999999", CUSTEDIT_INT, false, 0},
      {"0.25", CUSTEDIT_FLOAT, true, 0.25}, {"1e-2", CUSTEDIT_FLOAT, true, 0.01},
      {"  .5\t", CUSTEDIT_FLOAT, true, 0.5}, {"0.5x", CUSTEDIT_FLOAT, false, 0},
      {"x", CUSTEDIT_FLOAT, false, 0},      {"nan", CUSTEDIT_FLOAT, false, 0},
      {"inf", CUSTEDIT_FLOAT, false, 0},    {"1e999", CUSTEDIT_FLOAT, false, 0},
      {"   ", CUSTEDIT_FLOAT, false, 0},    {"3", CUSTEDIT_TEXT, false, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value that no accepted case expects, so a parser that reports success without
    // storing a result is caught. For refused text the value is not looked at.
    double value = -1;
    EXPECT_EQ(ParseCustEditValue(c.text, c.kind, &value) != 0, c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

// Trailing zeros go but one decimal stays, so 1.0 shows as "1.0" and 0.1234 as "0.123". With the
// integer flag the value is rounded, not cut off: 254.6 gives "255".
TEST(SpinnerText, ShowsUpToThreeDecimalsAndAtLeastOne) {
  const struct {
    double value;
    BOOL integer;
    const char* text;
  } cases[] = {{0.75, FALSE, "0.75"}, {1.0, FALSE, "1.0"},   {0.0, FALSE, "0.0"},
               {0.1234, FALSE, "0.123"}, {5.0, TRUE, "5"},   {254.6, TRUE, "255"},
               {-0.5, FALSE, "-0.5"}};
  for (const auto& c : cases) {
    char text[32];
    FormatSpinnerValue(c.value, c.integer, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

// A parent window that records the controls' messages to it.
class ControlsParent : public ::testing::Test {
 protected:
  // Windows calls this through a plain function pointer with no object, which is why it is static
  // and why the list it fills has to be static too.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Relies on the controls' message numbers lying in one run from CC_SPINNER_CHANGE to
    // CC_EDIT_COMMIT; a new message outside that run would go to DefWindowProcA unrecorded.
    if (msg >= CC_SPINNER_CHANGE && msg <= CC_EDIT_COMMIT) {
      received.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  // Runs before each test. The controls' classes must exist before their windows can be created.
  void SetUp() override {
    InitCustomControls(GetModuleHandleA(nullptr));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ControlsParent";
    // The class is not unregistered, so from the second test on this call fails and the first
    // registration serves. The result that counts is the parent window, checked below.
    RegisterClassA(&wc);
    parent = CreateWindowExA(0, "ControlsParent", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    // For a child window the menu argument is its id. The ids 7 here and 8 for the edit field come
    // back in the low word of the messages, which is how the tests tell the senders apart.
    spinner = CreateWindowExA(0, SPINNER_CLASS, "", WS_CHILD | WS_VISIBLE, 100, 10, 14, 16,
                              parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    edit = CreateWindowExA(0, CUSTEDIT_CLASS, "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 16, parent,
                           reinterpret_cast<HMENU>(8), nullptr, nullptr);
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(edit, nullptr);
    // The list outlives each fixture object, so whatever an earlier test or the creation of the
    // windows left there is dropped.
    received.clear();
  }

  // Destroying the parent destroys the spinner and the edit field with it.
  void TearDown() override { DestroyWindow(parent); }

  std::string EditText() { return WindowText(edit); }

  struct Message {
    UINT msg;
    // The high word of a spinner's change message says whether the mouse button is held.
    WORD id, high;
  };
  static std::vector<Message> received;
  HWND parent = nullptr, spinner = nullptr, edit = nullptr;
};
std::vector<ControlsParent::Message> ControlsParent::received;

TEST_F(ControlsParent, ASpinnerKeepsItsValueInRangeAndShowsItInItsEdit) {
  ASSERT_TRUE(SetSpinnerSettings(spinner, SpinnerSettings{1.0f, 255.0f, 1.0f, TRUE}));
  ASSERT_TRUE(LinkSpinnerToEdit(spinner, edit));
  // With the range 1 to 255 and whole numbers, 7.6 is rounded to 8, while 0 and 300 are held to 1
  // and 255. The field must show the value held, not the one passed in.
  const struct {
    float set, held;
    const char* shown;
  } cases[] = {{5, 5, "5"}, {7.6f, 8, "8"}, {0, 1, "1"}, {300, 255, "255"}, {-1e9f, 1, "1"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(SetSpinnerValue(spinner, c.set));
    EXPECT_EQ(GetSpinnerValue(spinner), c.held) << c.set;
    EXPECT_EQ(EditText(), c.shown) << c.set;
  }
  EXPECT_TRUE(received.empty()) << "values set by the program are not reported";
  EXPECT_FALSE(SetSpinnerValue(edit, 1.0f)) << "an edit field is no spinner";
  // A range whose minimum lies above its maximum is refused.
  EXPECT_FALSE(SetSpinnerSettings(spinner, SpinnerSettings{2.0f, 1.0f, 1.0f, FALSE}));
}

TEST_F(ControlsParent, ASpinnerReportsItsPressChangesAndRelease) {
  SetSpinnerSettings(spinner, SpinnerSettings{0.0f, 1.0f, 0.01f, FALSE});
  SetSpinnerValue(spinner, 0.5f);
  SendMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  SendMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 0));  // 4 pixels up
  SendMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 0));  // no motion: no change
  SendMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(3, 0));
  // Each pixel of upward motion adds one scale: from y 4 to y 0 is 4 * 0.01, so 0.5 becomes 0.54.
  // The second move adds neither value nor message, which leaves three messages in all.
  EXPECT_FLOAT_EQ(GetSpinnerValue(spinner), 0.54f);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].msg, static_cast<UINT>(CC_SPINNER_BUTTONDOWN));
  EXPECT_EQ(received[1].msg, static_cast<UINT>(CC_SPINNER_CHANGE));
  EXPECT_EQ(received[1].high, TRUE) << "changed while the button is held";
  EXPECT_EQ(received[2].msg, static_cast<UINT>(CC_SPINNER_BUTTONUP));
  for (const Message& m : received) EXPECT_EQ(m.id, 7);

  // Losing the capture in the middle of a press ends it as a release would.
  received.clear();
  SendMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  SendMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 6));
  ReleaseCapture();
  // The press has already ended with the lost capture, so this late release must not be reported
  // again; the count below stays at one.
  SendMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(3, 6));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().msg, static_cast<UINT>(CC_SPINNER_BUTTONUP));
  EXPECT_EQ(std::count_if(received.begin(), received.end(),
                          [](const Message& m) { return m.msg == CC_SPINNER_BUTTONUP; }),
            1);
  // The drag went 2 pixels down from 0.54, and losing the capture keeps that change instead of
  // restoring the old value.
  EXPECT_FLOAT_EQ(GetSpinnerValue(spinner), 0.52f);
}

// The wheel steps one scale a notch, Page Up and Down ten, the arrows one, on the spinner and on
// its linked field alike, each step reported as a click's change and release.
TEST_F(ControlsParent, TheWheelAndThePageKeysStepTheSpinner) {
  ASSERT_TRUE(LinkSpinnerToEdit(spinner, edit));
  const struct {
    const char* what;
    bool onEdit;
    UINT msg;
    // For the wheel the high word carries a signed distance, WHEEL_DELTA for a notch. A part notch
    // of 30 still moves one whole step.
    WPARAM wParam;
    float from, to;
  } cases[] = {
      {"wheel up a notch", false, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 50, 50.5f},
      {"wheel down three notches", false, WM_MOUSEWHEEL, MAKEWPARAM(0, -3 * WHEEL_DELTA), 50, 48.5f},
      {"a fine wheel's part notch", false, WM_MOUSEWHEEL, MAKEWPARAM(0, 30), 50, 50.5f},
      {"wheel over the field", true, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 50, 50.5f},
      {"Page Up", false, WM_KEYDOWN, VK_PRIOR, 50, 55},
      {"Page Down in the field", true, WM_KEYDOWN, VK_NEXT, 50, 45},
      {"Up in the field", true, WM_KEYDOWN, VK_UP, 50, 50.5f},
      {"Down", false, WM_KEYDOWN, VK_DOWN, 50, 49.5f},
      {"Page Up to the limit", true, WM_KEYDOWN, VK_PRIOR, 98, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Range and value are set anew for each case, so no case builds on the one before. The scale
    // of 0.5 makes a page step 5: 50 goes to 55, while 98 stops at the limit of 100. The link made
    // before the loop must survive these calls.
    SetSpinnerSettings(spinner, SpinnerSettings{0.0f, 100.0f, 0.5f, FALSE});
    SetSpinnerValue(spinner, c.from);
    received.clear();
    SendMessageA(c.onEdit ? edit : spinner, c.msg, c.wParam, MAKELPARAM(5, 5));
    EXPECT_FLOAT_EQ(GetSpinnerValue(spinner), c.to);
    char shown[32];
    FormatSpinnerValue(c.to, FALSE, shown, sizeof shown);
    EXPECT_EQ(EditText(), shown);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].msg, static_cast<UINT>(CC_SPINNER_CHANGE));
    EXPECT_EQ(received[0].high, FALSE) << "no button is held";
    EXPECT_EQ(received[1].msg, static_cast<UINT>(CC_SPINNER_BUTTONUP));
  }
  received.clear();
  SendMessageA(spinner, WM_KEYDOWN, 'A', 0);
  SendMessageA(edit, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_TRUE(received.empty()) << "other keys step nothing";
}

// A value typed into the spinner's field and entered is a finished change, as a click is: the
// parent hears the change and then the release; text that is refused tells nothing.
TEST_F(ControlsParent, ATypedValueIsReportedAsAChangeAndItsRelease) {
  ASSERT_TRUE(LinkSpinnerToEdit(spinner, edit));
  SetSpinnerSettings(spinner, SpinnerSettings{0.0f, 1.0f, 0.01f, FALSE});
  SetSpinnerValue(spinner, 0.5f);
  // The cases run in order on one spinner and depend on it: "7" leaves 1.0 behind, which is why
  // "1" is then no change and "abc" still finds 1.0.
  const struct {
    const char* typed;
    float value;
    std::vector<UINT> told;
  } cases[] = {
      {"0.25", 0.25f, {CC_SPINNER_CHANGE, CC_SPINNER_BUTTONUP}},
      {"7", 1.0f, {CC_SPINNER_CHANGE, CC_SPINNER_BUTTONUP}},  // held to the range
      {"1", 1.0f, {CC_SPINNER_BUTTONUP}},                      // entered, though no change
      {"abc", 1.0f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    received.clear();
    TypeInto(edit, c.typed);
    EXPECT_FLOAT_EQ(GetSpinnerValue(spinner), c.value);
    std::vector<UINT> told;
    for (const Message& m : received) {
      told.push_back(m.msg);
      EXPECT_EQ(m.id, 7);
      EXPECT_EQ(m.high, FALSE) << "no button is held";
    }
    EXPECT_EQ(told, c.told);
  }
}

// With no spinner linked, the field reports to the parent itself, under its own id.
TEST_F(ControlsParent, AnEditWithoutSpinnerCommitsWhatParses) {
  SetCustEditKind(edit, CUSTEDIT_INT);
  SetWindowTextA(edit, "3");
  TypeInto(edit, "12");
  EXPECT_EQ(EditText(), "12");
  // One message in all: the text put in by SetWindowTextA was not reported, the typed one was.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].msg, static_cast<UINT>(CC_EDIT_COMMIT));
  EXPECT_EQ(received[0].id, 8);
  TypeInto(edit, "twelve");
  EXPECT_EQ(EditText(), "12") << "refused text gives way to the last accepted";
  EXPECT_EQ(received.size(), 1u);
}

TEST(Rect3D, DrawsLightAboveAndLeftDarkBelowAndRightOrTheReverse) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that could not keep the colours compared below.
  HBITMAP bm = CreateCompatibleBitmap(screen, 10, 8);
  ReleaseDC(nullptr, screen);
  SelectObject(dc, bm);
  // Right and bottom are exclusive, so the last column is 9 and the last row 7, where the edges
  // are probed.
  RECT all = {0, 0, 10, 8};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  // If the system used one colour for both, the checks below could not tell the two directions
  // apart.
  ASSERT_NE(light, dark);
  // The second pass draws over the first, so it has to repaint all four edges.
  for (BOOL in : {FALSE, TRUE}) {
    Rect3D(dc, all, in);
    COLORREF topLeft = in ? dark : light, bottomRight = in ? light : dark;
    EXPECT_EQ(GetPixel(dc, 4, 0), topLeft) << "top, in " << in;
    EXPECT_EQ(GetPixel(dc, 0, 4), topLeft) << "left, in " << in;
    EXPECT_EQ(GetPixel(dc, 4, 7), bottomRight) << "bottom, in " << in;
    EXPECT_EQ(GetPixel(dc, 9, 4), bottomRight) << "right, in " << in;
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 0, 0)) << "inside untouched, in " << in;
  }
  // The bitmap is still selected into the DC, and GDI does not delete a selected bitmap, so the DC
  // goes first.
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(ToDib, IsAPacked24BitBottomUpPictureOfTheBitmap) {
  BitmapInfo info;
  info.SetWidth(3);
  info.SetHeight(2);
  info.SetType(BMM_TRUE_64);
  Bitmap* bm = TheManager->Create(&info);
  ASSERT_NE(bm, nullptr);
  BMM_Color_64 top[3] = {{65535, 0, 0, 0}, {0, 65535, 0, 0}, {0, 0, 65535, 0}};
  // Channels go from 16 to 8 bits by rounding to the nearest multiple of 257: 32896 is 128 * 257
  // and gives 128, 129 rounds up to 1 and 127 down to 0. Dropping the low byte would turn 129 into
  // 0.
  BMM_Color_64 bottom[3] = {{32896, 32896, 32896, 0}, {129, 127, 65535, 0}, {0, 0, 0, 0}};
  bm->PutPixels(0, 0, 3, top);
  bm->PutPixels(0, 1, 3, bottom);
  EXPECT_EQ(bm->ToDib(32), nullptr) << "only 24 bits";

  PBITMAPINFO dib = bm->ToDib(24, nullptr, FALSE);
  ASSERT_NE(dib, nullptr);
  const BITMAPINFOHEADER& h = dib->bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  // A positive height is what marks a DIB as stored bottom row first.
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(h.biSizeImage, 24u) << "rows of 9 bytes padded to 12";
  // Header and pixels share one block from the local heap, which the caller owns and frees with
  // LocalFree.
  EXPECT_EQ(LocalSize(dib), 40u + 24u);
  // At 24 bits there is no colour table, so the pixels follow the 40-byte header directly.
  const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + 40;
  // The first row in memory is the bottom one, each pixel blue, green, red.
  const BYTE expected[24] = {128, 128, 128, 255, 0, 1, 0, 0, 0, 0, 0, 0,
                             0,   0,   255, 0,   255, 0, 255, 0, 0, 0, 0, 0};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bits[i], expected[i]) << "byte " << i;
  EXPECT_EQ(LocalFree(dib), nullptr);
  bm->DeleteThis();
}

}  // namespace
