/*
 * Holds the object shown as its one reference and turns what happens to it into notices for the
 * listeners. A control's edit runs through ParamChanging, which may refuse it, or else tells
 * kChanging and has the history read the state before; the change then comes back through
 * NotifyRefChanged or MtlChanged, where the history reads the state after, the object is updated
 * and kEdited is told. editedTold_ links the two ways back, so that MtlChanged stays silent after
 * the other. Saving first turns the edited Standards into scene materials, then writes the file.
 */
#include "editor_document.h"

#include <algorithm>

#include "animate_mode.h"
#include "host_paths.h"
#include "model_placement.h"
#include "mtl.h"
#include "param_block.h"
#include "scene.h"
#include "scene_file.h"
#include "texmap.h"

namespace {

const ParamDef* FindDef(IParamBlock2* block, ParamID id) {
  ParamBlockDesc2* desc = block->GetDesc();
  for (int i = 0; i < desc->Count(); ++i)
    if (desc->GetParamDef(i).id == id) return &desc->GetParamDef(i);
  return nullptr;
}

bool HasKeyAt(IParamBlock2* block, ParamID id, TimeValue t) {
  for (int k = 0; k < block->NumKeys(id); ++k)
    if (block->GetKeyTime(id, k) == t) return true;
  return false;
}

}  // namespace

// The listeners go first, so that Close tells nobody of a document half gone.
EditorDocument::~EditorDocument() {
  listeners_.clear();
  Close();  // the object stays the scene's: the base must not delete it
}

