#include "binary_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "binary_format.h"
#include "binary_reader_v1.h"
#include "binary_values.h"
#include "chunk_format.h"
#include "chunk_reader.h"
#include "class_desc2.h"
#include "class_directory.h"
#include "for_each_param.h"
#include "image_file.h"
#include "matte_names.h"
#include "missing_object.h"
#include "mtl.h"
#include "name_text.h"
#include "param_block.h"
#include "reference_holder.h"
#include "scene.h"
#include "scene_check.h"
#include "scene_element.h"
#include "scene_limits.h"
#include "stored_paths.h"
#include "stream_values.h"
#include "texmap.h"

namespace {

struct PendingRef {
  int index;  // the target's object index, -1 for none
  SClass_ID superClass;
};

// An object's references, within the reader's one array of them: a file of millions of objects
// then holds no array of its own for each.
struct PendingRefs {
  const PendingRef* first;
  size_t count;
  const PendingRef* begin() const { return first; }
  const PendingRef* end() const { return first + count; }
  size_t size() const { return count; }
  const PendingRef& operator[](size_t i) const { return first[i]; }
};

struct LoadedObject {
  ReferenceTarget* object;
  ClassDesc* desc;  // null for a stand-in or a block
  size_t firstRef, refCount;  // its references in the reader's refs_
  size_t refsOffset;  // where its kRefsChunk begins, for messages
  size_t offset;      // where its kObjectChunk's content begins
};

class SceneStreamReader {
 public:
  SceneStreamReader(FileBytes* bytes, const ClassDirectory& classes, Scene* scene,
                    const std::string& sceneFolder)
      : size_(bytes->Size()),
        classes_(classes),
        scene_(scene),
        in_(bytes, std::min(bytes->Size(), kFileHeaderBytes), bytes->Size()) {
    in_.SetSceneFolder(sceneFolder);
  }

  bool Read(std::vector<MissingClass>* missing, SceneReadError* error) {
    try {
      CheckHeader();
      bool objectsRead = false;
      while (Open()) {
        uint16_t id = in_.CurChunkID();
        if (id == kObjectsChunk) {
          if (objectsRead) Stop("a second chunk of objects");
          ReadObjects();
          objectsRead = true;
        } else if (IsSceneChunk(id)) {
          if (!objectsRead) Stop("chunk " + ChunkIdText(id) + " comes before the objects");
          if (version_ == 1 && Version1Values::Holds(id))
            Version1Values(in_, scene_, &elementPlaces_, [this](int32_t index) {
              return ShapeMaterial(index);
            }).Read(id);
          else
            ReadSceneChunk(id);
        }
        Close();
      }
      if (!objectsRead) Stop("the file holds no chunk of objects");
      CheckFiles();
      SceneCheckFault fault;
      if (!CheckScene(*scene_, &fault)) {
        const ElementPlace* found = elementPlaces_.Find(fault.element);
        if (!found) StopAt(kFileHeaderBytes, "the scene", fault.what);
        const ElementPlace& at = *found;
        StopAt(at.offset,
               "chunk " + ChunkIdText(at.chunk) +
                   (at.object >= 0 ? " of " + ObjectText(at.object) : std::string()) + ", the " +
                   fault.element->Class().ClassName(),
               fault.what);
      }
      in_.RunPostLoadCallbacks();
    } catch (const SceneReadError& stop) {
      *error = stop;
      return false;
    } catch (const std::bad_alloc&) {
      *error = SceneReadError{": byte " + std::to_string(in_.Offset()), "out of memory",
                              ExitCode::kEnvironmentFailed};
      return false;
    }
    *missing = missing_;
    return true;
  }

 private:
  [[noreturn]] void Stop(const std::string& what) { values_.Stop(what); }
  // For what an allocation that failed left undone, which the environment is at fault for.
  [[noreturn]] void StopOutOfMemory(const std::string& what) { values_.StopOutOfMemory(what); }
  [[noreturn]] void StopAt(size_t offset, const std::string& chunk, const std::string& what) {
    BinaryValues::StopAt(offset, chunk, what);
  }
  void ThrowIfFailed() { values_.ThrowIfFailed(); }
  // Valid once every object is read, when refs_ no longer grows.
  PendingRefs Refs(const LoadedObject& object) const {
    return {refs_.data() + object.firstRef, object.refCount};
  }

  bool Open() {
    IOResult r = in_.OpenChunk();
    ThrowIfFailed();
    return r == IO_OK;
  }
  void Close() { in_.CloseChunk(); }

