// The entry routine and GetString, with the module's code and string table
// linked into this program: the test itself plays the system and calls the
// entry routine, so it can look before the first call and between calls.
#include <gtest/gtest.h>

#include <windows.h>

#include "custom_controls.h"
#include "module/module_instance.h"
#include "module/string_table.h"
#include "resource.h"
#include "sdk_testing.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// Runs first: nothing has called the entry routine yet.
TEST(Entry, BeforeTheFirstCallThereIsNoInstanceAndNoText) {
  EXPECT_EQ(moduleInstance, nullptr);
  EXPECT_EQ(GetString(IDS_CLASS_NAME), nullptr);
  EXPECT_EQ(CustomControlsInitCalls(), 0);
}

TEST(Entry, FirstCallStoresTheInstanceAndInitialisesTheControlsOnce) {
  EXPECT_TRUE(DllMain(Self(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(moduleInstance, Self());
  EXPECT_EQ(CustomControlsInitCalls(), 1);

  // Later calls, for any reason and with any instance, store it again and do
  // nothing more.
  const DWORD reasons[] = {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_ATTACH, 77};
  HINSTANCE other = reinterpret_cast<HINSTANCE>(0x12340000);
  for (DWORD reason : reasons) {
    EXPECT_TRUE(DllMain(other, reason, nullptr)) << "reason " << reason;
    EXPECT_EQ(moduleInstance, other) << "reason " << reason;
  }
  EXPECT_EQ(CustomControlsInitCalls(), 1);
  EXPECT_TRUE(DllMain(Self(), DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(moduleInstance, Self());
}

TEST(GetString, LoadsTheTableOrGivesNull) {
  ASSERT_TRUE(DllMain(Self(), DLL_THREAD_ATTACH, nullptr));
  const struct {
    int id;
    const char* text;  // null: no string
  } cases[] = {
      {0, nullptr},
      {IDS_CLASS_NAME, "Orvanti"},
      {IDS_PARAMS, "Parameters"},
      {IDS_LIB_DESCRIPTION, "Orvanti Texmap (Quenlow)"},
      {IDS_TEXTURE_INPUT, "Texture Input"},
      {IDS_MASK_TEXTURE, "Orvanti Texture"},
      {IDS_TEXTURE_ENABLED, "Texture Enabled"},
      {IDS_MATERIAL_ID, "Material ID"},
      {IDS_INTENSITY_THRESHOLD, "Intensity Threshold"},
      {IDS_MASK_ENABLED, "Mask Enabled"},
      {10, nullptr},
      {-1, nullptr},
  };
  for (const auto& c : cases) {
    const char* text = GetString(c.id);
    if (c.text)
      EXPECT_STREQ(text, c.text) << "string " << c.id;
    else
      EXPECT_EQ(text, nullptr) << "string " << c.id;
  }
}

TEST(GetString, EveryCallFillsTheSameBuffer) {
  ASSERT_TRUE(DllMain(Self(), DLL_THREAD_ATTACH, nullptr));
  const char* first = GetString(IDS_CLASS_NAME);
  ASSERT_NE(first, nullptr);
  const char* second = GetString(IDS_MATERIAL_ID);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Material ID");
  EXPECT_EQ(GetString(10), nullptr);
}

}  // namespace
