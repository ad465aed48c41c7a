// The material editor's window: it shows a document (editor_document.h), one texture or
// material of a scene: a list of the scene's textures and materials (and of the materials of
// the models it places, editor_document.h), a sample swatch of the
// one shown drawn with RenderBitmap (a material's as a lit ball) and shown in sRGB, the frame
// slider with its field and the animate toggle, the status line, and the object's rollup
// pages, each under its title bar. Its File menu saves the scene (scene_file.h); the title
// names the file and marks unsaved changes; closing with unsaved changes asks.
//
// The window is the panels' IMtlParams and passes what they tell on to the document; it
// listens to the document and redraws what each change touches. A new frame makes the object's
// rollups again at that time. The slider marks the frames of the keys of the object's
// parameters.
//
// The View menu opens the render view of the scene (live_view.h).
//
// Undo and redo (the Edit menu, Ctrl+Z and Ctrl+Y) take back and make again the parameter
// edits made at the rollups' controls (edit_history.h), and show the object they changed.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "editor_document.h"
#include "live_view.h"
#include "mtl_params.h"

class MtlBase;
class ParamDlg;
class SceneFile;
class Texmap;
struct Scene;

class MaterialEditor : public IMtlParams, public EditorDocument::Listener {
 public:
  // The window's commands, as the menu and the keys send them in WM_COMMAND.
  enum Command { kSave = 40001, kSaveAs, kClose, kUndo, kRedo, kLiveView };
  // The window's own controls.
  enum ControlId { kObjectList = 1001, kFrameSlider, kFrameEdit, kFrameSpinner, kAnimate, kStatus };

  MaterialEditor();
  ~MaterialEditor();

  // Opens the window on `texture` alone (the editor holds it as a reference but does not own
  // it) and shows it. False, with *failure set (exit 4), when the window cannot be made.
  [[nodiscard]] bool Open(Texmap* texture, Failure* failure);
  // Opens the window on `shown`, one of the textures and materials of `scene`, which came from
  // `file`; both must outlive the window.
  [[nodiscard]] bool OpenScene(Scene* scene, SceneFile* file, MtlBase* shown, Failure* failure);
  // Closes the panel and the window and lets go of the object.
  void Close();

  // What the window shows; others (a render view) may listen to it beside the window.
  EditorDocument& Document() { return document_; }
  // Opens the render view of the scene beside the window (the View menu's Render View), or
  // shows it when it is open; false with *failure when it cannot be made. Null when none is open.
  [[nodiscard]] bool OpenLiveView(Failure* failure);
  LiveView* Live() const { return live_.get(); }

  // Shows another object of the scene in place of the one shown.
  void Show(MtlBase* object);
  // Writes the scene to its file, or to `path`, which then becomes its file. False with
  // *failure set when it could not be written.
  [[nodiscard]] bool Save(Failure* failure) { return document_.Save(failure); }
  [[nodiscard]] bool SaveAs(const std::string& path, Failure* failure) {
    return document_.SaveAs(path, failure);
  }
  bool Modified() const { return document_.Modified(); }

  // The frames the slider runs over: the scene's, or 0 alone for a texture without one.
  void SetFrameRange(int first, int last) { document_.SetFrameRange(first, last); }
  // The frame shown, within the range.
  void SetFrame(int frame);
  int Frame() const { return document_.Frame(); }

  HWND Window() const { return hwnd_; }
  MtlBase* Object() const { return document_.Object(); }
  Texmap* Texture() const { return document_.Texture(); }
  ParamDlg* Panel() const { return panel_; }
  int SwatchRenders() const { return swatchRenders_; }
  // Where the sample of the object is drawn in the client area, its colours in sRGB.
  RECT SampleRect() const;
  std::string Title() const;
  std::string Status() const { return document_.Status(); }
  // The frames the slider marks as keys, and where the marks are drawn in the client area, in
  // kKeyMarkColour, under the slider's ticks.
  std::vector<int> KeyFrames() const { return document_.KeyFrames(); }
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
  TimeValue GetTime() override { return document_.Time(); }
  void MtlChanged() override { document_.MtlChanged(); }
  BOOL ParamChanging(IParamBlock2* block, ParamID id) override {
    return document_.ParamChanging(block, id);
  }
  void ControlHeld(BOOL held) override { document_.ControlHeld(held != FALSE); }

  // EditorDocument::Listener
  void DocumentChanged(EditorDocument::Change change) override;

  MaterialEditor(const MaterialEditor&) = delete;
  MaterialEditor& operator=(const MaterialEditor&) = delete;

 private:
  struct Page {
    HWND hwnd;
    std::string title;
    RECT titleBar;
  };

  template <class Owner>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  [[nodiscard]] bool MakeWindow(Failure* failure);
  void MakeControls();
  // Fills the list with the document's entries, the object shown chosen.
  void ListEntries();
  // Makes the object's panel afresh, and shows what goes with it: its entry in the list, its
  // keys and its name in the title.
  void ShowObject();
  void OpenPanel();
  void ClosePanel();
  void ShowFrameRange();
  void ShowFrame();
  void ShowKeys();
  void ShowStatus();
  void Layout();
  void Paint();
  void RenderSwatch();
  void InvalidateSwatch();
  void PaintSample(HDC dc, const RECT& where);
  void Command(int id, int code);
  void UndoOrRedo(bool undo);
  // The status's height for its message at its width: one line or more.
  int StatusHeight() const;
  bool AskSaveAs(std::string* path);
  // A message box over the window, in UTF-8; the button pressed.
  int Ask(const std::string& text, UINT buttons);
  // True when the window may close: nothing unsaved, or the user saved or let it go.
  bool MayClose();
  // Translates the window's keys; true when msg was one of them.
  bool TranslateKeys(MSG* msg);

  EditorDocument document_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<LiveView> live_;
  std::vector<MtlBase*> listed_;  // the list's entries in order
  ParamDlg* panel_ = nullptr;
  std::vector<Page> pages_;
  int statusLineHeight_ = 1;
  Bitmap* swatch_ = nullptr;
  bool swatchStale_ = true;
  int swatchRenders_ = 0;
  HFONT titleFont_ = nullptr;
  HACCEL keys_ = nullptr;
};
