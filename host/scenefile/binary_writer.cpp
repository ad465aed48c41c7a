/*
 * Flattens the scene's reference graph into chunks. The objects are first collected into a table,
 * and from then on an object is named by its index there, in references, names and elements alike.
 * SceneWriter.Write emits objects, names, elements and id names in that order through one
 * ChunkWriter, which goes either to memory or to an OutputFile. Saving to disk commits the file
 * only after Write has succeeded in full.
 */
#include "binary_writer.h"

#include "output_file.h"
#include "chunk_format.h"
#include "chunk_writer.h"
#include "class_desc2.h"
#include "class_directory.h"
#include "missing_object.h"
#include "mtl.h"
#include "param_block.h"
#include "scene.h"
#include "scene_element.h"
#include "stored_paths.h"
#include "scene_objects.h"
#include "binary_format.h"
#include "stream_values.h"
#include "texmap.h"

namespace {

// Names an object in failure messages by index, class name and class ID; an object that gives an
// empty class name is called "class".
std::string Describe(ReferenceTarget* object, int index) {
  CStr name;
  object->GetClassName(name);
  return "object " + std::to_string(index) + " (" +
         (name.Length() ? std::string(name) : std::string("class")) + " " +
         ClassIdText(object->ClassID()) + ")";
}

// Writes one scene once: the table is collected in the constructor, so the scene's objects and
// references must not change between then and the end of Write.
class SceneWriter {
 public:
  // Into memory, or with `file` (opened) into it.
  SceneWriter(Scene& scene, const std::string& sceneFolder, OutputFile* file = nullptr)
      : scene_(scene), table_(CollectSceneObjects(scene)), out_(file) {
    out_.SetSceneFolder(sceneFolder);
  }

  bool Write(Failure* failure) {
    // Settled before the first chunk, as the version belongs to the header ahead of them. One mesh
    // shape is enough to raise it.
    for (SceneElement* shape : scene_.ShapeElements())
      if (shape->Block()->GetInt(kShapeKind) == kMeshShapeKind)
        out_.SetFormatVersion(kSceneFormatVersion);
    if (!WriteObjects(failure)) return false;
    WriteNames();
    WriteElements();
    WriteIdNames();
    if (!out_.Finish()) return Fail(failure, out_.FaultCode(), out_.Error());
    return true;
  }

  const std::vector<char>& Bytes() const { return out_.Bytes(); }
  // Whether a failed Write failed for want of the file.
  bool FileFailed() const { return out_.FileFailed(); }

 private:
  // The result is not looked at here: WriteObject asks out_.Failed() after an object's Save, and
  // Write asks out_.Finish() at the end.
  template <typename T>
  void Put(const T& v) {
    WriteValue(&out_, v);
  }
  void PutText(const std::string& text) { out_.WriteCString(text.c_str()); }

  bool WriteObjects(Failure* failure) {
    out_.BeginChunk(kObjectsChunk);
    for (size_t i = 0; i < table_.objects.size(); ++i)
      if (!WriteObject(table_.objects[i], static_cast<int>(i), failure)) return false;
    out_.EndChunk();
    return true;
  }

  bool WriteObject(ReferenceTarget* object, int index, Failure* failure) {
    const MissingRecord* missing = FindMissingRecord(object);
    out_.BeginChunk(kObjectChunk);

    out_.BeginChunk(kClassChunk);
    Class_ID id = object->ClassID();
    Put(id.PartA());
    Put(id.PartB());
    Put(static_cast<uint32_t>(object->SuperClassID()));
    out_.EndChunk();

    if (missing && !missing->block.empty()) {
      out_.BeginChunk(kBlockChunk);
      out_.Write(missing->block.data(), static_cast<ULONG>(missing->block.size()), nullptr);
      out_.EndChunk();
    } else if (!missing && object->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
      auto* block = static_cast<IParamBlock2*>(object);
      ParamBlockDesc2* desc = block->GetDesc();
      // The record names a block by the class that owns its description, together with the block's
      // ID, so a block without an owner could not be described to a reader.
      if (!desc || !desc->cd)
        return Fail(failure, ExitCode::kInputWrong,
                    Describe(object, index) + ": its description belongs to no class");
      out_.BeginChunk(kBlockChunk);
      Class_ID owner = desc->cd->ClassID();
      Put(owner.PartA());
      Put(owner.PartB());
      Put(static_cast<uint32_t>(desc->cd->SuperClassID()));
      Put(static_cast<int16_t>(block->ID()));
      out_.EndChunk();
    }

    out_.BeginChunk(kDataChunk);
    // The EndChunk calls below close by nesting, so Save must leave as many chunks open as it
    // found; one left open would make them close the wrong ones.
    int depth = out_.Depth();
    IOResult saved = object->Save(&out_);
    if (saved != IO_OK)
      return Fail(failure, out_.Failed() ? out_.FaultCode() : ExitCode::kInputWrong,
                  Describe(object, index) + ": its Save failed" +
                      (out_.Failed() ? ": " + out_.Error() : std::string()));
    // Save may return IO_OK although a write inside it failed, so the stream is asked too.
    if (out_.Failed())
      return Fail(failure, out_.FaultCode(), Describe(object, index) + ": " + out_.Error());
    if (out_.Depth() != depth)
      return Fail(failure, ExitCode::kInputWrong,
                  Describe(object, index) + ": its Save left " +
                      std::to_string(out_.Depth() - depth) + " chunks open");
    out_.EndChunk();

    out_.BeginChunk(kRefsChunk);
    Put(static_cast<uint32_t>(object->NumRefs()));
    for (int i = 0; i < object->NumRefs(); ++i) {
      ReferenceTarget* target = object->GetReference(i);
      // A null reference keeps its slot as index -1 with superclass 0, so that the later
      // references keep their numbers.
      Put(static_cast<int32_t>(target ? table_.IndexOf(target) : -1));
      Put(static_cast<uint32_t>(target ? target->SuperClassID() : 0));
    }
    out_.EndChunk();

    out_.EndChunk();
    return true;
  }

