// Saving, loading and copying an Orvanti texture through the real module, with
// scene streams over chunk trees in memory and a recording copy operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animate_mode.h"
#include "bitmap_manager.h"
#include "fixtures/chunk_tree_streams.h"
#include "fixtures/fake_texmap.h"
#include "fixtures/fresh_texture.h"
#include "fixtures/orvanti_module.h"
#include "fixtures/recording_remap.h"
#include "fixtures/sample_shade_context.h"
#include "sdk_testing.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

namespace {

using Log = std::vector<std::string>;

// The base-class header's own sub-chunks, as MtlBase writes them.
constexpr USHORT kNameChunk = 0x4001;
constexpr USHORT kGBufIdChunk = 0x4002;

// The explicit length of 4 keeps the zero bytes: an id of 9 has three of them, and building the
// string from a plain C string would stop at the first. The bytes stand in the machine's own
// order.
std::string GBufBytes(uint32_t id) { return std::string(reinterpret_cast<char*>(&id), 4); }
ChunkNode Name(const std::string& name) {
  // The added 1 takes the terminating NUL into the payload, so "a" is stored as two bytes and an
  // empty name as one.
  return ChunkNode::Data(kNameChunk, std::string(name.c_str(), name.size() + 1));
}
ChunkNode GBuf(uint32_t id) { return ChunkNode::Data(kGBufIdChunk, GBufBytes(id)); }
ChunkNode Header(std::vector<ChunkNode> parts) {
  // The parts keep the order they are given in, which is the order that the logs in the Load test
  // expect them to be opened in.
  return ChunkNode::Parent(MTL_HDR_CHUNK, std::move(parts));
}

class PersistenceTest : public FreshTexture {
 protected:
  void SetUp() override {
    FreshTexture::SetUp();
    // Counted after the base fixture is set up, so the number already includes the preview bitmap
    // of `tex`. A test that compares against it later sees just the bitmaps added since.
    liveBitmaps = LiveBitmaps();
  }

  // Map disabled, MaterialID 7, Threshold keyed 0.3 at frame 0 and 0.9 at frame 10, a name and
  // a G-buffer id of its own.
  void Customise() {
    tex->SetName("spots");
    tex->SetGBufID(3);
    IParamBlock2* pb = tex->paramBlock;
    ASSERT_TRUE(pb->SetValue(mapEnabled, 0, FALSE));
    ASSERT_TRUE(pb->SetValue(MaterialID, 0, 7));
    // With animate mode on, the two writes below become keys instead of one constant. The flag and
    // the MaterialID are written before it, so they stay unkeyed. Between the keys the value runs
    // linearly: frame 5 gives 0.6.
    SetAnimateMode(TRUE);
    ASSERT_TRUE(pb->SetValue(Threshold, 0, 0.3f));
    ASSERT_TRUE(pb->SetValue(Threshold, 10 * TICKS_PER_FRAME, 0.9f));
    SetAnimateMode(FALSE);
  }