  void CheckHeader() {
    const char* header = in_.Bytes(0, std::min(size_, kFileHeaderBytes));
    ThrowIfFailed();
    if (!HasSceneMagic(header, size_))
      StopAt(0, "the file header",
             "not a binary scene file (its first bytes are not the magic \"ORVSCENE\")");
    if (size_ < kFileHeaderBytes)
      StopAt(size_, "the file header",
             "the file ends inside its header of " + std::to_string(kFileHeaderBytes) + " bytes");
    uint32_t version;
    std::memcpy(&version, header + sizeof kSceneMagic, sizeof version);
    if (version > kSceneFormatVersion)
      StopAt(sizeof kSceneMagic, "the file header",
             "format version " + std::to_string(version) + " is newer than this host reads (" +
                 std::to_string(kSceneFormatVersion) + ")");
    if (version == 0)
      StopAt(sizeof kSceneMagic, "the file header", "format version 0 does not exist");
    version_ = version;
  }

  // The chunks after the objects that this file's version holds.
  bool IsSceneChunk(uint16_t id) const {
    if (id == kNamesChunk || id == kIdNamesChunk) return true;
    if (version_ == 1) return Version1Values::Holds(id);
    return id == kElementsChunk;
  }

  void ReadObjects() {
    while (Open()) {
      if (in_.CurChunkID() == kObjectChunk) ReadObject();
      Close();
    }
    CheckChainDepth();
    ConnectReferences();
  }

  std::string ObjectText(int index) const { return "object " + std::to_string(index); }
  std::string RefsChunk(int index) const {
    return "chunk " + ChunkIdText(kRefsChunk) + " of object " + std::to_string(index) + " in " +
           ChunkIdText(kObjectsChunk);
  }

  void ReadObject() {
    int index = static_cast<int>(objects_.size());
    bool haveClass = false, haveData = false, haveRefs = false;
    Class_ID classId;
    SClass_ID superClass = 0;
    std::string block;
    LoadedObject loaded{nullptr, nullptr, refs_.size(), 0, 0, in_.ContentStart()};
    MissingRecord missing;
    bool isMissing = false;
    while (Open()) {
      switch (in_.CurChunkID()) {
        case kClassChunk: {
          uint32_t a = values_.Get<uint32_t>(), b = values_.Get<uint32_t>();
          classId = Class_ID(a, b);
          superClass = values_.Get<uint32_t>();
          haveClass = true;
          break;
        }
        case kBlockChunk:
          in_.CopyContent(&block);
          ThrowIfFailed();
          break;
        case kDataChunk:
          if (!haveClass || haveData) Stop(ObjectText(index) + ": data before its class, or twice");
          isMissing = !MakeAndLoad(index, classId, superClass, block, &loaded, &missing);
          haveData = true;
          break;
        case kRefsChunk: {
          if (!haveData || haveRefs)
            Stop(ObjectText(index) + ": references before its data, or twice");
          loaded.refsOffset = in_.Offset();
          uint32_t n = values_.GetCount(8);
          for (uint32_t i = 0; i < n; ++i) {
            int32_t target = values_.Get<int32_t>();
            SClass_ID super = values_.Get<uint32_t>();
            refs_.push_back({target, super});
          }
          loaded.refCount = n;
          haveRefs = true;
          break;
        }
        default:
          break;
      }
      Close();
    }
    if (!haveData) Stop(ObjectText(index) + " has no class or no data");
    if (isMissing) {
      // A stand-in takes as many references as the file gives it.
      loaded.object = MakeMissingObject(missing, static_cast<int>(loaded.refCount));
      if (!loaded.object) StopOutOfMemory(ObjectText(index));
      Hold(loaded.object, ObjectText(index));
      // A block is missing for want of the class its description belongs to.
      NoteMissing(
          superClass == PARAMETER_BLOCK2_CLASS_ID ? BlockClass(block, ObjectText(index)) : classId,
          superClass);
    }
    objects_.push_back(loaded);
  }

