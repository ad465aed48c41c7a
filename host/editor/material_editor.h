// The material editor: one top-level window showing one texture, a sample
// swatch of it drawn with RenderBitmap above the texture's rollup pages, each
// under its title bar.
//
// The editor depends on the texture in the reference graph: whatever changes
// it, a control of its rollup or anything else, reaches the editor as
// REFMSG_CHANGE, and the editor then brings the texture up to date (Update at
// the editor's time) before anything else sees the change, and redraws the
// swatch. MtlChanged does the same. So a rollup procedure that reads the
// texture's cached values on a control's message sees the values the control
// has just set.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "bitmap.h"
#include "mtl_params.h"
#include "reference.h"

class ParamDlg;
class Texmap;

class MaterialEditor : public IMtlParams, public ReferenceMaker {
 public:
  MaterialEditor();
  ~MaterialEditor() override;

  // Opens the window on `texture` (the editor holds it as a reference but does not own
  // it) and shows it. False, with *error set, when the window cannot be made.
  bool Open(Texmap* texture, std::string* error);
  // Closes the panel and the window and lets go of the texture.
  void Close();

  HWND Window() const { return hwnd_; }
  Texmap* Texture() const { return texture_; }
  ParamDlg* Panel() const { return panel_; }
  int SwatchRenders() const { return swatchRenders_; }
  // The first rollup page, or null.
  HWND FirstPage() const { return pages_.empty() ? nullptr : pages_.front().hwnd; }

  // Handles every message waiting for the editor's thread, until none is left.
  void PumpMessages();
  // Runs until a person closes the window; 0 then. Returns at once when no window is open.
  int Run();

  // IMtlParams
  HWND AddRollupPage(HINSTANCE inst, const char* dlgTemplate, DLGPROC proc, const char* title,
                     LPARAM param = 0, DWORD flags = 0) override;
  void DeleteRollupPage(HWND page) override;
  TimeValue GetTime() override { return time_; }
  void MtlChanged() override;

  // ReferenceMaker: reference 0 is the texture.
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message) override;

 private:
  struct Page {
    HWND hwnd;
    std::string title;
    RECT titleBar;
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void Layout();
  void Paint();
  void RenderSwatch();

  HWND hwnd_ = nullptr;
  Texmap* texture_ = nullptr;
  ParamDlg* panel_ = nullptr;
  std::vector<Page> pages_;
  TimeValue time_ = 0;
  Bitmap* swatch_ = nullptr;
  bool swatchStale_ = true;
  int swatchRenders_ = 0;
  HFONT titleFont_ = nullptr;
};