  int liveBitmaps = 0;
  int deletions = 0;  // of fake sub-textures, which may outlive a test's body
};

TEST_F(PersistenceTest, SaveWritesOneHeaderChunkWhateverTheTextureHolds) {
  // The first pass saves the texture as it was made. The second changes that same `tex` in place,
  // so the order of the two values matters.
  for (bool customised : {false, true}) {
    if (customised) {
      Customise();
      tex->SetSubTexmap(0, new FakeTexmap(0.5f, &deletions));
      tex->SetSubTexmap(1, new FakeTexmap(0.8f, &deletions));
    }
    RecordingSave save;
    ASSERT_EQ(tex->Save(&save), IO_OK);
    // An assertion that stops the test, because the next line indexes the first child.
    ASSERT_EQ(save.root.children.size(), 1u) << "customised " << customised;
    EXPECT_EQ(save.root.children[0].id, MTL_HDR_CHUNK);
    EXPECT_EQ(save.root.data, "") << "nothing outside the chunk";
    // The log writes chunk ids in hexadecimal. A begin at the front and an end at the back, with
    // no chunk left open, mean that nothing was begun before the header or after it.
    EXPECT_EQ(save.log.front(), "begin 4000");
    EXPECT_EQ(save.log.back(), "end");
    EXPECT_EQ(save.OpenChunks(), 0);

    // What the chunk holds is the base-class header: a fresh texture reads it back.
    OrvantiTex* loaded = OrvantiModule::Get().NewTexture(TRUE);
    // The tree that was just recorded serves as the input, so name and id make a full round trip
    // and not merely a comparison of bytes.
    ChunkTreeLoad load(save.root);
    EXPECT_EQ(loaded->Load(&load), IO_OK);
    EXPECT_STREQ(loaded->GetName(), tex->GetName());
    EXPECT_EQ(loaded->gbufID, tex->gbufID);
    loaded->DeleteThis();
  }
}

TEST_F(PersistenceTest, SaveReturnsTheHeadersFailureWithoutEndingTheChunk) {
  RecordingSave save;
  // Zero lets no write through, so the failure strikes inside the header chunk, after it was
  // begun. That is why one chunk is still counted as open below.
  save.failWritesAfter = 0;
  EXPECT_EQ(tex->Save(&save), IO_ERROR);
  EXPECT_EQ(save.OpenChunks(), 1) << "the chunk was ended after a failure";
}

TEST_F(PersistenceTest, Load) {
  struct Case {
    const char* what;
    // The chunks at the top level of the stream, siblings in reading order.
    std::vector<ChunkNode> level;
    IOResult result;
    const char* name;  // the texture's name afterwards
    unsigned gbufID;
    // The whole sequence of opens and closes that Load must cause. "open: end" is the stream's
    // answer when a level has no further chunk, "open: error" its answer when the next chunk
    // cannot be opened.
    Log log;
  };
  ChunkNode damaged;
  // Opening this node reports an error, which Load must keep apart from the ordinary end of a
  // level.
  damaged.openFails = true;
  // Two bytes where the id takes four, so reading the id fails inside an otherwise well-formed
  // header.
  ChunkNode shortGBuf = Header({ChunkNode::Data(kGBufIdChunk, "ab")});
  // Headers overwrite only what they contain: after two of them the name is "second", but the id
  // is still 4 from the first. Nothing is rolled back on failure either, so the name "a" that was
  // read before the damaged chunk remains, although the result is IO_ERROR.
  const Case cases[] = {
      {"no chunks", {}, IO_OK, "", 0, {"open: end"}},
      {"unknown chunks skipped unread before the header",
       {ChunkNode::Data(0x1234, "xyz"), ChunkNode::Parent(0x0001, {Name("inner")}),
        Header({Name("a"), GBuf(9)})},
       IO_OK,
       "a",
       9,
       {"open 1234", "close 1234", "open 0001", "close 0001", "open 4000", "open 4001",
        "close 4001", "open 4002", "close 4002", "open: end", "close 4000", "open: end"}},
      {"two headers read in order",
       {Header({Name("first"), GBuf(4)}), Header({Name("second")})},
       IO_OK,
       "second",
       4,
       {"open 4000", "open 4001", "close 4001", "open 4002", "close 4002", "open: end",
        "close 4000", "open 4000", "open 4001", "close 4001", "open: end", "close 4000",
        "open: end"}},
      {"a failing header is closed and ends the reading",
       {shortGBuf, Header({Name("later")})},
       IO_ERROR,
       "",
       0,
       {"open 4000", "open 4002", "close 4002", "close 4000"}},
      {"a damaged stream is no end",
       {Header({Name("a")}), damaged, Header({Name("b")})},
       IO_ERROR,
       "a",
       0,
       {"open 4000", "open 4001", "close 4001", "open: end", "close 4000", "open: error"}},
      {"a damaged stream at the first chunk", {damaged}, IO_ERROR, "", 0, {"open: error"}},
  };
  for (const Case& c : cases) {
    // A new texture for each case, so that the name starts empty and the id at 0, and a value left
    // by an earlier case cannot pass for one that was read.
    OrvantiTex* loaded = OrvantiModule::Get().NewTexture(TRUE);
    ChunkNode root;
    root.children = c.level;
    ChunkTreeLoad load(root);
    EXPECT_EQ(loaded->Load(&load), c.result) << c.what;
    EXPECT_STREQ(loaded->GetName(), c.name) << c.what;
    EXPECT_EQ(loaded->gbufID, c.gbufID) << c.what;
    // Comparing the full log also catches what the results cannot show, such as a further open
    // after an error or a chunk that was left unclosed.
    EXPECT_EQ(load.log, c.log) << c.what;
    loaded->DeleteThis();
  }
}

TEST_F(PersistenceTest, LoadTouchesNeitherBlockNorSlotsNorCache) {
  auto* mapTex = new FakeTexmap(0.5f, &deletions);
  tex->SetSubTexmap(0, mapTex);
  // A value other than the default 5, so that a block reset to its defaults during the load would
  // show.
  ASSERT_TRUE(tex->paramBlock->SetValue(MaterialID, 0, 9));
  Interval valid = FOREVER;
  // Fills the cache before the load. Without this the interval would be empty from the start and
  // the last check could not tell whether Load had emptied it.
  tex->Update(0, valid);
  IParamBlock2* block = tex->paramBlock;

  ChunkNode root;
  root.children = {Header({Name("loaded"), GBuf(2)})};
  ChunkTreeLoad load(root);
  ASSERT_EQ(tex->Load(&load), IO_OK);
  // The pointer shows that the block was not replaced, the value after it that the same block was
  // not rewritten.
  EXPECT_EQ(tex->paramBlock, block);
  EXPECT_EQ(block->GetInt(MaterialID), 9);
  EXPECT_EQ(tex->subMap[0], mapTex);
  EXPECT_EQ(tex->materialId, 9);
  EXPECT_FALSE(tex->validInterval.Empty());
}

// The state a copy must share with its source, read after an update at each time.
void ExpectSameState(OrvantiTex* source, OrvantiTex* copy) {
  EXPECT_STREQ(copy->GetName(), source->GetName());
  EXPECT_EQ(copy->gbufID, source->gbufID);
  // With the keys of Customise these times fall on the first key, between the keys, on the last
  // key and past it: 0.3, 0.48, 0.9 and 0.9.
  for (int frame : {0, 3, 10, 20}) {
    TimeValue t = frame * TICKS_PER_FRAME;
    // Update narrows the interval it is given, so source and copy each start from their own
    // FOREVER. With a shared one, the narrowing by the source would hide a wider result from the
    // copy.
    Interval a = FOREVER, b = FOREVER;
    source->Update(t, a);
    copy->Update(t, b);
    EXPECT_EQ(copy->subMapOn[0], source->subMapOn[0]) << "frame " << frame;
    EXPECT_EQ(copy->subMapOn[1], source->subMapOn[1]) << "frame " << frame;
    EXPECT_EQ(copy->materialId, source->materialId) << "frame " << frame;
    EXPECT_FLOAT_EQ(copy->threshold, source->threshold) << "frame " << frame;
    EXPECT_TRUE(b == a) << "frame " << frame;
  }
  // The number of keys can differ even where the sampled values happen to agree.
  EXPECT_EQ(copy->paramBlock->NumKeys(Threshold), source->paramBlock->NumKeys(Threshold));
}

// A copy made by a copy operation of its own, which has ended when the copy comes back.
OrvantiTex* CloneOf(OrvantiTex* source, std::vector<ReferenceTarget*>* asked = nullptr) {
  RecordingRemap remap;
  // The cast keeps a null pointer null, so callers can test the result for a refused or failed
  // copy.
  auto* copy = static_cast<OrvantiTex*>(source->Clone(remap));
  // Copied out here because `remap` is destroyed on return.
  if (asked) *asked = remap.asked;
  return copy;
}

TEST_F(PersistenceTest, CloneOfEmptySlotsAsksOnlyForTheBlock) {
  std::vector<ReferenceTarget*> asked;
  auto* copy = CloneOf(tex, &asked);
  ASSERT_NE(copy, nullptr);
  // An empty slot must not be looked up at all; a request for null would appear in this list as an
  // extra entry.
  EXPECT_EQ(asked, std::vector<ReferenceTarget*>{tex->paramBlock});
  EXPECT_EQ(copy->subMap[0], nullptr);
  EXPECT_EQ(copy->subMap[1], nullptr);
  ASSERT_NE(copy->paramBlock, nullptr);
  EXPECT_NE(copy->paramBlock, tex->paramBlock);
  EXPECT_EQ(copy->paramBlock->GetOwner(), copy);
  // Checked before ExpectSameState, which updates the copy and so fills its cache.
  EXPECT_TRUE(copy->validInterval.Empty());
  ExpectSameState(tex, copy);
  copy->DeleteThis();
}

TEST_F(PersistenceTest, CloneCarriesParametersKeysHeaderAndSubTextureCopies) {
  Customise();
  auto* mapTex = new FakeTexmap(0.5f, &deletions);
  auto* maskTex = new FakeTexmap(0.8f, &deletions);
  mapTex->SetName("grain");
  tex->SetSubTexmap(0, mapTex);
  tex->SetSubTexmap(1, maskTex);
  Interval valid = FOREVER;
  tex->Update(0, valid);  // the source's cache is full; the copy's must start empty

  std::vector<ReferenceTarget*> asked;
  auto* copy = CloneOf(tex, &asked);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->validInterval.Empty());
  // The requests come in the order of the reference numbers: map 0, mask 1, block 2.
  EXPECT_EQ(asked, (std::vector<ReferenceTarget*>{mapTex, maskTex, tex->paramBlock}));
  auto* mapCopy = static_cast<FakeTexmap*>(copy->subMap[0]);
  auto* maskCopy = static_cast<FakeTexmap*>(copy->subMap[1]);
  ASSERT_NE(mapCopy, nullptr);
  ASSERT_NE(maskCopy, nullptr);
  EXPECT_NE(mapCopy, mapTex);
  EXPECT_STREQ(mapCopy->GetName(), "grain");
  EXPECT_FLOAT_EQ(maskCopy->mono, 0.8f);
  EXPECT_EQ(copy->paramBlock->GetOwner(), copy);
  ExpectSameState(tex, copy);

