// The texture object through the real module: its initial state, references
// and slots, the cache of parameter values with its validity, change messages,
// sub-texture assignment and reset.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "animate_mode.h"
#include "bitmap_manager.h"
#include "fixtures/fake_texmap.h"
#include "fixtures/fresh_texture.h"
#include "fixtures/orvanti_module.h"
#include "sdk_testing.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

namespace {

// Records the rollup refreshes that the texture asks its class descriptor for.
class UIRecorder : public UIInvalidationListener {
 public:
  // Registered for exactly the life of the recorder, so the destructor has to run before the
  // descriptor goes away. The tests keep it as a local variable for that.
  explicit UIRecorder(ClassDesc2* cd) : cd_(cd) { cd_->AddUIListener(this); }
  ~UIRecorder() { cd_->RemoveUIListener(this); }
  void InvalidateUI(ParamBlockDesc2*, ParamID id, int tabIndex) override {
    // Keeps the parameter's id and tab index in order of arrival; the block descriptor is not
    // recorded.
    calls.emplace_back(id, tabIndex);
  }
  std::vector<std::pair<int, int>> calls;

 private:
  ClassDesc2* cd_;
};

// What every texture holds straight after it was made or reset.
void ExpectFreshTexture(OrvantiTex* tex) {
  EXPECT_EQ(tex->subMap[0], nullptr);
  EXPECT_EQ(tex->subMap[1], nullptr);
  EXPECT_TRUE(tex->subMapOn[0]);
  EXPECT_TRUE(tex->subMapOn[1]);
  EXPECT_TRUE(tex->validInterval.Empty());

  // The lines below dereference the block. A failed assertion leaves this helper, not the test
  // that called it.
  ASSERT_NE(tex->paramBlock, nullptr);
  IParamBlock2* pb = tex->paramBlock;
  EXPECT_EQ(pb->ID(), 0);
  EXPECT_EQ(pb->GetOwner(), tex);
  EXPECT_EQ(pb->GetTexmap(map), nullptr);
  EXPECT_EQ(pb->GetTexmap(mask), nullptr);
  EXPECT_EQ(pb->GetInt(mapEnabled), 1);
  EXPECT_EQ(pb->GetInt(maskEnabled), 1);
  EXPECT_EQ(pb->GetInt(MaterialID), 5);
  EXPECT_FLOAT_EQ(pb->GetFloat(Threshold), 0.75f);
  // No keys means that the threshold is one constant, so a reset must also have dropped earlier
  // animation.
  EXPECT_EQ(pb->NumKeys(Threshold), 0);

  ASSERT_NE(tex->previewBitmap, nullptr);
  EXPECT_EQ(tex->previewWidth, 108);
  EXPECT_EQ(tex->previewHeight, 93);
  EXPECT_EQ(tex->previewBitmap->Width(), 108);
  EXPECT_EQ(tex->previewBitmap->Height(), 93);
  EXPECT_EQ(tex->previewBitmap->Type(), BMM_GRAY_16);
  // The stored bitmap description has to agree with the bitmap that was really made, in size as
  // well as in type.
  EXPECT_EQ(tex->previewInfo.Width(), 108);
  EXPECT_EQ(tex->previewInfo.Height(), 93);
  EXPECT_EQ(tex->previewInfo.Type(), BMM_GRAY_16);
}

class TextureTest : public FreshTexture {
 protected:
  // Keys Threshold from 0.25 at frame 0 to 0.5 at frame 10.
  void AnimateThreshold() {
    // The writes become keys only while animate mode is on. It is switched off again so that later
    // writes in a test do not add keys of their own.
    SetAnimateMode(TRUE);
    ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 0, 0.25f));
    ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 10 * TICKS_PER_FRAME, 0.5f));
    SetAnimateMode(FALSE);
  }
};