  // A picture that is not there or does not decode is refused as the JSON loader refuses it:
  // rendered, it would be magenta, and the ids it carries gone, without a word. So is a text with
  // a control character (name_text.h).
  void CheckFiles() {
    for (size_t i = 0; i < objects_.size(); ++i) {
      ReferenceTarget* object = objects_[i].object;
      if (object->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID || FindMissingRecord(object))
        continue;
      ForEachParam(static_cast<IParamBlock2*>(object), [&](IParamBlock2* block,
                                                            const ParamDef& def) {
        if (def.type != TYPE_STRING) return;
        CStr text;
        Interval valid = FOREVER;
        block->GetValue(def.id, 0, text, valid);
        std::string problem = ControlCharacterProblem(text.data());
        if (problem.empty() && (def.flags & P_FILENAME) && text.Length() &&
            !IsModelFileParam(block->GetDesc(), def.id))
          problem = ImageFileProblem(text.data());
        if (problem.empty()) return;
        StopAt(objects_[i].offset,
               "chunk " + ChunkIdText(kObjectChunk) + " of " + ObjectText(static_cast<int>(i)),
               OwnerText(static_cast<int>(i)) + ", parameter " + def.internalName + ": " + problem);
      });
    }
  }

  // The object that holds block `index`, by its scene name where it has one: `texture "label"
  // (object 2)`.
  std::string OwnerText(int index) {
    for (size_t j = 0; j < objects_.size(); ++j)
      for (const PendingRef& ref : Refs(objects_[j])) {
        if (ref.index != index) continue;
        for (const NamedTexture& named : scene_->textures)
          if (named.map == objects_[j].object)
            return "texture \"" + named.name + "\" (" + ObjectText(static_cast<int>(j)) + ")";
        return ObjectText(static_cast<int>(j));
      }
    return ObjectText(index);
  }

  void Hold(ReferenceTarget* object, const std::string& what) {
    if (holder_.Hold(object)) return;
    object->DeleteThis();
    StopOutOfMemory(what);
  }

  // Makes the object and has it read its data into *loaded; false, with the data kept in
  // *missing, when no loaded module offers its class.
  bool MakeAndLoad(int index, const Class_ID& classId, SClass_ID superClass,
                   const std::string& block, LoadedObject* loaded, MissingRecord* missing) {
    std::string what = ObjectText(index) + " (class " + ClassIdText(classId) + ")";
    ReferenceTarget* object = nullptr;
    bool isBlock = superClass == PARAMETER_BLOCK2_CLASS_ID;
    ClassDesc* desc = FindClass(isBlock ? BlockClass(block, what) : classId);
    if (!desc) {
      KeepMissing(classId, superClass, block, missing);
      return false;
    }
    if (isBlock) {
      object = MakeBlock(desc, block, what);
    } else {
      if (desc->SuperClassID() != superClass)
        Stop(what + ": the file says super class " + std::to_string(superClass) +
             ", the class is of " + std::to_string(desc->SuperClassID()));
      object = static_cast<ReferenceTarget*>(desc->Create(TRUE));
      // A class makes no object only when memory ran out: the modules' Create give null so.
      if (!object) StopOutOfMemory(what + ": the class could not make an object");
      loaded->desc = desc;
    }
    Hold(object, what);
    loaded->object = object;
    int depth = in_.Depth();
    in_.SetFloor(depth);
    IOResult r = object->Load(&in_);
    in_.SetFloor(0);
    in_.CloseTo(depth);
    ThrowIfFailed();
    if (r != IO_OK) {
      // A block says which of its values it refused.
      const char* why = isBlock ? static_cast<IParamBlock2*>(object)->LastError() : "";
      Stop(what + ": its Load failed" + (*why ? std::string(": ") + why : std::string()));
    }
    SClass_ID super = object->SuperClassID();
    if (super == TEXMAP_CLASS_ID || super == MATERIAL_CLASS_ID) {
      unsigned id = static_cast<MtlBase*>(object)->gbufID;
      if (id > static_cast<unsigned>(kLastNamedId))
        StopAt(loaded->offset, "chunk " + ChunkIdText(kObjectChunk) + " of " + ObjectText(index),
               what + ": G-buffer id " + std::to_string(id) + " lies outside 0 to " +
                   std::to_string(kLastNamedId) + ", the ids that the id picture holds");
    }
    return true;
  }

  // The host's own scene elements come first: no module can offer their classes.
  ClassDesc* FindClass(const Class_ID& id) {
    if (ElementClass* element = FindElementClass(id)) return element;
    const ClassDirectory::Entry* entry = classes_.Find(id);
    return entry ? entry->desc : nullptr;
  }

  // The class that a block's description belongs to, from its kBlockChunk.
  Class_ID BlockClass(const std::string& block, const std::string& what) {
    if (block.size() != 14) Stop(what + ": a parameter block without its description");
    uint32_t a, b;
    std::memcpy(&a, block.data(), 4);
    std::memcpy(&b, block.data() + 4, 4);
    return Class_ID(a, b);
  }