  // Two lists, textures and then materials, each a count followed by pairs of object index and
  // name.
  void WriteNames() {
    out_.BeginChunk(kNamesChunk);
    Put(static_cast<uint32_t>(scene_.textures.size()));
    for (const NamedTexture& t : scene_.textures) {
      Put(static_cast<int32_t>(table_.IndexOf(t.map)));
      PutText(t.name);
    }
    Put(static_cast<uint32_t>(scene_.materials.size()));
    for (const NamedMaterial& m : scene_.materials) {
      Put(static_cast<int32_t>(table_.IndexOf(m.mtl)));
      PutText(m.name);
    }
    out_.EndChunk();
  }

  void WriteElements() {
    // Settings come first and the camera second, then lights, shapes and effects, each list in
    // scene order. The chunk stores indices alone, with no kinds beside them.
    std::vector<SceneElement*> elements = {scene_.SettingsElement(), scene_.CameraElement()};
    for (const auto* list :
         {&scene_.LightElements(), &scene_.ShapeElements(), &scene_.EffectElements()})
      elements.insert(elements.end(), list->begin(), list->end());
    out_.BeginChunk(kElementsChunk);
    Put(static_cast<uint32_t>(elements.size()));
    for (SceneElement* element : elements) Put(static_cast<int32_t>(table_.IndexOf(element)));
    out_.EndChunk();
  }

  void WriteIdNames() {
    // A scene without id names gets no such chunk at all, rather than one with a count of 0.
    if (scene_.idNames.empty()) return;
    out_.BeginChunk(kIdNamesChunk);
    Put(static_cast<uint32_t>(scene_.idNames.size()));
    for (const auto& named : scene_.idNames) {
      Put(static_cast<int32_t>(named.first));
      PutText(named.second);
    }
    out_.EndChunk();
  }

  Scene& scene_;
  SceneObjects table_;
  ChunkWriter out_;
};

}  // namespace

bool WriteSceneStream(Scene& scene, std::vector<char>* bytes, Failure* failure,
                      const std::string& sceneFolder) {
  SceneWriter writer(scene, sceneFolder);
  // On failure *bytes keeps what it held before.
  if (!writer.Write(failure)) return false;
  *bytes = writer.Bytes();
  return true;
}

// Streamed into the file as it is made, so that a save needs no copy of the file in memory.
bool SaveSceneStream(Scene& scene, const std::string& path, Failure* failure) {
  OutputFile file(path);
  if (!file.Open())
    return Fail(failure, ExitCode::kEnvironmentFailed, path + ": not saved: " + file.Cause());
  // Declared after the file it streams into, and so destroyed before it.
  SceneWriter writer(scene, SceneFolderOf(path), &file);
  // Kept apart from *failure so that the path can be put before the message, and so that a fault
  // of the file is told by the file's own cause.
  Failure why;
  if (!writer.Write(&why)) {
    if (writer.FileFailed())
      return Fail(failure, ExitCode::kEnvironmentFailed, path + ": not saved: " + file.Cause());
    return Fail(failure, why.code, path + ": not saved: " + why.message);
  }
  // Reached only when the whole scene was written; the returns above leave the file uncommitted.
  if (file.Commit()) return true;
  return Fail(failure, ExitCode::kEnvironmentFailed, path + ": not saved: " + file.Cause());
}