TEST_F(TextureTest, StartsResetWithDefaultBlockAndPreviewBitmap) {
  ExpectFreshTexture(tex);
  // Stricter than the check for emptiness in the helper: the interval must equal NEVER itself.
  EXPECT_EQ(tex->validInterval, NEVER);
}

TEST_F(TextureTest, CreatedForLoadingStartsInTheSameState) {
  OrvantiTex* loaded = OrvantiModule::Get().NewTexture(TRUE);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, tex);
  // The two textures must not share a block or a preview, or a change to one would show in the
  // other.
  EXPECT_NE(loaded->paramBlock, tex->paramBlock);
  EXPECT_NE(loaded->previewBitmap, tex->previewBitmap);
  ExpectFreshTexture(loaded);
  loaded->DeleteThis();
}

TEST_F(TextureTest, ReferencesSubAnimsAndSlotsShareOneNumbering) {
  auto* mapTex = new FakeTexmap();
  auto* maskTex = new FakeTexmap();
  tex->SetSubTexmap(0, mapTex);
  tex->SetSubTexmap(1, maskTex);

  EXPECT_EQ(tex->NumRefs(), 3);
  EXPECT_EQ(tex->NumSubs(), 3);
  EXPECT_EQ(tex->NumSubTexmaps(), 2);
  EXPECT_EQ(tex->NumParamBlocks(), 1);

  // Index 3 lies past the three references and is still answered with the block, just as index 2
  // is.
  const ReferenceTarget* expected[] = {mapTex, maskTex, tex->paramBlock, tex->paramBlock};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tex->GetReference(i), expected[i]) << "reference " << i;
    EXPECT_EQ(tex->SubAnim(i), expected[i]) << "sub-anim " << i;
  }
  EXPECT_EQ(tex->GetSubTexmap(0), mapTex);
  EXPECT_EQ(tex->GetSubTexmap(1), maskTex);
  // The block's texture parameters are the texture's references 0 and 1.
  EXPECT_EQ(tex->paramBlock->GetTexmap(map), mapTex);
  EXPECT_EQ(tex->paramBlock->GetTexmap(mask), maskTex);
  // The block holds no references itself. Its two texture parameters are read through its owner,
  // so the sub-textures are referred to once, by the texture.
  EXPECT_EQ(tex->paramBlock->NumRefs(), 0);

  EXPECT_STREQ(tex->GetSubTexmapSlotName(0), "Texture Input");
  EXPECT_STREQ(tex->GetSubTexmapSlotName(1), "Orvanti Texture");
  EXPECT_STREQ(tex->GetSubTexmapSlotName(2), "");
  // A filled slot is named by the slot name, a colon and the sub-texture's own name; an empty one,
  // as at the end of this test, by the slot name alone.
  EXPECT_STREQ(tex->SubAnimName(0), "Texture Input: fake");
  EXPECT_STREQ(tex->SubAnimName(1), "Orvanti Texture: fake");
  EXPECT_STREQ(tex->SubAnimName(2), "");

  tex->SetSubTexmap(1, nullptr);
  EXPECT_STREQ(tex->SubAnimName(1), "Orvanti Texture");
}

TEST_F(TextureTest, ParamBlockLookups) {
  // The index plays no part here, so even -1 and 99 give the block. The lookup by id below does
  // distinguish.
  for (int i : {0, 1, 2, -1, 99}) EXPECT_EQ(tex->GetParamBlock(i), tex->paramBlock) << i;
  EXPECT_EQ(tex->GetParamBlockByID(0), tex->paramBlock);
  EXPECT_EQ(tex->GetParamBlockByID(1), nullptr);
}

TEST_F(TextureTest, UpdateWithoutAnimationHoldsForever) {
  // This interval does not contain the time 0 that is updated. It must come back unchanged and
  // must not leak into the cached interval, which is FOREVER.
  Interval valid(100, 200);
  tex->Update(0, valid);
  EXPECT_EQ(tex->validInterval, FOREVER);
  EXPECT_EQ(valid, Interval(100, 200));
}

