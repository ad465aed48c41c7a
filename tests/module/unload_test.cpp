// Unloading the module, as the host does when it closes: FreeLibrary runs the module's static
// destructors, its parameter block description's before its class descriptor's, while the SDK's
// libraries stay loaded. What the module set up in them must outlive it or leave with it, and a
// second load starts afresh.
#include <gtest/gtest.h>

#include <windows.h>

#include "bitmap_manager.h"
#include "class_desc2.h"
#include "custom_controls.h"
#include "fixtures/orvanti_module.h"
#include "plugin_api.h"
#include "sdk_testing.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

namespace {

TEST(Unload, TheModuleUnloadsAndLoadsAgainAfresh) {
  const int liveBitmaps = LiveBitmaps();
  for (int load = 1; load <= 2; ++load) {
    HMODULE module = LoadLibraryA(OrvantiModule::PluginPath().c_str());
    ASSERT_NE(module, nullptr) << "load " << load << ": error " << GetLastError();
    auto libClassDesc = reinterpret_cast<LibClassDescFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "LibClassDesc")));
    ASSERT_NE(libClassDesc, nullptr);
    auto* desc = static_cast<ClassDesc2*>(libClassDesc(0));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->NumParamBlockDescs(), 1) << "load " << load;
    EXPECT_GE(CustomControlsInitCalls(), load) << "the entry routine ran on load " << load;

    auto* tex = static_cast<OrvantiTex*>(desc->Create(FALSE));
    ASSERT_NE(tex, nullptr);
    ASSERT_TRUE(tex->paramBlock->SetValue(MaterialID, 0, 40 + load));
    Interval valid = FOREVER;
    tex->Update(0, valid);
    EXPECT_EQ(tex->materialId, 40 + load) << "load " << load;
    tex->DeleteThis();

    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("orvanti.dlt"), nullptr) << "load " << load << " still mapped";
    EXPECT_EQ(LiveBitmaps(), liveBitmaps) << "load " << load;
    // The controls' window classes belong to core.dll, so windows of them outlive the module.
    for (const char* cls : {CUSTBUTTON_CLASS, CUSTEDIT_CLASS, SPINNER_CLASS}) {
      HWND window = CreateWindowExA(0, cls, "", WS_POPUP, 0, 0, 40, 12, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
      EXPECT_NE(window, nullptr) << cls << " after unload " << load;
      if (window) DestroyWindow(window);
    }
  }
}

}  // namespace