  ReferenceTarget* MakeBlock(ClassDesc* owner, const std::string& block, const std::string& what) {
    uint32_t super;
    int16_t id;
    std::memcpy(&super, block.data() + 8, 4);
    std::memcpy(&id, block.data() + 12, 2);
    ClassDesc2* cd = FindClassDesc2(owner);
    if (!cd || owner->SuperClassID() != super)
      Stop(what + ": the block's class " + ClassIdText(owner->ClassID()) +
           " describes no parameter blocks");
    ParamBlockDesc2* desc = cd->GetParamBlockDescByID(id);
    if (!desc)
      Stop(what + ": class " + ClassIdText(cd->ClassID()) + " has no block " + std::to_string(id));
    IParamBlock2* made = CreateParameterBlock2(desc, nullptr);
    if (!made) StopOutOfMemory(what + ": the block could not be made");
    return made;
  }

  // Keeps the object's data as the file has it. The data is walked, so that a stand-in only
  // ever holds chunks that it can write back.
  void KeepMissing(const Class_ID& classId, SClass_ID superClass, const std::string& block,
                   MissingRecord* record) {
    record->classId = classId;
    record->superClass = superClass;
    record->block = block;
    in_.CopyContent(&record->data);
    ThrowIfFailed();
    record->dataHoldsChunks = in_.HoldsChunks();
    int depth = in_.Depth();
    WalkLevel();
    in_.CloseTo(depth);
  }

  void WalkLevel() {
    while (Open()) {
      WalkLevel();
      Close();
    }
  }

  void NoteMissing(const Class_ID& id, SClass_ID superClass) {
    for (MissingClass& m : missing_)
      if (m.id == id && m.superClass == superClass) return void(++m.objects);
    missing_.push_back({id, superClass, 1});
  }

  // The super class that slot `which` of the object must take, where the object says: a block
  // at its description's reference, a texmap where a parameter is the owner's texmap or the
  // block's own; else the super class of what it holds now; 0 where nothing says.
  SClass_ID SlotSuperClass(const LoadedObject& loaded, int which) {
    ReferenceTarget* object = loaded.object;
    if (object->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID && !FindMissingRecord(object))
      return TEXMAP_CLASS_ID;  // a block's own references are its texmaps
    if (SceneElement* element = ElementAt(loaded)) return element->ReferenceClass(which);
    if (ClassDesc2* cd = loaded.desc ? FindClassDesc2(loaded.desc) : nullptr) {
      for (int d = 0; d < cd->NumParamBlockDescs(); ++d) {
        ParamBlockDesc2* desc = cd->GetParamBlockDesc(d);
        if ((desc->Flags() & P_AUTO_CONSTRUCT) && desc->RefNo() == which)
          return PARAMETER_BLOCK2_CLASS_ID;
        bool texmap = false;
        ForEachParam(desc, [&](const ParamDef& def) {
          texmap |= def.type == TYPE_TEXMAP && (def.flags & P_OWNERS_REF) && def.refNo == which;
        });
        if (texmap) return TEXMAP_CLASS_ID;
      }
    }
    ReferenceTarget* held = object->GetReference(which);
    return held ? held->SuperClassID() : 0;
  }

  // No chain of materials and textures, each referring to the next (through its block or not),
  // deeper than kMaxTextureDepth: the modules recurse through a chain. Checked before the
  // references are made, with a stack of its own; a loop is left to ConnectReferences to name.
  void CheckChainDepth() {
    const int count = static_cast<int>(objects_.size());
    auto level = [&](int i) {
      SClass_ID super = objects_[i].object->SuperClassID();
      return super == TEXMAP_CLASS_ID || super == MATERIAL_CLASS_ID ? size_t(1) : size_t(0);
    };
    std::vector<int> state(count, 0);  // 1 on the current path, 2 done
    std::vector<size_t> height(count, 0);  // of a done one: the deepest chain from it
    struct Step {
      int index;
      size_t next, depth;  // the reference to follow next; the chain's depth down to here
    };
    std::vector<Step> path;
    for (int start = 0; start < count; ++start) {
      if (state[start]) continue;
      path.push_back({start, 0, level(start)});
      state[start] = 1;
      while (!path.empty()) {
        Step& step = path.back();
        PendingRefs refs = Refs(objects_[step.index]);
        if (step.next == refs.size()) {
          size_t below = 0;
          for (const PendingRef& ref : refs)
            if (ref.index >= 0 && ref.index < count && state[ref.index] == 2)
              below = std::max(below, height[ref.index]);
          height[step.index] = below + level(step.index);
          state[step.index] = 2;
          path.pop_back();
          continue;
        }
        int to = refs[step.next++].index;
        if (to < 0 || to >= count || state[to] == 1) continue;
        size_t depth = step.depth + (state[to] == 2 ? height[to] : level(to));
        if (depth > kMaxTextureDepth)
          StopAt(objects_[step.index].refsOffset, RefsChunk(step.index),
                 ObjectText(step.index) + ": its chain of materials and textures goes deeper than " +
                     std::to_string(kMaxTextureDepth) + " here, at " + ObjectText(to));
        if (state[to] == 2) continue;
        state[to] = 1;
        path.push_back({to, 0, depth});
      }
    }
  }