TEST_F(TextureTest, UpdateCopiesTheParameterValues) {
  IParamBlock2* pb = tex->paramBlock;
  // The four values differ from the defaults 1, 1, 5 and 0.75, so a cached default cannot pass for
  // a value that was read.
  ASSERT_TRUE(pb->SetValue(mapEnabled, 0, FALSE));
  ASSERT_TRUE(pb->SetValue(maskEnabled, 0, FALSE));
  ASSERT_TRUE(pb->SetValue(MaterialID, 0, 42));
  ASSERT_TRUE(pb->SetValue(Threshold, 0, 0.3f));
  Interval valid = FOREVER;
  tex->Update(0, valid);
  EXPECT_FALSE(tex->subMapOn[0]);
  EXPECT_FALSE(tex->subMapOn[1]);
  EXPECT_EQ(tex->materialId, 42);
  EXPECT_FLOAT_EQ(tex->threshold, 0.3f);
}

TEST_F(TextureTest, AnimatedThresholdNarrowsTheValidity) {
  AnimateThreshold();
  const TimeValue midway = 5 * TICKS_PER_FRAME;
  Interval valid = FOREVER;
  tex->Update(midway, valid);
  // Between two keys the value changes at every instant, so it holds for that single time only.
  // Halfway from 0.25 to 0.5 it is 0.375.
  EXPECT_EQ(tex->validInterval, Interval(midway, midway));
  EXPECT_EQ(valid, Interval(midway, midway));
  EXPECT_FLOAT_EQ(tex->threshold, 0.375f);

  // After the last key the value holds still.
  const TimeValue late = 20 * TICKS_PER_FRAME;
  // Set back to FOREVER because the first update has narrowed it to one instant.
  valid = FOREVER;
  tex->Update(late, valid);
  EXPECT_EQ(tex->validInterval, Interval(10 * TICKS_PER_FRAME, TIME_PosInfinity));
  EXPECT_FLOAT_EQ(tex->threshold, 0.5f);
}

TEST_F(TextureTest, SubTextureValidityNarrowsTheCache) {
  auto* maskTex = new FakeTexmap();
  // The parameters are constant here, so the limits 0 and 480 can come only from the mask.
  maskTex->validity = Interval(0, 480);
  tex->SetSubTexmap(1, maskTex);
  Interval valid = FOREVER;
  tex->Update(160, valid);
  EXPECT_EQ(tex->validInterval, Interval(0, 480));
  EXPECT_EQ(valid, Interval(0, 480));
}

TEST_F(TextureTest, UpdateInsideTheIntervalReadsNothing) {
  auto* mapTex = new FakeTexmap();
  mapTex->validity = Interval(0, 2000);
  tex->SetSubTexmap(0, mapTex);
  Interval valid = FOREVER;
  tex->Update(0, valid);
  ASSERT_EQ(mapTex->updates, 1);
  ASSERT_EQ(tex->validInterval, Interval(0, 2000));

  // Values that only a fresh read of the block would overwrite.
  tex->materialId = -1;
  tex->threshold = -1.0f;
  // The caller's 50 to 5000 cut with the cached 0 to 2000 leaves 50 to 2000.
  Interval caller(50, 5000);
  tex->Update(1000, caller);
  EXPECT_EQ(mapTex->updates, 1);
  EXPECT_EQ(tex->materialId, -1);
  EXPECT_FLOAT_EQ(tex->threshold, -1.0f);
  EXPECT_EQ(caller, Interval(50, 2000)) << "still intersected with the cached interval";

  AnimateThreshold();  // empties the cache
  tex->Update(5 * TICKS_PER_FRAME, valid);
  ASSERT_EQ(mapTex->updates, 2);
  Interval outside = FOREVER;
  // The same time again: the cached interval is a single instant, and that instant still counts as
  // inside.
  tex->Update(5 * TICKS_PER_FRAME, outside);
  EXPECT_EQ(mapTex->updates, 2);
  EXPECT_EQ(outside, Interval(5 * TICKS_PER_FRAME, 5 * TICKS_PER_FRAME));
  tex->Update(6 * TICKS_PER_FRAME, outside);
  EXPECT_EQ(mapTex->updates, 3) << "a time outside the interval reads again";
}