  // The copy is independent of its source.
  tex->DeleteThis();
  // The fixture must not keep a pointer to the deleted texture.
  tex = nullptr;
  EXPECT_EQ(deletions, 2) << "the source's own sub-textures go with it";
  EXPECT_EQ(copy->subMap[0], mapCopy);
  copy->DeleteThis();
  // The copied sub-textures report to the same counter as their originals: two deletions with the
  // source, two more with the copy.
  EXPECT_EQ(deletions, 4);
}

// A mask whose mono value is the sample's u, so that a threshold splits the samples.
class RampMask : public Texmap {
 public:
  void DeleteThis() override { delete this; }
  float EvalMono(ShadeContext& sc) override { return sc.UVW(0).x; }
  AColor EvalColor(ShadeContext& sc) override {
    float u = sc.UVW(0).x;
    // The same ramp as EvalMono, so the result is u whichever of the two evaluations is used on
    // the mask.
    return AColor(u, u, u, 1.0f);
  }
  // The mask has no data of its own, so a new object is a complete copy and nothing needs
  // remapping.
  RefTargetHandle Clone(RemapDir&) override { return new RampMask; }
};

// The G-buffer id that `tex` leaves at u, at time t, after an Update for t.
int IdAt(OrvantiTex* tex, float u, TimeValue t) {
  // A new context for every sample, so an id written by an earlier one cannot be mistaken for this
  // one's.
  SampleShadeContext sc;
  sc.time = t;
  sc.uvw = Point3(u, 0.5f, 0);
  // The colour is dropped; the id is a side effect, left in the context's output.
  tex->EvalColor(sc);
  return sc.out.gbufId;
}

