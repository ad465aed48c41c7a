// Saving, loading and copying a parameter block of every parameter type: values and keys
// come back as they were, damaged values are refused, parameters the description does not
// know are skipped, and a copy clones the block's own texmaps but not the owner's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "animate_mode.h"
#include "class_desc2.h"
#include "fixtures/block_class_desc.h"
#include "fixtures/chunk_tree_streams.h"
#include "fixtures/fake_texmap.h"
#include "fixtures/recording_remap.h"
#include "param_block.h"

namespace {

// Drives one description that mixes numbers, a color, a point, a text and texmaps through saving,
// loading, cloning and key deletion, and compares each result with the block it came from. The
// fixture has the class descriptor install a block in an owner, Fill moves its values off their
// defaults and adds keys, and ExpectSameValues reads two blocks at the same times. Damaged input
// is built byte by byte with small helpers and loaded into blocks that have no owner. The
// descriptor and description are shared statics, so a test's own state lives in its owners and
// blocks; animate mode is global and has to be off again after each test.
enum { kAmount, kCount, kOn, kTint, kFile, kOwnersMap, kOwnMap, kPlace };
// The number has to agree in three places: the description, Owner::Block, and the ReplaceReference
// calls that install a loaded or cloned block.
constexpr int kBlockRef = 1;  // the owner's reference 0 is kOwnersMap

BlockClassDesc classDesc;
// clang-format off
ParamBlockDesc2 desc(
    0, "every_type", 0, &classDesc, P_AUTO_CONSTRUCT, kBlockRef,
    kAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.5, p_range, 0.0, 10.0, end,
    kCount, "count", TYPE_INT, 0, 0, p_default, 3, p_range, 1, 100, end,
    kOn, "on", TYPE_BOOL, 0, 0, p_default, 1, end,
    kTint, "tint", TYPE_RGBA, P_ANIMATABLE, 0, p_range, 0.0, 2.0, end,
    kFile, "file", TYPE_STRING, 0, 0, p_default, "none", end,
    kOwnersMap, "ownersMap", TYPE_TEXMAP, P_OWNERS_REF, 0, p_refno, 0, end,
    kOwnMap, "ownMap", TYPE_TEXMAP, 0, 0, end,
    kPlace, "place", TYPE_POINT3, P_ANIMATABLE, 0, p_range, -10.0, 10.0, end,
    end);
// clang-format on

class Owner : public ReferenceTarget {
 public:
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return refs[i]; }
  void SetReference(int i, RefTargetHandle t) override { refs[i] = t; }
  // A block accepts as its owner a maker of the described class that holds it at the described
  // reference number, so the loaded and cloned blocks find their owner through this identity.
  Class_ID ClassID() override { return classDesc.ClassID(); }
  SClass_ID SuperClassID() override { return classDesc.SuperClassID(); }
  // The cast is unchecked, so slot 1 may hold only a parameter block or nothing; an empty slot
  // gives null.
  IParamBlock2* Block() { return static_cast<IParamBlock2*>(refs[kBlockRef]); }
  RefTargetHandle refs[2] = {};
};

constexpr TimeValue kFrame = TICKS_PER_FRAME;

class BlockPersistenceTest : public ::testing::Test {
 protected:
  void SetUp() override { classDesc.MakeAutoParamBlocks(&owner); }
  // A failed ASSERT leaves Fill at once and skips its last line, so animate mode is turned off
  // here as well, or it would stay on for the next test.
  void TearDown() override { SetAnimateMode(FALSE); }

