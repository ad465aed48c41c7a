// The real texture in the reference graph as scenes and rollups use it: slots it does not
// have, and a parameter block that something else keeps alive after the texture is gone.
#include <gtest/gtest.h>

#include "fixtures/fake_texmap.h"
#include "fixtures/holder.h"
#include "fixtures/orvanti_module.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

namespace {

// The texture maps every index past its slots onto its block, so a slot it does not have must
// never reach SetReference.
TEST(TextureGraphTest, ASlotPastTheTexturesOwnIsRefused) {
  OrvantiTex* tex = OrvantiModule::Get().NewTexture();
  ASSERT_NE(tex, nullptr);
  IParamBlock2* block = tex->paramBlock;
  int deletions = 0;
  auto* stray = new FakeTexmap(1.0f, &deletions);
  for (int which : {3, 7, -1}) {
    EXPECT_EQ(tex->ReplaceReference(which, stray), REF_FAIL) << "slot " << which;
    EXPECT_EQ(tex->DeleteReference(which), REF_FAIL) << "slot " << which;
    EXPECT_EQ(tex->paramBlock, block) << "slot " << which;
    EXPECT_EQ(stray->NumDependents(), 0) << "slot " << which;
  }
  EXPECT_EQ(block->GetOwner(), tex);
  tex->DeleteThis();
  EXPECT_EQ(deletions, 0) << "the refused texmap was never the texture's";
  stray->DeleteThis();
}

TEST(TextureGraphTest, ABlockKeptAfterItsTextureNeverCallsIt) {
  OrvantiTex* tex = OrvantiModule::Get().NewTexture();
  ASSERT_NE(tex, nullptr);
  IParamBlock2* block = tex->paramBlock;
  int deletions = 0;
  tex->SetSubTexmap(1, new FakeTexmap(0.5f, &deletions));
  ASSERT_NE(block->GetTexmap(mask), nullptr);
  Holder rollup;
  ASSERT_EQ(rollup.ReplaceReference(0, block), REF_SUCCEED);

  tex->DeleteThis();
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(block->GetOwner(), nullptr);
  EXPECT_EQ(block->GetTexmap(mask), nullptr);
  EXPECT_FALSE(block->SetValue(map, 0, static_cast<Texmap*>(nullptr)));
  EXPECT_TRUE(block->SetValue(MaterialID, 0, 9)) << "its own values still take changes";
  EXPECT_EQ(block->GetInt(MaterialID), 9);
}

}  // namespace