TEST_F(PersistenceTest, CloneTagsTheSameSamplesAsItsSource) {
  Customise();  // map disabled, MaterialID 7, Threshold keyed from 0.3 to 0.9
  tex->SetSubTexmap(1, new RampMask);
  tex->SetSubTexmap(0, new FakeTexmap(0.5f, &deletions));
  OrvantiTex* copy = CloneOf(tex);
  ASSERT_NE(copy, nullptr);
  int tagged = 0;
  // The threshold is 0.3, 0.6 and 0.9 at these frames, so the split moves along the ramp. The
  // sample at u = 0.5 lies above the first and below the other two.
  for (int frame : {0, 5, 10}) {
    TimeValue t = frame * TICKS_PER_FRAME;
    Interval a = FOREVER, b = FOREVER;
    tex->Update(t, a);
    copy->Update(t, b);
    for (int i = 0; i <= 40; ++i) {
      float u = i / 40.0f;
      int id = IdAt(tex, u, t);
      // Counts the samples that carry the MaterialID from Customise; the comparison adds 1 when it
      // holds.
      tagged += id == 7;
      EXPECT_EQ(IdAt(copy, u, t), id) << "u " << u << ", frame " << frame;
    }
  }
  EXPECT_GT(tagged, 0) << "the source tags nothing: the comparison says little";
  copy->DeleteThis();
}

