// The material editor's document: the scene and its file, the texture or material of it that
// is shown, the frame shown within the scene's range, the frames of that object's keys, the
// edit history, whether the scene has changes unsaved, and the message for the person. Those
// who show it (the editor's window, material_editor.h) listen to it and are told each change;
// none of it draws.
//
// The document depends on the object shown in the reference graph: whatever changes it, a
// control of a rollup or anything else, reaches the document as REFMSG_CHANGE, and the document
// brings the object up to date (Update at its frame) before it tells its listeners. MtlChanged
// does the same for a change that did not reach the document that way, and nothing after one
// that did: a rollup's edit is told once, not twice (a render view would start again for
// nothing). So a rollup procedure, or a listener, that reads the object's cached values after a
// change sees the values that change has just set.
//
// Time: a new frame brings the object up to date at that frame. A control of a rollup sets a
// value at the frame shown. With animate mode on that sets a key there; off, a parameter
// without keys changes everywhere, and a keyed one changes only its key at that frame: without
// one the change is refused and the status says that it needs animate mode.
//
// Before anything changes an object of the scene (a control's edit that ParamChanging lets
// through, a new frame, an undo or a redo), the listeners are told kChanging, so that a render
// view reading the objects' cached values on other threads stops first; kEdited or kFrame
// follows once the objects are up to date.
//
// Undo and redo take back and make again the parameter edits made at the rollups' controls
// (edit_history.h).
//
// The models the scene places list their materials beside the scene's: one that a scene
// material of its name replaces is that material, one without is the Standard made for it
// (scene_models.h), which is edited as any other. The Standard is not the scene's, so that an
// edit of it would be lost on saving; a save therefore first makes each Standard that was
// edited a scene material of its name, which replaces the asset's material from then on, as one
// written by hand would.
#pragma once

#include <string>
#include <vector>

#include "edit_history.h"
#include "exit_code.h"
#include "interval.h"
#include "param_id.h"
#include "reference.h"

class IParamBlock2;
class Mtl;
class MtlBase;
class SceneFile;
class Texmap;
struct Scene;

class EditorDocument : public ReferenceMaker {
 public:
  // What changed, as the listeners are told it.
  enum Change {
    kChanging,    // the scene's objects are about to change (an edit, a new frame, an undo):
                  // whoever reads them on other threads stops before this returns
    kShown,       // another object is shown, or none (when it went)
    kEdited,      // the object shown changed, and is up to date at the frame shown
    kFrame,       // the frame shown changed, and the object is up to date at it
    kFrameRange,  // the frames the document runs over changed
    kKeys,        // the frames of the object's keys changed
    kModified,    // the scene was saved, or has changes unsaved
    kStatus,      // the message for the person changed
    kEntries,     // the entries listed changed (a model's Standard became a scene material)
  };
  class Listener {
   public:
    virtual void DocumentChanged(Change change) = 0;

   protected:
    ~Listener() = default;
  };
  // A texture or material of the scene, or a material of a model it places, as the editor
  // lists it.
  struct Entry {
    // "Texture: NAME", "Material: NAME", or for a model's material "robot.glb: Material: NAME"
    // followed by " (replaced by the scene's)" or " (a Standard made for it)"
    std::string label;
    MtlBase* object;     // for a replaced model material, the scene material that replaces it
    std::string model;   // the model file's name for a model's material, else empty
    bool made = false;   // the Standard made for a model's material
  };

  EditorDocument() = default;
  ~EditorDocument() override;

  // Listeners are told in the order they were added; one must be removed before it goes.
  void AddListener(Listener* listener);
  void RemoveListener(Listener* listener);

  // Takes `scene`, which came from `file` (both must outlive the document's use of them), or
  // nothing (both null) for a texture shown alone: the frames are the scene's, or 0 alone; the
  // frame the first; nothing modified, no status and no history. Shows no object yet.
  void Open(Scene* scene, SceneFile* file);
  // Lets go of the object and of the scene.
  void Close();

  Scene* GetScene() const { return scene_; }
  SceneFile* File() const { return file_; }
  // The scene's textures, then its materials, in the scene's order; then the materials of each
  // model file it places, in the file's order.
  std::vector<Entry> Entries() const;
  // The name the title shows for the object: its own, or its class's.
  static std::string ObjectName(MtlBase* object);

  // Shows `object` (the document holds it as a reference but does not own it), brought up to
  // date at the frame shown.
  void Show(MtlBase* object);
  MtlBase* Object() const { return object_; }
  Texmap* Texture() const;

  // The frames the document runs over: the scene's, or 0 alone for a texture without one.
  void SetFrameRange(int first, int last);
  int FirstFrame() const { return firstFrame_; }
  int LastFrame() const { return lastFrame_; }
  // The frame shown, held within the range.
  void SetFrame(int frame);
  int Frame() const { return time_ / GetTicksPerFrame(); }
  TimeValue Time() const { return time_; }
  // The frames at which a parameter of the object has a key, in order, each once.
  const std::vector<int>& KeyFrames() const { return keyFrames_; }

  // Writes the scene to its file, or to `path`, which then becomes its file, each model's
  // Standard that was edited made a scene material first. False with *failure set (and shown as
  // the status) when it could not be written, with the save's own exit code.
  [[nodiscard]] bool Save(Failure* failure);
  [[nodiscard]] bool SaveAs(const std::string& path, Failure* failure);
  bool Modified() const { return modified_; }

  const std::string& Status() const { return status_; }
  void SetStatus(const std::string& text);

  // What the editor's IMtlParams passes on from the rollups' controls (mtl_params.h).
  BOOL ParamChanging(IParamBlock2* block, ParamID id);
  void MtlChanged();
  void ControlHeld(bool held) { history_.Hold(held); }
  // Undoes (redoes) the last edit (undone edit); the object it changed, or null when there was
  // none. The object is not shown by this: the caller decides.
  ReferenceTarget* Undo();
  ReferenceTarget* Redo();

  // ReferenceMaker: reference 0 is the object shown.
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message) override;

  EditorDocument(const EditorDocument&) = delete;
  EditorDocument& operator=(const EditorDocument&) = delete;

 private:
  void Tell(Change change);
  void BringUpToDate();
  void Edited();  // brought up to date and told kEdited
  void SetModified(bool modified);
  void MarkKeys();
  // Makes each edited Standard of a model a scene material of its name; false with *failure set
  // when another already has that name (two models' materials of one name both edited).
  [[nodiscard]] bool AdoptEditedStandards(Failure* failure);

  std::vector<Listener*> listeners_;
  Scene* scene_ = nullptr;
  SceneFile* file_ = nullptr;
  MtlBase* object_ = nullptr;
  TimeValue time_ = 0;
  int firstFrame_ = 0, lastFrame_ = 0;
  bool modified_ = false;
  bool editedTold_ = false;  // kEdited told since the last kChanging
  std::string status_;
  std::vector<int> keyFrames_;
  EditHistory history_;
  struct EditedStandard {
    std::string name, model;
    Mtl* mtl;
  };
  std::vector<EditedStandard> editedStandards_;  // in the order first edited
};
