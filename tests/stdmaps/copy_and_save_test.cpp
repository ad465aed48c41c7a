// Copies and the saved header of the module's classes: a copy has its own block with the same
// values and keys, copies of its maps (one copy for a map it holds twice), and the base-class
// header; a copy that cannot be whole is not made.
#include <gtest/gtest.h>

#include <string>

#include "animate_mode.h"
#include "fixtures/chunk_tree_streams.h"
#include "fixtures/recording_remap.h"
#include "fixtures/sample_shade_context.h"
#include "fixtures/stdmaps_module.h"
#include "mtl.h"
#include "param_names.h"

namespace {

// Four fixed decimals, so that colours are compared after rounding and a failed check prints both
// values in readable form.
std::string Text(const AColor& c) {
  char out[96];
  snprintf(out, sizeof out, "(%.4f, %.4f, %.4f, %.4f)", c.r, c.g, c.b, c.a);
  return out;
}

TEST(StdmapsCopyTest, ACopyHasItsOwnBlockWithTheSameValuesAndCopiesOfItsMaps) {
  Mtl* standard = StdmapsModule::Get().New<Mtl>("Standard");
  Texmap* checker = StdmapsModule::Get().New<Texmap>("Checker");
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(checker, nullptr);
  standard->SetName("stone");
  standard->SetGBufID(4);
  ASSERT_TRUE(Set(standard, "diffuseMap", checker));
  ASSERT_TRUE(Set(standard, "bumpMap", checker));  // one map in two slots
  ASSERT_TRUE(Set(standard, "diffuse", AColor(0.1f, 0.2f, 0.3f, 1)));
  ASSERT_TRUE(Set(checker, "color1", AColor(1, 0, 0, 1)));
  SetAnimateMode(TRUE);
  // The key at frame 10 also leaves one for the old value at time 0, which is why the copy is
  // later asked for two keys. Animate mode goes off again at once, or the later Set calls would
  // make keys too.
  ASSERT_TRUE(Set(checker, "tiling", 8.0f, 10 * TICKS_PER_FRAME));
  SetAnimateMode(FALSE);

  RecordingRemap remap;
  auto* copy = static_cast<Mtl*>(standard->Clone(remap));
  ASSERT_NE(copy, nullptr);
  CStr name;
  copy->GetClassName(name);
  EXPECT_STREQ(name.data(), "Standard");
  EXPECT_STREQ(copy->GetName().data(), "stone");
  EXPECT_EQ(copy->GetGBufID(), 4u);
  ASSERT_NE(copy->GetParamBlock(0), nullptr);
  EXPECT_NE(copy->GetParamBlock(0), standard->GetParamBlock(0));
  EXPECT_EQ(copy->GetParamBlock(0)->GetOwner(), copy);
  EXPECT_EQ(Text(copy->GetParamBlock(0)->GetColor(IdOf(copy, "diffuse"))),
            Text(AColor(0.1f, 0.2f, 0.3f, 1)));

  Texmap* mapCopy = copy->GetSubTexmap(0);
  ASSERT_NE(mapCopy, nullptr);
  EXPECT_NE(mapCopy, checker);
  // Slots 0, 1 and 2 are the diffuse, specular and bump maps. Checker sits in 0 and 2, so the copy
  // must hold one new map in both, and slot 1 must stay empty.
  EXPECT_EQ(copy->GetSubTexmap(2), mapCopy) << "shared in the original, shared in the copy";
  EXPECT_EQ(copy->GetSubTexmap(1), nullptr);
  EXPECT_EQ(mapCopy->GetParamBlock(0)->NumKeys(IdOf(mapCopy, "tiling")), 2);

  // The copy shades as the original at every frame, and changes alone.
  SampleShadeContext sc;
  // The sample point tells the two tilings apart. At frame 0, with 4 squares, 0.15 * 4 = 0.6 falls
  // in square 0 and gives color1; at frame 10, with 8, 0.15 * 8 = 1.2 falls in square 1 and gives
  // color2. A copy that lost its keys would differ at one of the frames.
  for (TimeValue t : {0, 5 * TICKS_PER_FRAME, 10 * TICKS_PER_FRAME}) {
    sc.uvw = Point3(0.15f, 0.05f, 0);
    UpdateAt(checker, t);
    UpdateAt(mapCopy, t);
    EXPECT_EQ(Text(mapCopy->EvalColor(sc)), Text(checker->EvalColor(sc))) << "t " << t;
  }
  // An edit of the copy's map must not reach the original's block, which still has to read red.
  ASSERT_TRUE(Set(mapCopy, "color1", AColor(0, 1, 0, 1)));
  EXPECT_EQ(Text(checker->GetParamBlock(0)->GetColor(IdOf(checker, "color1"))),
            Text(AColor(1, 0, 0, 1)));

  // A material takes its maps with it when it is deleted, so neither checker nor mapCopy is
  // deleted here by hand.
  copy->DeleteThis();
  standard->DeleteThis();
}

TEST(StdmapsCopyTest, NoCopyIsMadeWhenAMapCannotBeCopied) {
  Mtl* standard = StdmapsModule::Get().New<Mtl>("Standard");
  Texmap* noise = StdmapsModule::Get().New<Texmap>("Noise");
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(noise, nullptr);
  ASSERT_TRUE(Set(standard, "specularMap", noise));
  RecordingRemap remap;
  // The remap refuses just this map, so cloning fails at the specular slot. Clone must then return
  // null instead of a material with that slot empty.
  remap.refuse = noise;
  EXPECT_EQ(standard->Clone(remap), nullptr);
  EXPECT_EQ(standard->GetSubTexmap(1), noise) << "the original is untouched";
  standard->DeleteThis();
}

TEST(StdmapsSaveTest, TheBaseHeaderIsSavedAndLoadedInItsChunk) {
  Texmap* gradient = StdmapsModule::Get().New<Texmap>("Gradient");
  ASSERT_NE(gradient, nullptr);
  gradient->SetName("sky");
  gradient->SetGBufID(17);
  RecordingSave save;
  ASSERT_EQ(gradient->Save(&save), IO_OK);
  ASSERT_EQ(save.root.children.size(), 1u);
  EXPECT_EQ(save.root.children[0].id, MTL_HDR_CHUNK);

  Texmap* loaded = StdmapsModule::Get().New<Texmap>("Gradient");
  ASSERT_NE(loaded, nullptr);
  // The header must still load when a chunk with an unknown id follows it: the loader has to pass
  // over 0x7777 and return IO_OK.
  ChunkNode saved = save.root;
  saved.children.push_back(ChunkNode::Data(0x7777, "from a later version"));
  ChunkTreeLoad load(saved);
  EXPECT_EQ(loaded->Load(&load), IO_OK);
  EXPECT_STREQ(loaded->GetName().data(), "sky");
  EXPECT_EQ(loaded->GetGBufID(), 17u);

  // Starts again from the tree as saved, without the added chunk, so that the header that fails to
  // open is the one cause of IO_ERROR.
  ChunkNode damaged = save.root;
  damaged.children[0].openFails = true;
  ChunkTreeLoad broken(damaged);
  EXPECT_EQ(loaded->Load(&broken), IO_ERROR);

  loaded->DeleteThis();
  gradient->DeleteThis();
}

}  // namespace