  // Every type away from its default, the animatable ones keyed.
  void Fill(IParamBlock2* pb) {
    ASSERT_TRUE(pb->SetValue(kCount, 0, 42));
    ASSERT_TRUE(pb->SetValue(kOn, 0, FALSE));
    ASSERT_TRUE(pb->SetValue(kFile, 0, CStr("maps/stone.png")));
    SetAnimateMode(TRUE);
    ASSERT_TRUE(pb->SetValue(kAmount, 0, 1.5f));
    ASSERT_TRUE(pb->SetValue(kAmount, 10 * kFrame, 7.25f));
    // Set once, but away from time 0, so tint ends up with two keys: this one and one at 0 that
    // keeps the earlier value.
    ASSERT_TRUE(pb->SetValue(kTint, 5 * kFrame, AColor(0.1f, 0.2f, 1.9f, 0.5f)));
    ASSERT_TRUE(pb->SetValue(kPlace, 0, Point3(-1, 2, 3)));
    ASSERT_TRUE(pb->SetValue(kPlace, 10 * kFrame, Point3(9, 2, -7)));
    SetAnimateMode(FALSE);
  }

  Owner owner;
};

void ExpectSameValues(IParamBlock2* expected, IParamBlock2* actual) {
  for (ParamID id : {kAmount, kTint, kPlace}) {
    // A differing count returns here, because the loop below takes its indexes from the expected
    // block and would ask the other one for keys it lacks.
    ASSERT_EQ(actual->NumKeys(id), expected->NumKeys(id)) << "parameter " << id;
    for (int k = 0; k < expected->NumKeys(id); ++k)
      EXPECT_EQ(actual->GetKeyTime(id, k), expected->GetKeyTime(id, k)) << "parameter " << id;
  }
  // Frames 0, 5 and 10 are key times, frame 3 falls between keys and frame 20 lies after the last
  // one, so stored keys, interpolation and the held end value are all compared.
  for (TimeValue t : {0, 3 * kFrame, 5 * kFrame, 10 * kFrame, 20 * kFrame}) {
    EXPECT_EQ(actual->GetFloat(kAmount, t), expected->GetFloat(kAmount, t)) << "at " << t;
    AColor a = actual->GetColor(kTint, t), e = expected->GetColor(kTint, t);
    EXPECT_TRUE(a.r == e.r && a.g == e.g && a.b == e.b && a.a == e.a) << "at " << t;
    EXPECT_EQ(actual->GetPoint3(kPlace, t), expected->GetPoint3(kPlace, t)) << "at " << t;
  }
  EXPECT_EQ(actual->GetInt(kCount), expected->GetInt(kCount));
  EXPECT_EQ(actual->GetInt(kOn), expected->GetInt(kOn));
  EXPECT_STREQ(actual->GetStr(kFile), expected->GetStr(kFile));
}

TEST_F(BlockPersistenceTest, EveryTypeAndItsKeysComeBack) {
  IParamBlock2* pb = owner.Block();
  ASSERT_NE(pb, nullptr);
  Fill(pb);
  RecordingSave save;
  ASSERT_EQ(pb->Save(&save), IO_OK);
  // Eight parameters less the two texmaps leave 8 - 2 = 6 chunks.
  EXPECT_EQ(save.root.children.size(), 6u) << "one chunk a parameter, none for texmaps";
  // A point runs coordinate by coordinate between its keys.
  EXPECT_EQ(pb->GetPoint3(kPlace, 5 * kFrame), Point3(4, 2, -2));

  Owner loaded;
  IParamBlock2* fresh = CreateParameterBlock2(&desc, nullptr);
  ASSERT_NE(fresh, nullptr);
  ChunkTreeLoad load(save.root);
  ASSERT_EQ(fresh->Load(&load), IO_OK);
  // The block was made and loaded without an owner; it takes this one now because class and slot
  // match its description.
  ASSERT_EQ(loaded.ReplaceReference(kBlockRef, fresh), REF_SUCCEED);
  EXPECT_EQ(fresh->GetOwner(), &loaded) << "a loaded block belongs to the maker that takes it";
  ExpectSameValues(pb, fresh);
}

