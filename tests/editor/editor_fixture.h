// An Orvanti texture open in the host's material editor, the real module
// loaded as the host loads it. Helpers read the rollup's controls and the
// preview frame back from the screen.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "custom_controls.h"
#include "material_editor.h"
#include "window_capture.h"
#include "fixtures/control_input.h"
#include "fixtures/fresh_texture.h"
#include "resource.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

class EditorFixture : public FreshTexture {
 protected:
  void TearDown() override {
    editor.Close();
    FreshTexture::TearDown();
  }

  void Open() {
    Failure error;
    ASSERT_TRUE(editor.Open(tex, &error)) << error.message;
    ASSERT_NE(editor.FirstPage(), nullptr);
    editor.PumpMessages();
  }

  HWND Page() { return editor.FirstPage(); }
  HWND Control(int id) { return GetDlgItem(Page(), id); }
  IParamBlock2* Block() { return tex->paramBlock; }

  std::string Text(int id) { return WindowText(Control(id)); }

  // A press on the spinner, a drag of `pixels` upwards (negative: downwards) and the release,
  // as a person's mouse would send them, each handled before the next.
  void DragSpinner(int id, int pixels) {
    HWND spinner = Control(id);
    PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
    editor.PumpMessages();
    PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 3 - pixels));
    editor.PumpMessages();
    PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 3 - pixels));
    editor.PumpMessages();
  }

  // Types `text` over the whole of an edit field, as keys would, and presses Enter.
  void Type(int id, const char* text) {
    TypeInto(Control(id), text);
    editor.PumpMessages();
  }

  // The preview frame as it is on the screen.
  Picture8 Frame() {
    Picture8 image;
    EXPECT_TRUE(CaptureWindow(Control(IDC_PREVIEW), &image));
    return image;
  }

  MaterialEditor editor;
};