void EditorDocument::AddListener(Listener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void EditorDocument::RemoveListener(Listener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void EditorDocument::Tell(Change change) {
  if (change == kChanging) editedTold_ = false;
  if (change == kEdited) editedTold_ = true;
  // A listener may add or remove listeners while it is told.
  std::vector<Listener*> told = listeners_;
  // One removed by an earlier listener during this round is passed over, as it may be gone; one
  // added now waits for the next notice.
  for (Listener* listener : told)
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
      listener->DocumentChanged(change);
}

void EditorDocument::Open(Scene* scene, SceneFile* file) {
  Close();
  scene_ = scene;
  file_ = file;
  firstFrame_ = scene ? scene->frameStart : 0;
  lastFrame_ = scene ? scene->frameEnd : 0;
  time_ = FrameTime(firstFrame_);
  modified_ = false;
  status_.clear();
  keyFrames_.clear();
  history_.Clear();
  editedStandards_.clear();
}

void EditorDocument::Close() {
  if (!object_) return;
  object_ = nullptr;
  ReplaceReference(0, nullptr, FALSE);
  Tell(kShown);
}

std::vector<EditorDocument::Entry> EditorDocument::Entries() const {
  std::vector<Entry> entries;
  if (!scene_) return entries;
  for (const NamedTexture& t : scene_->textures) entries.push_back({"Texture: " + t.name, t.map, {}});
  for (const NamedMaterial& m : scene_->materials)
    entries.push_back({"Material: " + m.name, m.mtl, {}});
  // Placements of one file share its model and its Standards: each file is listed once.
  std::vector<const Model*> listed;
  for (const std::shared_ptr<const ModelPlacement>& placement : scene_->models) {
    const Model* model = placement->model.get();
    if (!model || std::find(listed.begin(), listed.end(), model) != listed.end()) continue;
    listed.push_back(model);
    std::string file = FileNameOf(model->file);
    for (size_t i = 0; i < model->materials.size(); ++i) {
      const std::string& name = model->materials[i].name;
      std::string label = file + ": Material: " + name;
      // The scene's material wins over the Standard; a material with neither is not listed. The
      // index check covers a placement with fewer materials than its model.
      if (Mtl* replacing = scene_->FindMaterial(name)) {
        entries.push_back({label + " (replaced by the scene's)", replacing, file, false});
      } else if (i < placement->materials.size() && placement->materials[i]) {
        entries.push_back({label + " (a Standard made for it)", placement->materials[i], file, true});
      }
    }
  }
  return entries;
}

std::string EditorDocument::ObjectName(MtlBase* object) {
  CStr name = object->GetName();
  if (name.Length() == 0) object->GetClassName(name);
  return name.data();
}

Texmap* EditorDocument::Texture() const {
  return object_ && object_->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(object_)
                                                               : nullptr;
}

// The interval that Update leaves in `valid` is not kept: each new frame and each edit updates
// again.
void EditorDocument::BringUpToDate() {
  if (!object_) return;
  Interval valid = FOREVER;
  object_->Update(time_, valid);
}

void EditorDocument::Show(MtlBase* object) {
  if (!object) return;
  // The object stays the scene's: the document's reference must not delete it when it goes.
  ReplaceReference(0, object, FALSE);
  object_ = object;
  // Up to date before kShown, so that a listener may read the object's values at once.
  BringUpToDate();
  MarkKeys();
  Tell(kShown);
}

void EditorDocument::SetFrameRange(int first, int last) {
  firstFrame_ = first;
  // A last frame before the first gives one frame: 10 and 5 become 10 to 10.
  lastFrame_ = std::max(first, last);
  Tell(kFrameRange);
  // Pulls the frame shown into the new range; when it lies there already, SetFrame does nothing.
  SetFrame(Frame());
}

void EditorDocument::SetFrame(int frame) {
  frame = std::max(firstFrame_, std::min(lastFrame_, frame));
  TimeValue t = FrameTime(frame);
  if (t == time_) return;
  Tell(kChanging);
  time_ = t;
  BringUpToDate();
  Tell(kFrame);
}

// Gathers the keys of all blocks and parameters, then sorts them so that equal frames are
// neighbours and unique can drop them: 10, 0 and 10 give 0 and 10.
void EditorDocument::MarkKeys() {
  keyFrames_.clear();
  if (!object_) return;
  for (int b = 0; b < object_->NumParamBlocks(); ++b) {
    IParamBlock2* block = object_->GetParamBlock(b);
    if (!block) continue;
    ParamBlockDesc2* desc = block->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
      ParamID id = desc->GetParamDef(i).id;
      for (int k = 0; k < block->NumKeys(id); ++k)
        keyFrames_.push_back(block->GetKeyTime(id, k) / GetTicksPerFrame());
    }
  }
  std::sort(keyFrames_.begin(), keyFrames_.end());
  keyFrames_.erase(std::unique(keyFrames_.begin(), keyFrames_.end()), keyFrames_.end());
}

void EditorDocument::SetModified(bool modified) {
  if (modified == modified_) return;
  modified_ = modified;
  Tell(kModified);
}

void EditorDocument::SetStatus(const std::string& text) {
  if (text == status_) return;
  status_ = text;
  Tell(kStatus);
}

bool EditorDocument::Save(Failure* failure) {
  if (!file_ || !scene_)
    return Fail(failure, ExitCode::kInputWrong, "the editor shows no scene file");
  return SaveAs(file_->Path(), failure);
}

// Works in two passes: the first gathers the Standards and refuses at a clash of names without
// touching the scene, the second adds them.
bool EditorDocument::AdoptEditedStandards(Failure* failure) {
  // All or none: a refused save leaves the scene's materials as they were.
  std::vector<const EditedStandard*> adopting;
  for (const EditedStandard& edited : editedStandards_) {
    Mtl* named = scene_->FindMaterial(edited.name);
    // An earlier save has already made this one a scene material.
    if (named == edited.mtl) continue;
    bool twice = std::any_of(adopting.begin(), adopting.end(),
                             [&](const EditedStandard* e) { return e->name == edited.name; });
    if (named || twice) {
      Fail(failure, ExitCode::kInputWrong,
           "not saved: the edited Standard of " + edited.model + "'s material \"" + edited.name +
               "\" would become the scene's material of that name, which " +
               (named ? "the scene has already" : "another model's edited Standard becomes"));
      SetStatus(failure->message);
      return false;
    }
    adopting.push_back(&edited);
  }
  if (adopting.empty()) return true;
  Tell(kChanging);  // a render view reads the scene's materials
  bool adopted = true;
  // After one failure the rest are passed over, and *failure keeps the first reason.
  for (const EditedStandard* edited : adopting)
    if (adopted && !scene_->AddMaterial(edited->name, edited->mtl)) {
      adopted = Fail(failure, ExitCode::kEnvironmentFailed,
                     "not saved: the edited Standard of " + edited->model + "'s material \"" +
                         edited->name + "\" could not become a scene material");
    }
  // Told after a failure too, since kChanging has gone out and listeners wait for what follows it.
  Tell(kEdited);
  Tell(kEntries);
  if (!adopted) SetStatus(failure->message);
  return adopted;
}

bool EditorDocument::SaveAs(const std::string& path, Failure* failure) {
  if (!file_ || !scene_)
    return Fail(failure, ExitCode::kInputWrong, "the editor shows no scene file");
  // The Standards must be in the scene by the time file_ writes it.
  if (!AdoptEditedStandards(failure)) return false;
  if (!file_->Save(*scene_, path, failure)) {
    SetStatus(failure->message);
    return false;
  }
  SetStatus("saved " + path);
  modified_ = false;
  Tell(kModified);  // the file may be another one now, modified or not before
  return true;
}

BOOL EditorDocument::ParamChanging(IParamBlock2* block, ParamID id) {
  const ParamDef* def = FindDef(block, id);
  // With keys at frames 0 and 10 and animate mode off, an edit at frame 5 is refused, one at frame
  // 10 goes on; a parameter without keys passes at any frame.
  if (def && (def->flags & P_ANIMATABLE) && !AnimateMode() && block->NumKeys(id) > 0 &&
      !HasKeyAt(block, id, time_)) {
    SetStatus(std::string(def->internalName) + " is animated: a change at frame " +
              std::to_string(Frame()) + ", which has no key, needs Animate");
    return FALSE;
  }
  SetStatus("");
  Tell(kChanging);
  if (def && def->type == TYPE_TEXMAP)
    history_.Clear();  // the texture replaced may be deleted: no edit may reach it again
  else if (def)
    history_.Changing(block, *def);
  return TRUE;
}

void EditorDocument::MtlChanged() {
  // Does nothing when NotifyRefChanged has called it for this change already, as no edit is
  // pending then.
  history_.Changed();
  if (editedTold_) return;  // the reference graph brought the change and it was told
  Edited();
}

void EditorDocument::Edited() {
  if (!object_) return;
  BringUpToDate();
  Tell(kEdited);
}

ReferenceTarget* EditorDocument::Undo() {
  // The history writes to the block directly, without ParamChanging, so the notice is given here.
  Tell(kChanging);
  return history_.Undo();
}

ReferenceTarget* EditorDocument::Redo() {
  Tell(kChanging);
  return history_.Redo();
}

RefTargetHandle EditorDocument::GetReference(int i) { return i == 0 ? object_ : nullptr; }

// Slot 0 is the only one, and Show fills it with a MtlBase, which makes the cast hold.
void EditorDocument::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) object_ = static_cast<MtlBase*>(rtarg);
}

RefResult EditorDocument::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) {
  if (message == REFMSG_CHANGE) {
    // Remembers a model's Standard at its first edit, for AdoptEditedStandards to add to the
    // scene. One already known, or an object not made for a model's material, is not entered.
    bool known = std::any_of(editedStandards_.begin(), editedStandards_.end(),
                             [this](const EditedStandard& e) { return e.mtl == object_; });
    if (!known)
      for (const Entry& entry : Entries())
        if (entry.made && entry.object == object_) {
          editedStandards_.push_back({EditorDocument::ObjectName(object_), entry.model,
                                      static_cast<Mtl*>(object_)});
          break;
        }
    history_.Changed();
    Edited();
    SetModified(true);
    // The key frames are gathered anew on each change, as an edit with animate mode on may have
    // added a key.
    MarkKeys();
    Tell(kKeys);
  }
  // The object went (its reference is already empty): whoever shows it must let go of it.
  if (message == REFMSG_TARGET_DELETED) {
    keyFrames_.clear();
    Tell(kShown);
  }
  return REF_SUCCEED;
}
