// The material editor: one top-level window showing one texture or material of a scene: a
// list of the scene's textures and materials, a sample swatch of the one shown drawn with
// RenderBitmap (a material's as a lit ball) and shown in sRGB, the frame slider with its field and the animate toggle, and the object's
// rollup pages, each under its title bar. Its File menu saves the scene (scene_file.h); the
// title names the file and marks unsaved changes; closing with unsaved changes asks.
//
// The editor depends on the object in the reference graph: whatever changes it, a control of
// its rollup or anything else, reaches the editor as REFMSG_CHANGE, and the editor then brings
// the object up to date (Update at the editor's time) before anything else sees the change,
// and redraws the swatch. MtlChanged does the same. So a rollup procedure that reads the
// object's cached values on a control's message sees the values the control has just set.
//
// Time: the editor shows one frame of the scene's range; a new frame brings the object up to
// date and makes its rollups again at that time. A control of a rollup sets a value at that
// frame. With animate mode on that sets a key there; off, a parameter without keys
// changes everywhere, and a keyed one changes only its key at that frame: without one the
// change is refused and the status line says that it needs animate mode. The slider marks the
// frames of the keys of the object's parameters.
//
// Undo and redo (the Edit menu, Ctrl+Z and Ctrl+Y) take back and make again the parameter
// edits made at the rollups' controls (edit_history.h), and show the object they changed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "bitmap.h"
#include "edit_history.h"
#include "mtl_params.h"
#include "reference.h"

class MtlBase;
class ParamDlg;
class SceneFile;
class Texmap;
struct Scene;

class MaterialEditor : public IMtlParams, public ReferenceMaker {
 public:
  // The window's commands, as the menu and the keys send them in WM_COMMAND.
  enum Command { kSave = 40001, kSaveAs, kClose, kUndo, kRedo };
  // The window's own controls.
  enum ControlId { kObjectList = 1001, kFrameSlider, kFrameEdit, kFrameSpinner, kAnimate, kStatus };

  MaterialEditor();
  ~MaterialEditor() override;

  // Opens the window on `texture` alone (the editor holds it as a reference but does not own
  // it) and shows it. False, with *error set, when the window cannot be made.
  bool Open(Texmap* texture, std::string* error);
  // Opens the window on `shown`, one of the textures and materials of `scene`, which came from
  // `file`; both must outlive the window.
  bool OpenScene(Scene* scene, SceneFile* file, MtlBase* shown, std::string* error);
  // Closes the panel and the window and lets go of the object.
  void Close();

  // Shows another object of the scene in place of the one shown.
  void Show(MtlBase* object);
  // Writes the scene to its file, or to `path`, which then becomes its file. False with
  // *error set when it could not be written.
  bool Save(std::string* error);
  bool SaveAs(const std::string& path, std::string* error);
  bool Modified() const { return modified_; }

  // The frames the slider runs over: the scene's, or 0 alone for a texture without one.
  void SetFrameRange(int first, int last);
  // The frame shown, within the range.
  void SetFrame(int frame);
  int Frame() const { return time_ / GetTicksPerFrame(); }

  HWND Window() const { return hwnd_; }
  MtlBase* Object() const { return object_; }
  Texmap* Texture() const;
  ParamDlg* Panel() const { return panel_; }
  int SwatchRenders() const { return swatchRenders_; }
  // Where the sample of the object is drawn in the client area, its colours in sRGB.
  RECT SampleRect() const;
  std::string Title() const;
  std::string Status() const { return status_; }
  // The frames the slider marks as keys, and where the marks are drawn in the client area, in
  // kKeyMarkColour, under the slider's ticks.
  std::vector<int> KeyFrames() const { return keyFrames_; }
  std::vector<RECT> KeyMarks() const;
  static constexpr COLORREF kKeyMarkColour = RGB(200, 30, 30);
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
  BOOL ParamChanging(IParamBlock2* block, ParamID id) override;
  void ControlHeld(BOOL held) override { history_.Hold(held != FALSE); }

  // ReferenceMaker: reference 0 is the object shown.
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
  bool MakeWindow(std::string* error);
  void MakeControls();
  void OpenPanel();
  void ClosePanel();
  void Layout();
  void Paint();
  void RenderSwatch();
  void PaintSample(HDC dc, const RECT& where);
  void Command(int id, int code);
  void SetModified(bool modified);
  void UndoOrRedo(bool undo);
  void SetStatus(const std::string& text);
  // The status's height for its message at its width: one line or more.
  int StatusHeight() const;
  void MarkKeys();
  bool AskSaveAs(std::string* path);
  // A message box over the window, in UTF-8; the button pressed.
  int Ask(const std::string& text, UINT buttons);
  // True when the window may close: nothing unsaved, or the user saved or let it go.
  bool MayClose();
  // Translates the window's keys; true when msg was one of them.
  bool TranslateKeys(MSG* msg);

  HWND hwnd_ = nullptr;
  Scene* scene_ = nullptr;
  SceneFile* file_ = nullptr;
  std::vector<MtlBase*> listed_;  // the list's entries in order
  MtlBase* object_ = nullptr;
  ParamDlg* panel_ = nullptr;
  std::vector<Page> pages_;
  TimeValue time_ = 0;
  int firstFrame_ = 0, lastFrame_ = 0;
  bool modified_ = false;
  std::string status_;
  int statusLineHeight_ = 1;
  std::vector<int> keyFrames_;
  Bitmap* swatch_ = nullptr;
  bool swatchStale_ = true;
  int swatchRenders_ = 0;
  HFONT titleFont_ = nullptr;
  HACCEL keys_ = nullptr;
  EditHistory history_;
};
