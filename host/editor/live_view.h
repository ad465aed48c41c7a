// The editor's render view: a window beside the editor's that shows the scene's frame at the
// document's frame, rendered in passes that refine it (progressive_render.h) on every core but
// one, so that the editor's thread stays free for the person.
//
// It listens to the document (editor_document.h). At kChanging it stops the render, so that no
// worker reads an object while the change is made; at kEdited or kFrame it brings the scene up
// to date for the document's frame (Scene::Update, which updates only the objects that
// changed: the others are valid there already) and starts again from the coarsest pass. A
// kChanging that no change follows (an edit refused by its parameter's range, an undo of
// nothing) lets the render go on where it was. The Stop button halts the render; Render goes
// on, from the first pass when the scene changed meanwhile.
//
// Its controls: what it shows (beauty, final, ids, the mattes of the chosen type, or the final
// image with the picked mattes over it), the matte type, Stop/Render, the pass on screen. The
// mouse wheel zooms about the cursor (and +, - and 0 at the keys), a drag with the right button
// pans. A click shows in the status line what the pixel's G-buffer holds: its ids, objects and
// materials with their names and coverage, as the mattes give them; Ctrl+click adds the name of
// the chosen type under the cursor to the picked set, or takes it out. The View menu copies the
// picked names to the clipboard as compositing tools' matte nodes take them (matte_name_list.h).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "editor_document.h"
#include "png_file.h"
#include "progressive_render.h"
#include "view_pictures.h"

class LiveView : public EditorDocument::Listener {
 public:
  enum Command { kCopyPicked = 41001, kClearPicked, kZoomIn, kZoomOut, kActualSize };
  enum ControlId { kShowList = 1101, kTypeList, kStopButton, kPassLabel, kStatusLine };
  // Posted by the render thread when a pass is ready to be shown.
  static constexpr UINT kPassReady = WM_APP + 1;
  static constexpr UINT kResume = WM_APP + 2;

  // Renders `document`'s scene, which must outlive the view, on `threads` threads (0: every
  // core but one).
  explicit LiveView(EditorDocument* document, int threads = 0);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Makes the window beside `owner` and starts the render. False with *failure when the window
  // cannot be made (exit 4).
  [[nodiscard]] bool Open(HWND owner, Failure* failure);
  void Close();
  HWND Window() const { return hwnd_; }

  void SetShows(ViewShows shows);
  ViewShows Shows() const { return shows_; }
  void SetMatteType(MatteType type);
  MatteType ChosenType() const { return type_; }
  // Stop or Render, as the button does.
  void StopOrRender();

  // The pass on screen (null before the first), and its picture as painted, at the pass's size.
  std::shared_ptr<const ViewPass> Shown() const { return shown_; }
  const Picture8& Picture() const { return picture_; }
  // True once the last pass is on screen and nothing asks for another.
  bool Finished() const;
  // The passes shown since the view opened, and the text of the pass label.
  int PassesShown() const { return passesShown_; }
  std::string PassText() const;
  ProgressiveRender& Render() { return *render_; }

  // The zoom (a power of two, 1 for a pixel of the frame on a pixel of the screen) and the pan.
  void SetZoom(int exponent, POINT about);
  int ZoomExponent() const { return zoom_; }
  void PanBy(int dx, int dy);
  // Where the frame's pixel (x, y) lies in the client area, its top-left corner, and back: false
  // when the client point shows no pixel of the frame.
  POINT PixelToClient(int x, int y) const;
  bool ClientToPixel(POINT client, int* x, int* y) const;
  RECT PictureArea() const;

  // What a click at frame pixel (x, y) shows, and Ctrl+click's pick.
  std::string Describe(int x, int y) const;
  bool TogglePick(int x, int y);
  const std::vector<std::string>& PickedNames() const { return picked_; }
  // Picks these names of the chosen type, in place of those picked.
  void SetPicked(const std::vector<std::string>& names);
  std::string PickedText() const;
  bool CopyPicked();
  std::string Status() const { return status_; }

  // EditorDocument::Listener
  void DocumentChanged(EditorDocument::Change change) override;

 private:
  template <class Owner>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void MakeControls();
  void Layout();
  void Restart();
  void TakeShownPass();
  void Redraw();
  void Paint();
  void ShowPassText();
  void SetStatus(const std::string& text);
  void Click(POINT client, bool ctrl);
  void OnCommand(int id, int code);
  bool Key(WPARAM key);
  double Scale() const;

  EditorDocument* document_;
  Scene* scene_;
  int threads_;
  std::unique_ptr<ProgressiveRender> render_;
  HWND hwnd_ = nullptr;
  std::shared_ptr<const ViewPass> shown_;
  Picture8 picture_;
  ViewShows shows_ = ViewShows::kFinal;
  MatteType type_ = MatteType::kId;
  std::vector<std::string> picked_;
  int passesShown_ = 0;
  bool userStopped_ = false;  // the Stop button, until Render
  bool changing_ = false;     // told kChanging, with no change since
  bool stale_ = false;        // the scene changed while stopped
  int zoom_ = 0;
  POINT pan_ = {0, 0};
  bool panning_ = false;
  POINT panFrom_ = {0, 0};
  std::string status_;
};
