// The module as the host first meets it: its exports, their ordinals, and the
// class descriptor behind LibClassDesc.
#include <gtest/gtest.h>

#include <cstring>

#include "custom_controls.h"
#include "fixtures/orvanti_module.h"
#include "sdk_testing.h"
#include "texture/orvanti_tex.h"

namespace {

OrvantiModule& Module() { return OrvantiModule::Get(); }

// The thread's work does not matter: its start and end are what make the system call the entry
// routine.
DWORD WINAPI DoNothing(LPVOID) { return 0; }

TEST(Exports, ModuleLoadsFromThePluginFolder) {
  ASSERT_NE(Module().handle, nullptr) << "LoadLibrary(" << OrvantiModule::PluginPath()
                                      << ") failed with error " << GetLastError();
}

TEST(Exports, EachExportHasItsOrdinal) {
  const char* names[] = {"LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion",
                         "CanAutoDefer"};
  // Ordinals count from 1 and the array from 0, so LibDescription is ordinal 1 and CanAutoDefer is
  // 5. The order of the names is therefore part of the check.
  for (int ordinal = 1; ordinal <= 5; ++ordinal) {
    FARPROC byName = GetProcAddress(Module().handle, names[ordinal - 1]);
    // MAKEINTRESOURCEA passes the number in place of a name pointer, which makes GetProcAddress
    // look up by ordinal.
    FARPROC byOrdinal = GetProcAddress(Module().handle, MAKEINTRESOURCEA(ordinal));
    ASSERT_NE(byName, nullptr) << names[ordinal - 1] << " is not exported";
    EXPECT_EQ(byName, byOrdinal) << names[ordinal - 1] << " is not ordinal " << ordinal;
  }
  EXPECT_EQ(GetProcAddress(Module().handle, MAKEINTRESOURCEA(6)), nullptr);
}

TEST(Exports, VersionClassCountAndDeferral) {
  EXPECT_EQ(Module().libVersion(), 0x0BB80700ul);
  EXPECT_EQ(Module().libNumberClasses(), 1);
  EXPECT_EQ(Module().canAutoDefer(), 1);
}

TEST(Exports, LibClassDescGivesTheOneDescriptorOnlyForZero) {
  ClassDesc* first = Module().libClassDesc(0);
  ASSERT_NE(first, nullptr);
  // The same pointer must come back, so a host may compare descriptors by address.
  EXPECT_EQ(Module().libClassDesc(0), first);
  // The negative values catch a bounds check that looks only at the upper end.
  for (int i : {1, -1, 2, 1000, INT_MIN})
    EXPECT_EQ(Module().libClassDesc(i), nullptr) << "LibClassDesc(" << i << ")";
}

TEST(Exports, LibDescriptionIsTheModulesText) {
  ASSERT_NE(Module().libDescription(), nullptr);
  EXPECT_STREQ(Module().libDescription(), "Orvanti Texmap (Quenlow)");
}

TEST(ClassDescriptor, NamesIdentityAndCategory) {
  ClassDesc* cd = Module().libClassDesc(0);
  EXPECT_EQ(cd->IsPublic(), 1);
  EXPECT_STREQ(cd->ClassName(), "Orvanti");
  EXPECT_EQ(cd->SuperClassID(), 0xC10u);
  EXPECT_EQ(cd->ClassID(), Class_ID(0x28bf542c, 0x27ea524f));
  EXPECT_STREQ(cd->Category(), TEXMAP_CAT_COMP);
  EXPECT_STREQ(cd->InternalName(), "orvtTex");
  // The instance has to be the module's own and not the test program's, since the two differ here.
  EXPECT_EQ(cd->HInstance(), Module().handle);
}

// ClassName and LibDescription hand out the one string buffer of the module:
// the text that one returned is overwritten by the next.
TEST(ClassDescriptor, TextsShareOneBuffer) {
  ClassDesc* cd = Module().libClassDesc(0);
  const char* name = cd->ClassName();
  const char* description = Module().libDescription();
  EXPECT_EQ(name, description);
  EXPECT_STREQ(name, "Orvanti Texmap (Quenlow)");
  // Called only for its write to the buffer, to show the overwriting works in the other direction
  // too. A caller that needs a text for longer must copy it before the next call.
  cd->ClassName();
  EXPECT_STREQ(description, "Orvanti");
}

TEST(ClassDescriptor, CreateMakesDistinctTexturesOfItsClass) {
  ClassDesc* cd = Module().libClassDesc(0);
  for (BOOL loading : {FALSE, TRUE}) {
    // Both textures are alive together; had the first been deleted before the second was made, the
    // allocator could reuse its address and the comparison below would mean nothing.
    auto* a = static_cast<Texmap*>(cd->Create(loading));
    auto* b = static_cast<Texmap*>(cd->Create(loading));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->ClassID(), cd->ClassID());
    EXPECT_EQ(a->SuperClassID(), cd->SuperClassID());
    CStr name;
    a->GetClassName(name);
    EXPECT_STREQ(name, "Orvanti");
    a->DeleteThis();
    b->DeleteThis();
  }
}

// The system calls the entry routine again for every thread that starts; the
// controls must not be set up a second time.
TEST(EntryRoutine, LaterCallsDoNotInitialiseTheControlsAgain) {
  ASSERT_NE(Module().handle, nullptr);
  // Loading the module has already run the set-up, so the count starts at 1 or more; the test
  // compares with this value and not with a fixed number.
  int before = CustomControlsInitCalls();
  EXPECT_GE(before, 1);
  HANDLE thread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Waiting for the thread to end puts both its start and its end before the second reading of the
  // count.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(CustomControlsInitCalls(), before);
  EXPECT_STREQ(Module().libClassDesc(0)->ClassName(), "Orvanti");
}

TEST(EntryRoutine, RegistersTheCustomControlClasses) {
  ASSERT_NE(Module().handle, nullptr);
  for (const char* cls : {CUSTBUTTON_CLASS, CUSTEDIT_CLASS, SPINNER_CLASS}) {
    WNDCLASSEXA wc = {};
    // GetClassInfoExA needs the structure's size filled in beforehand. The lookup uses the
    // module's handle because window classes are registered for an instance.
    wc.cbSize = sizeof wc;
    EXPECT_TRUE(GetClassInfoExA(Module().handle, cls, &wc)) << cls << " is not registered";
  }
}

}  // namespace