  void ConnectReferences() {
    int count = static_cast<int>(objects_.size());
    for (int i = 0; i < count; ++i) {
      LoadedObject& loaded = objects_[i];
      ReferenceTarget* maker = loaded.object;
      const MissingRecord* missing = FindMissingRecord(maker);
      PendingRefs refs = Refs(loaded);
      int numRefs = static_cast<int>(refs.size());
      if (numRefs > maker->NumRefs()) {
        StopAt(loaded.refsOffset, RefsChunk(i),
               ObjectText(i) + " has " + std::to_string(maker->NumRefs()) +
                   " references; the file gives it " + std::to_string(numRefs));
      }
      for (int s = 0; s < numRefs; ++s) {
        const PendingRef& ref = refs[s];
        std::string where = ObjectText(i) + ", reference " + std::to_string(s);
        if (ref.index < -1 || ref.index >= count)
          StopAt(loaded.refsOffset, RefsChunk(i),
                 where + " names object " + std::to_string(ref.index) +
                     "; the file has objects 0 to " + std::to_string(count - 1));
        ReferenceTarget* target = ref.index < 0 ? nullptr : objects_[ref.index].object;
        if (target && !missing && FindMissingRecord(target) &&
            target->SuperClassID() != TEXMAP_CLASS_ID &&
            target->SuperClassID() != MATERIAL_CLASS_ID)
          // Only a texture or a material stand-in is what it claims to be to its maker.
          StopAt(loaded.refsOffset, RefsChunk(i),
                 where + ": object " + std::to_string(ref.index) +
                     " stands in for an object of a missing class, which only another stand-in "
                     "can hold");
        if (target) {
          SClass_ID super = target->SuperClassID();
          SClass_ID slot = missing ? 0 : SlotSuperClass(loaded, s);
          if (super != ref.superClass || (slot && slot != super))
            StopAt(loaded.refsOffset, RefsChunk(i),
                   where + ": object " + std::to_string(ref.index) + " is of super class " +
                       std::to_string(super) + ", which the reference does not take");
        }
        if (maker->ReplaceReference(s, target, TRUE) != REF_SUCCEED)
          StopAt(loaded.refsOffset, RefsChunk(i),
                 where + " to object " + std::to_string(ref.index) +
                     " was refused by the reference graph (it would close a loop)");
      }
    }
  }

  ReferenceTarget* ObjectAt(int32_t index, SClass_ID superClass, const char* what) {
    if (index < 0 || index >= static_cast<int>(objects_.size()))
      Stop(std::string(what) + " names object " + std::to_string(index) + "; the file has " +
           std::to_string(objects_.size()) + " objects");
    ReferenceTarget* object = objects_[index].object;
    if (object->SuperClassID() != superClass)
      Stop(std::string(what) + " names object " + std::to_string(index) +
           ", which is of super class " + std::to_string(object->SuperClassID()));
    return object;
  }

  // The element that `loaded` is, made by its element class here; null for any other object.
  static SceneElement* ElementAt(const LoadedObject& loaded) {
    ClassDesc* desc = loaded.desc;
    bool element = desc && FindElementClass(desc->ClassID()) == desc;
    return element ? static_cast<SceneElement*>(loaded.object) : nullptr;
  }

  void ReadSceneChunk(uint16_t id) {
    switch (id) {
      case kNamesChunk:
        return ReadNames();
      case kElementsChunk:
        return ReadElements();
      case kIdNamesChunk:
        return ReadIdNames();
      default:
        return;
    }
  }

