// Making a texture while memory for the reference graph runs out: the class descriptor gives a
// texture with its parameter block or none, and one it does not give leaves nothing behind.
#include <gtest/gtest.h>

#include "bitmap_manager.h"
#include "fixtures/orvanti_module.h"
#include "reference.h"
#include "sdk_testing.h"
#include "texture/orvanti_tex.h"

namespace {

TEST(CreateFailureTest, TheDescriptorGivesATextureWithItsBlockOrNone) {
  OrvantiModule& module = OrvantiModule::Get();
  ASSERT_NE(module.handle, nullptr);
  const int live = LiveBitmaps();

  // Fails each allocation of the reference graph in turn, until Create needs no more.
  int failures = 0;
  for (int after = 0; after < 50; ++after) {
    FailReferenceAllocation(after);
    OrvantiTex* tex = module.NewTexture();
    FailReferenceAllocation(-1);
    if (tex) {
      ASSERT_NE(tex->paramBlock, nullptr) << "given without its block after " << after;
      EXPECT_EQ(tex->paramBlock->GetOwner(), tex);
      EXPECT_EQ(tex->GetReference(2), tex->paramBlock);
      EXPECT_NE(tex->previewBitmap, nullptr);
      tex->DeleteThis();
      break;
    }
    ++failures;
    EXPECT_EQ(LiveBitmaps(), live) << "failure " << after << " kept its preview";
  }
  EXPECT_GE(failures, 2) << "the record of the texture and the dependents of its block";
  EXPECT_EQ(LiveBitmaps(), live);
}

}  // namespace