TEST_F(TextureTest, DisabledSlotsAreStillUpdated) {
  auto* mapTex = new FakeTexmap();
  auto* maskTex = new FakeTexmap();
  tex->SetSubTexmap(0, mapTex);
  tex->SetSubTexmap(1, maskTex);
  // Switching a slot off affects its use, not its updating: both sub-textures must still be
  // updated, and with the caller's time.
  ASSERT_TRUE(tex->paramBlock->SetValue(mapEnabled, 0, FALSE));
  ASSERT_TRUE(tex->paramBlock->SetValue(maskEnabled, 0, FALSE));
  Interval valid = FOREVER;
  tex->Update(320, valid);
  EXPECT_EQ(mapTex->updates, 1);
  EXPECT_EQ(maskTex->updates, 1);
  EXPECT_EQ(mapTex->lastUpdateTime, 320);
  EXPECT_EQ(maskTex->lastUpdateTime, 320);
}

TEST_F(TextureTest, ValidityUpdatesFirstAndReturnsTheCachedInterval) {
  ASSERT_TRUE(tex->paramBlock->SetValue(MaterialID, 0, 9));
  // The cache must be empty here, otherwise Validity could answer without updating and the check
  // of the MaterialID would prove nothing.
  ASSERT_TRUE(tex->validInterval.Empty());
  EXPECT_EQ(tex->Validity(0), FOREVER);
  EXPECT_EQ(tex->materialId, 9);

  AnimateThreshold();
  // Frame 1 lies between the keys at 0 and 10, so the answer is that instant.
  EXPECT_EQ(tex->Validity(TICKS_PER_FRAME), Interval(TICKS_PER_FRAME, TICKS_PER_FRAME));
}

TEST_F(TextureTest, ChangeMessages) {
  auto* mapTex = new FakeTexmap();
  auto* maskTex = new FakeTexmap();
  tex->SetSubTexmap(0, mapTex);
  tex->SetSubTexmap(1, maskTex);
  UIRecorder ui(OrvantiModule::Get().Desc());

  struct Case {
    const char* what;
    // Run later, inside the loop, after the cache has been filled for the case.
    std::function<void()> send;
    bool empties;
    // Expected pairs of parameter id and tab index; the expected refreshes carry -1 as the index.
    std::vector<std::pair<int, int>> refreshes;
  };
  // A change in a sub-texture empties the cache but asks for no refresh, while a change in the
  // block does both and names the parameter, 5 for Threshold and 4 for MaterialID. The value 256
  // is refused by the block, so no change is reported.
  const std::vector<Case> cases = {
      {"map changed", [&] { mapTex->Change(); }, true, {}},
      {"mask changed", [&] { maskTex->Change(); }, true, {}},
      {"Threshold set", [&] { tex->paramBlock->SetValue(Threshold, 0, 0.5f); }, true, {{5, -1}}},
      {"MaterialID set", [&] { tex->paramBlock->SetValue(MaterialID, 0, 3); }, true, {{4, -1}}},
      {"other message from the map", [&] { mapTex->Change(0x1234); }, false, {}},
      {"MaterialID refused", [&] { tex->paramBlock->SetValue(MaterialID, 0, 256); }, false, {}},
  };
  for (const Case& c : cases) {
    Interval valid = FOREVER;
    tex->Update(0, valid);
    // The cache must be full before the message is sent, or an empty interval afterwards would say
    // nothing about the message.
    ASSERT_EQ(tex->validInterval, FOREVER) << c.what;
    ui.calls.clear();
    c.send();
    EXPECT_EQ(tex->validInterval.Empty(), c.empties) << c.what;
    EXPECT_EQ(ui.calls, c.refreshes) << c.what;
  }
}