  // A name of the file, refused with a control character in it.
  std::string Name(const char* of) {
    std::string name = values_.GetText();
    std::string problem = ControlCharacterProblem(name);
    if (!problem.empty()) Stop(std::string("the name of ") + of + " " + problem);
    return name;
  }

  void ReadNames() {
    for (uint32_t i = 0, n = values_.GetCount(5); i < n; ++i) {
      auto* map =
          static_cast<Texmap*>(ObjectAt(values_.Get<int32_t>(), TEXMAP_CLASS_ID, "a texture"));
      std::string name = Name("texture");
      if (!scene_->AddTexture(name, map)) Stop("texture \"" + name + "\" is named twice");
    }
    for (uint32_t i = 0, n = values_.GetCount(5); i < n; ++i) {
      auto* mtl =
          static_cast<Mtl*>(ObjectAt(values_.Get<int32_t>(), MATERIAL_CLASS_ID, "a material"));
      std::string name = Name("material");
      if (!scene_->AddMaterial(name, mtl)) Stop("material \"" + name + "\" is named twice");
    }
  }

  void ReadElements() {
    // By object: an element is its object's, and a scene may list millions.
    std::vector<bool> taken(objects_.size(), false);
    for (uint32_t i = 0, n = values_.GetCount(4); i < n; ++i) {
      int32_t index = values_.Get<int32_t>();
      if (index < 0 || index >= static_cast<int>(objects_.size()))
        Stop("a scene element names object " + std::to_string(index) + "; the file has " +
             std::to_string(objects_.size()) + " objects");
      SceneElement* element = ElementAt(objects_[index]);
      std::string what =
          "scene element " + std::to_string(i) + " (object " + std::to_string(index) + ")";
      if (!element) Stop(what + " is not a scene element");
      if (taken[index]) Stop(what + " is listed twice");
      // Its values are its block, which must be of its own kind.
      IParamBlock2* block = element->Block();
      if (!block || block->GetDesc() != element->Class().Description())
        Stop(what + ", a " + element->Class().ClassName() +
             ", has no parameter block of its own kind");
      if (!scene_->AddElement(element)) StopOutOfMemory(what);
      taken[index] = true;
      elementPlaces_.Set(element, {objects_[index].offset, kObjectChunk, index});
    }
  }

  // A shape's material in a file of version 1, by its object index.
  Mtl* ShapeMaterial(int32_t index) {
    auto* mtl = static_cast<Mtl*>(ObjectAt(index, MATERIAL_CLASS_ID, "a shape's material"));
    if (!scene_->Root().DependsOn(mtl))
      Stop("a shape's material is not one of the scene's materials");
    return mtl;
  }

  void ReadIdNames() {
    for (uint32_t i = 0, n = values_.GetCount(5); i < n; ++i) {
      int id = values_.GetInt(1, 255, "named id");
      std::string name = Name(("id " + std::to_string(id)).c_str());
      if (name.empty()) Stop("id " + std::to_string(id) + " has an empty name");
      scene_->idNames[id] = name;
    }
  }

  size_t size_;
  const ClassDirectory& classes_;
  Scene* scene_;
  ChunkReader in_;
  BinaryValues values_{in_};
  // Every object made so far, so that a failed load frees them all and a finished one those
  // that nothing else took.
  ReferenceHolder holder_;
  std::vector<LoadedObject> objects_;
  std::vector<PendingRef> refs_;  // every object's, in the order of the objects
  std::vector<MissingClass> missing_;
  uint32_t version_ = kSceneFormatVersion;
  // Where each element's values begin in the file, for the scene's check to point at.
  ElementPlaces elementPlaces_;
};

}  // namespace

bool ReadSceneStream(FileBytes* bytes, const std::string& path, const ClassDirectory& classes,
                     Scene* scene, std::vector<MissingClass>* missing, Failure* failure) {
  SceneReadError why;
  bool ok;
  {
    SceneStreamReader reader(bytes, classes, scene, SceneFolderOf(path));
    ok = reader.Read(missing, &why);
  }
  return ok || why.Give(path, failure);
}

bool ReadSceneStream(const std::vector<char>& bytes, const std::string& path,
                     const ClassDirectory& classes, Scene* scene,
                     std::vector<MissingClass>* missing, Failure* failure) {
  FileBytes inMemory(bytes.data(), bytes.size());
  return ReadSceneStream(&inMemory, path, classes, scene, missing, failure);
}