TEST_F(PersistenceTest, CloneKeepsASharedSubTextureShared) {
  auto* shared = new FakeTexmap(0.6f);
  tex->SetSubTexmap(0, shared);
  tex->SetSubTexmap(1, shared);
  auto* copy = CloneOf(tex);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->subMap[0], shared);
  // Both slots ask for the same source within one copy operation and must get the same copy.
  // Cloning slot by slot would give two separate textures.
  EXPECT_EQ(copy->subMap[0], copy->subMap[1]);
  copy->DeleteThis();
}

TEST_F(PersistenceTest, CloneThatCannotHaveAPartIsNullAndLeavesNothing) {
  auto* mapTex = new FakeTexmap(0.5f, &deletions);
  auto* maskTex = new FakeTexmap(0.5f, &deletions);
  tex->SetSubTexmap(0, mapTex);
  tex->SetSubTexmap(1, maskTex);
  // The casts give the list elements one common type, which the braced list needs.
  for (ReferenceTarget* refused :
       {static_cast<ReferenceTarget*>(mapTex), static_cast<ReferenceTarget*>(maskTex),
        static_cast<ReferenceTarget*>(tex->paramBlock)}) {
    deletions = 0;
    {
      // The operation ends with this scope, so whatever it still holds is gone before the counts
      // below are taken.
      RecordingRemap remap;
      remap.refuse = refused;
      EXPECT_EQ(tex->Clone(remap), nullptr);
    }
    EXPECT_EQ(LiveBitmaps(), liveBitmaps) << "the copy's preview was left behind";
    // The parts are asked for in the order map, mask, block, and the first refusal stops the copy.
    // Refusing the map leaves no copies to delete, refusing the mask leaves one, and refusing the
    // block leaves two.
    int copiesMade = refused == mapTex ? 0 : refused == maskTex ? 1 : 2;
    EXPECT_EQ(deletions, copiesMade) << "copies of sub-textures were left behind";
    EXPECT_EQ(tex->subMap[0], mapTex);
    EXPECT_EQ(tex->subMap[1], maskTex);
  }
}

TEST_F(PersistenceTest, CloneWhileMemoryRunsOutIsWholeOrNullAndLeavesNothing) {
  Customise();
  tex->SetSubTexmap(0, new FakeTexmap(0.5f, &deletions));
  tex->SetSubTexmap(1, new FakeTexmap(0.8f, &deletions));
  // Taken once the source is complete, so that every round must come back to exactly this number.
  const int live = LiveAnimatables();

  // Fails each allocation of the reference graph in turn. A failure that the copy can absorb
  // (its constructor's default block, which the copy replaces anyway) still gives a whole copy.
  int failures = 0;
  for (int after = 0; after < 60; ++after) {
    FailReferenceAllocation(after);
    OrvantiTex* copy = CloneOf(tex);
    // Switched off before the checks, so that an unused failure cannot strike during the updates
    // below or in the next round's setup.
    FailReferenceAllocation(-1);
    if (copy) {
      EXPECT_NE(copy->subMap[0], nullptr) << "failure " << after;
      EXPECT_NE(copy->subMap[1], nullptr) << "failure " << after;
      ASSERT_NE(copy->paramBlock, nullptr) << "failure " << after;
      EXPECT_EQ(copy->paramBlock->GetOwner(), copy);
      ExpectSameState(tex, copy);
      copy->DeleteThis();
    } else {
      ++failures;
    }
    EXPECT_EQ(LiveAnimatables(), live) << "failure " << after << " left objects behind";
    EXPECT_EQ(LiveBitmaps(), liveBitmaps) << "failure " << after;
  }
  // Without some null results the loop would have exercised only the absorbed failures and the
  // rounds in which nothing failed.
  EXPECT_GE(failures, 2);
  EXPECT_EQ(LiveAnimatables(), live);
}

}  // namespace