TEST_F(TextureTest, EveryMessageIsAnsweredWithSuccess) {
  auto* mapTex = new FakeTexmap();
  tex->SetSubTexmap(0, mapTex);
  UIRecorder ui(OrvantiModule::Get().Desc());
  // The messages below are sent by hand and name no parameter. This write gives the block a last
  // changed one, which the refresh can refer to.
  ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 0, 0.5f));  // the block's last change
  for (ReferenceTarget* from : {static_cast<ReferenceTarget*>(mapTex),
                                static_cast<ReferenceTarget*>(tex->paramBlock)}) {
    for (RefMessage message : {REFMSG_CHANGE, REFMSG_TARGET_DELETED, RefMessage(0x1234)}) {
      Interval valid = FOREVER;
      tex->Update(0, valid);
      ui.calls.clear();
      PartID part = PART_ALL;
      // Called directly, so the deletion message arrives although nothing is deleted, and both
      // senders stay usable for the next round.
      EXPECT_EQ(tex->NotifyRefChanged(FOREVER, from, part, message), REF_SUCCEED);
      bool change = message == REFMSG_CHANGE;
      EXPECT_EQ(tex->validInterval.Empty(), change) << "message " << message;
      // A refresh is due for a change that comes from the block, and in no other of the six
      // combinations.
      EXPECT_EQ(ui.calls.size(), change && from == tex->paramBlock ? 1u : 0u)
          << "message " << message;
    }
  }
}

TEST_F(TextureTest, SetSubTexmapReplacesRefreshesAndEmptiesTheCache) {
  UIRecorder ui(OrvantiModule::Get().Desc());
  int deletions = 0;
  auto* first = new FakeTexmap(1.0f, &deletions);
  auto* second = new FakeTexmap(1.0f, &deletions);

  for (int slot : {0, 1}) {
    Interval valid = FOREVER;
    tex->Update(0, valid);
    ui.calls.clear();
    tex->SetSubTexmap(slot, slot == 0 ? first : second);
    EXPECT_EQ(tex->subMap[slot], slot == 0 ? first : second);
    EXPECT_TRUE(tex->validInterval.Empty()) << "slot " << slot;
    // The parameter ids of the two textures equal their slot numbers, so slot 1 must refresh
    // parameter 1.
    EXPECT_EQ(ui.calls, (std::vector<std::pair<int, int>>{{slot, -1}})) << "slot " << slot;
  }

  Interval valid = FOREVER;
  tex->Update(0, valid);
  ui.calls.clear();
  tex->SetSubTexmap(0, nullptr);
  EXPECT_EQ(tex->subMap[0], nullptr);
  EXPECT_EQ(deletions, 1) << "the map, referred to by nothing else, is deleted";
  EXPECT_TRUE(tex->validInterval.Empty());
  EXPECT_EQ(ui.calls, (std::vector<std::pair<int, int>>{{0, -1}}));

  // An index that is no slot must not touch the parameter block.
  IParamBlock2* block = tex->paramBlock;
  // Index 2 is the block's number among the references. Passing it on as a slot would replace the
  // block with a texture.
  tex->SetSubTexmap(2, second);
  EXPECT_EQ(tex->paramBlock, block);
  EXPECT_EQ(tex->GetSubTexmap(2), nullptr);
}