// One saved parameter: its id, its type and the bytes that follow.
ChunkNode Param(int16_t id, int32_t type, const std::string& rest) {
  // The layout is a two-byte id and a four-byte type in the machine's byte order, then the value.
  std::string data(reinterpret_cast<char*>(&id), 2);
  data.append(reinterpret_cast<char*>(&type), 4);
  return ChunkNode::Data(0x0100, data + rest);
}
template <typename T>
std::string Bytes(T v) {
  return std::string(reinterpret_cast<char*>(&v), sizeof v);
}
// The value is followed by a 32-bit count of keys. The keys themselves are appended by the caller,
// so a count can promise more than the bytes hold.
std::string Number(float v, uint32_t keys = 0) { return Bytes(v) + Bytes(keys); }
std::string Number(int v, uint32_t keys = 0) { return Bytes(v) + Bytes(keys); }

TEST_F(BlockPersistenceTest, LoadSkipsWhatItDoesNotKnowAndRefusesDamage) {
  struct Case {
    const char* what;
    ChunkNode chunk;
    IOResult result;
    float amount;  // afterwards, at time 0
    int count;
  };
  const float nan = std::nanf("");
  // A key is a four-byte time and a four-byte value. The count 0x40000000 therefore asks for
  // 0x200000000 bytes, which wraps to 0 in 32 bits, so a size computed that way would seem to fit.
  // Key times have to rise strictly: 50 then 10 is refused, and so is 10 twice.
  const Case cases[] = {
      {"a value in range", Param(kAmount, TYPE_FLOAT, Number(2.0f)), IO_OK, 2.0f, 3},
      {"an unknown parameter", Param(99, TYPE_FLOAT, Number(2.0f)), IO_OK, 0.5f, 3},
      {"a parameter of another type", Param(kAmount, TYPE_INT, Number(2)), IO_OK, 0.5f, 3},
      {"a texmap", Param(kOwnMap, TYPE_TEXMAP, ""), IO_OK, 0.5f, 3},
      {"an unknown chunk", ChunkNode::Data(0x0200, "xyz"), IO_OK, 0.5f, 3},
      {"out of range", Param(kCount, TYPE_INT, Number(101)), IO_ERROR, 0.5f, 3},
      {"a point with one coordinate out of range",
       Param(kPlace, TYPE_POINT3, Bytes(1.0f) + Bytes(11.0f) + Bytes(1.0f) + Bytes(0u)), IO_ERROR,
       0.5f, 3},
      {"a point in range",
       Param(kPlace, TYPE_POINT3, Bytes(1.0f) + Bytes(10.0f) + Bytes(-10.0f) + Bytes(0u)), IO_OK,
       0.5f, 3},
      {"not a number", Param(kAmount, TYPE_FLOAT, Number(nan)), IO_ERROR, 0.5f, 3},
      {"a BOOL neither 0 nor 1", Param(kOn, TYPE_BOOL, Number(2)), IO_ERROR, 0.5f, 3},
      {"a short value", Param(kAmount, TYPE_FLOAT, "ab"), IO_ERROR, 0.5f, 3},
      {"more keys than bytes", Param(kAmount, TYPE_FLOAT, Number(1.0f, 0x40000000u)), IO_ERROR,
       0.5f, 3},
      {"keys out of order",
       Param(kAmount, TYPE_FLOAT,
             Number(1.0f, 2) + Bytes<int32_t>(50) + Bytes(1.0f) + Bytes<int32_t>(10) + Bytes(2.0f)),
       IO_ERROR, 0.5f, 3},
      {"two keys at one time",
       Param(kAmount, TYPE_FLOAT,
             Number(1.0f, 2) + Bytes<int32_t>(10) + Bytes(1.0f) + Bytes<int32_t>(10) + Bytes(2.0f)),
       IO_ERROR, 0.5f, 3},
      {"a key outside the range",
       Param(kAmount, TYPE_FLOAT, Number(1.0f, 1) + Bytes<int32_t>(0) + Bytes(11.0f)), IO_ERROR,
       0.5f, 3},
      {"keys on a parameter that does not animate",
       Param(kCount, TYPE_INT, Number(5, 1) + Bytes<int32_t>(0) + Bytes(5)), IO_ERROR, 0.5f, 3},
      {"a text without its end", Param(kFile, TYPE_STRING, "abc"), IO_ERROR, 0.5f, 3},
  };
  for (const Case& c : cases) {
    IParamBlock2* fresh = CreateParameterBlock2(&desc, nullptr);
    ChunkNode root;
    root.children = {c.chunk};
    ChunkTreeLoad load(root);
    EXPECT_EQ(fresh->Load(&load), c.result) << c.what;
    EXPECT_EQ(fresh->GetFloat(kAmount), c.amount) << c.what;
    EXPECT_EQ(fresh->GetInt(kCount), c.count) << c.what;
    // Holds for the refused key lists too: keys read before the damage was found must not stay in
    // the block.
    EXPECT_EQ(fresh->NumKeys(kAmount), 0) << c.what;
    EXPECT_STREQ(fresh->GetStr(kFile), "none") << c.what;
    fresh->DeleteThis();
  }

  // A value refused for its range is named with the range, as SetValue names it.
  IParamBlock2* fresh = CreateParameterBlock2(&desc, nullptr);
  ChunkNode root;
  // No key count follows the three coordinates, yet the expected message is about the range, so
  // the value is judged before the count is missed.
  root.children = {Param(kPlace, TYPE_POINT3, Bytes(1.0f) + Bytes(11.0f) + Bytes(1.0f))};
  ChunkTreeLoad load(root);
  EXPECT_EQ(fresh->Load(&load), IO_ERROR);
  EXPECT_STREQ(fresh->LastError(),
               "every_type: parameter 'place' (id 7): value (1, 11, 1) lies outside the range -10 "
               "to 10");
  EXPECT_FALSE(fresh->SetValue(kPlace, 0, Point3(0, 0, -10.5f)));
  EXPECT_STREQ(fresh->LastError(),
               "every_type: parameter 'place' (id 7): value (0, 0, -10.5) lies outside the range "
               "-10 to 10");
  fresh->DeleteThis();
}