TEST_F(TextureTest, ResetEmptiesSlotsAndRenewsBlockAndPreview) {
  int deletions = 0;
  tex->SetSubTexmap(0, new FakeTexmap(1.0f, &deletions));
  tex->SetSubTexmap(1, new FakeTexmap(1.0f, &deletions));
  ASSERT_TRUE(tex->paramBlock->SetValue(MaterialID, 0, 7));
  ASSERT_TRUE(tex->paramBlock->SetValue(mapEnabled, 0, FALSE));
  ASSERT_TRUE(tex->paramBlock->SetValue(maskEnabled, 0, FALSE));
  // The keys and the changed values before them give the reset something to undo in each
  // parameter.
  AnimateThreshold();
  Interval valid = FOREVER;
  tex->Update(0, valid);
  // Confirms that the cached flags are really off, so that finding them on after the reset means
  // they were restored.
  ASSERT_FALSE(tex->subMapOn[0]);
  ASSERT_FALSE(tex->subMapOn[1]);
  BMM_Color_64 white[108];
  // Painted white so that the old bitmap can be told from a new one: after the reset the first
  // pixel must read 0.
  for (auto& c : white) c = {65535, 65535, 65535, 65535};
  ASSERT_TRUE(tex->previewBitmap->PutPixels(0, 0, 108, white));
  int liveBitmaps = LiveBitmaps();

  tex->Reset();

  EXPECT_EQ(deletions, 2);
  ExpectFreshTexture(tex);
  // One preview is released and one is made, so the count stays the same.
  EXPECT_EQ(LiveBitmaps(), liveBitmaps) << "the old preview was released";
  BMM_Color_64 first;
  ASSERT_TRUE(tex->previewBitmap->GetPixels(0, 0, 1, &first));
  EXPECT_EQ(first.r, 0) << "a new, empty bitmap";
}

TEST_F(TextureTest, DeletingTheTextureReleasesWhatItHolds) {
  int deletions = 0;
  tex->SetSubTexmap(0, new FakeTexmap(1.0f, &deletions));
  tex->SetSubTexmap(1, new FakeTexmap(1.0f, &deletions));
  int liveBitmaps = LiveBitmaps();
  tex->DeleteThis();
  tex = nullptr;
  EXPECT_EQ(deletions, 2);
  // The texture's preview is the single bitmap that goes with it.
  EXPECT_EQ(LiveBitmaps(), liveBitmaps - 1);
}

TEST(TextureWithoutPreview, WorksWhenTheBitmapCannotBeMade) {
  // Set before the texture is made, because the preview is created along with it. The test does
  // without the fixture, whose own texture would already exist by then.
  FailNextCreates(1);
  OrvantiTex* tex = OrvantiModule::Get().NewTexture();
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->previewBitmap, nullptr);
  ASSERT_NE(tex->paramBlock, nullptr);
  tex->SetSubTexmap(1, new FakeTexmap());
  Interval valid = FOREVER;
  tex->Update(0, valid);
  EXPECT_EQ(tex->validInterval, FOREVER);
  tex->Reset();
  // Only one creation was set to fail, so the one made during the reset succeeds.
  EXPECT_NE(tex->previewBitmap, nullptr) << "the next reset makes one again";
  tex->DeleteThis();
}

// Each enable flag turned off alone, so that a flag read into the other's slot shows: the
// user who turns off the map would otherwise lose the mask.
TEST_F(TextureTest, UpdateReadsEachEnableFlagIntoItsOwnSlot) {
  const struct {
    const char* what;
    BOOL mapOn, maskOn;
  } cases[] = {
      {"map off alone", FALSE, TRUE},
      {"mask off alone", TRUE, FALSE},
      {"both on again", TRUE, TRUE},
  };
  for (const auto& c : cases) {
    // Both flags are written in every case, since the block keeps its values from one case to the
    // next.
    ASSERT_TRUE(tex->paramBlock->SetValue(mapEnabled, 0, c.mapOn)) << c.what;
    ASSERT_TRUE(tex->paramBlock->SetValue(maskEnabled, 0, c.maskOn)) << c.what;
    Interval valid = FOREVER;
    tex->Update(0, valid);
    EXPECT_EQ(tex->subMapOn[0], c.mapOn) << c.what << ": the map's slot";
    EXPECT_EQ(tex->subMapOn[1], c.maskOn) << c.what << ": the mask's slot";
  }
}

}  // namespace