// Whether the animated parameter `id` has the same value at t in both blocks.
bool SameAt(IParamBlock2* a, IParamBlock2* b, ParamID id, TimeValue t) {
  // An id that is neither kAmount nor kPlace is read as a color, so only the three animated ids
  // may be passed.
  if (id == kAmount) return a->GetFloat(id, t) == b->GetFloat(id, t);
  if (id == kPlace) return a->GetPoint3(id, t) == b->GetPoint3(id, t);
  AColor x = a->GetColor(id, t), y = b->GetColor(id, t);
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Each animated parameter keeps its keys apart from the others': whichever loses its keys, by
// DeleteKeys or key by key, the others keep theirs and their values.
TEST_F(BlockPersistenceTest, KeysOfOneParameterGoWithoutTouchingAnothers) {
  const ParamID animated[] = {kAmount, kTint, kPlace};
  for (ParamID gone : animated) {
    for (bool oneByOne : {false, true}) {
      SCOPED_TRACE("parameter " + std::to_string(gone) + (oneByOne ? ", key by key" : ""));
      Owner keyed, reference;
      classDesc.MakeAutoParamBlocks(&keyed);
      classDesc.MakeAutoParamBlocks(&reference);
      Fill(keyed.Block());
      Fill(reference.Block());
      IParamBlock2* pb = keyed.Block();
      // Later keys move down when one goes, so index 0 is the earliest key left each time.
      // ASSERT_TRUE also ends the loop if a deletion fails and the count stops falling.
      if (oneByOne) {
        while (pb->NumKeys(gone) > 0) ASSERT_TRUE(pb->DeleteKey(gone, 0));
      } else {
        pb->DeleteKeys(gone);
      }
      EXPECT_EQ(pb->NumKeys(gone), 0);
      for (ParamID other : animated) {
        if (other == gone) continue;
        EXPECT_EQ(pb->NumKeys(other), reference.Block()->NumKeys(other)) << "parameter " << other;
        for (TimeValue t : {0, 3 * kFrame, 5 * kFrame, 10 * kFrame})
          EXPECT_TRUE(SameAt(pb, reference.Block(), other, t))
              << "parameter " << other << " at " << t;
      }
      // Key by key, the last key left holds frame 10's value; all at once, the value at 0 stays.
      if (gone == kAmount) {
        EXPECT_EQ(pb->GetFloat(kAmount, 20 * kFrame), oneByOne ? 7.25f : 1.5f);
      }
      keyed.DeleteAllRefsFromMe();
      reference.DeleteAllRefsFromMe();
    }
  }
}

TEST_F(BlockPersistenceTest, CloneCopiesValuesAndOnlyTheBlocksOwnTexmaps) {
  IParamBlock2* pb = owner.Block();
  Fill(pb);
  int deletions = 0;
  auto* ownersMap = new FakeTexmap(0.2f, &deletions);
  auto* ownMap = new FakeTexmap(0.4f, &deletions);
  ASSERT_TRUE(pb->SetValue(kOwnersMap, 0, ownersMap));
  ASSERT_TRUE(pb->SetValue(kOwnMap, 0, ownMap));

  Owner copyOwner;
  {
    RecordingRemap remap;
    auto* copy = static_cast<IParamBlock2*>(pb->Clone(remap));
    ASSERT_NE(copy, nullptr);
    // The remap is asked for the block's own map alone; the owner's map never reaches it.
    EXPECT_EQ(remap.asked, std::vector<ReferenceTarget*>{ownMap});
    ASSERT_EQ(copyOwner.ReplaceReference(kBlockRef, copy), REF_SUCCEED);
    EXPECT_EQ(copy->GetOwner(), &copyOwner);
    ExpectSameValues(pb, copy);
    auto* ownCopy = static_cast<FakeTexmap*>(copy->GetTexmap(kOwnMap));
    ASSERT_NE(ownCopy, nullptr);
    EXPECT_NE(ownCopy, ownMap);
    EXPECT_FLOAT_EQ(ownCopy->mono, 0.4f);
    // The copy looks in its new owner's slot 0, which nothing has filled.
    EXPECT_EQ(copy->GetTexmap(kOwnersMap), nullptr) << "the owner's maps are the owner's to copy";

    RecordingRemap refusing;
    refusing.refuse = ownMap;
    // When the remap cannot supply a copy of the map, the whole clone fails instead of returning a
    // block with a map missing.
    EXPECT_EQ(pb->Clone(refusing), nullptr);
  }
  copyOwner.DeleteAllRefsFromMe();
  EXPECT_EQ(deletions, 1) << "only the copy's own map went with it";
  // The fixture's owner outlives the local counter its maps report to, so it is emptied before the
  // test returns. The two original maps bring the count from 1 to 3.
  owner.DeleteAllRefsFromMe();
  EXPECT_EQ(deletions, 3);
}

TEST(FindClassDesc2, KnowsTheDescriptorsOfTheSecondKindOnly) {
  EXPECT_EQ(FindClassDesc2(&classDesc), &classDesc);
  EXPECT_EQ(FindClassDesc2(nullptr), nullptr);
  // Shares the texmap super class but derives from ClassDesc directly, so the lookup has to tell
  // the kinds apart by more than the super class id.
  struct PlainDesc : ClassDesc {
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return nullptr; }
    const char* ClassName() override { return "plain"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(1, 2); }
    const char* Category() override { return ""; }
  } plain;
  EXPECT_EQ(FindClassDesc2(&plain), nullptr);
}

}  // namespace
