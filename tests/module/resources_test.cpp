// The module's resources as the host reads them: the string table and the
// rollup's dialog template, compared field by field with what they must hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/orvanti_module.h"
#include "resource.h"

namespace {

HMODULE Module() { return OrvantiModule::Get().handle; }

// The sublanguage sits above the ten bits of the primary language: 2 * 1024 + 9 gives 2057, and 1
// * 1024 + 9 gives 1033.
constexpr WORD kEnglishUK = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);  // 2057
constexpr WORD kEnglishUS = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR param) {
  // `param` carries the address of the caller's vector through the enumeration; returning TRUE
  // asks for the next entry.
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(lang);
  return TRUE;
}

BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  // A resource with a numeric id passes that number in place of a string pointer, so the pointer's
  // value is the id. It must not be read as text.
  reinterpret_cast<std::vector<ULONG_PTR>*>(param)->push_back(reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}

std::vector<WORD> Languages(LPCSTR type, LPCSTR name) {
  std::vector<WORD> out;
  // If nothing matches, the callback is not run and the empty vector itself is the answer, so the
  // return value is not needed.
  EnumResourceLanguagesA(Module(), type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&out));
  return out;
}

std::vector<ULONG_PTR> Names(LPCSTR type) {
  std::vector<ULONG_PTR> out;
  EnumResourceNamesA(Module(), type, AddName, reinterpret_cast<LONG_PTR>(&out));
  return out;
}

const WORD* LoadResourceWords(LPCSTR type, LPCSTR name, WORD lang, DWORD* size) {
  HRSRC found = FindResourceExA(Module(), type, name, lang);
  // `size` stays untouched in this case, so callers check the pointer first.
  if (!found) return nullptr;
  *size = SizeofResource(Module(), found);
  // The pointer leads into the loaded module. It is not freed, and it holds as long as the module
  // stays loaded.
  return static_cast<const WORD*>(LockResource(LoadResource(Module(), found)));
}

std::string Narrow(const WCHAR* text, int length) {
  std::string out;
  // Keeps the low byte of each character, which is enough for the plain ASCII that the expected
  // texts consist of.
  for (int i = 0; i < length; ++i) out += static_cast<char>(text[i]);
  return out;
}

TEST(StringTable, HoldsIdsOneToNineInEnglishUK) {
  // With a null handle the resource functions would search the test program itself, so the test
  // stops here.
  ASSERT_NE(Module(), nullptr);
  // Strings 0 to 15 make block 1; ids 1 to 9 all fall into it.
  EXPECT_EQ(Names(RT_STRING), std::vector<ULONG_PTR>{1});
  EXPECT_EQ(Languages(RT_STRING, MAKEINTRESOURCEA(1)), std::vector<WORD>{kEnglishUK});

  DWORD size = 0;
  const WORD* p = LoadResourceWords(RT_STRING, MAKEINTRESOURCEA(1), kEnglishUK, &size);
  ASSERT_NE(p, nullptr);
  // The index is the string's id. Slot 0 and slots 10 to 15 must be present but empty.
  const char* expected[16] = {"",
                              "Orvanti",
                              "Parameters",
                              "Orvanti Texmap (Quenlow)",
                              "Texture Input",
                              "Orvanti Texture",
                              "Texture Enabled",
                              "Material ID",
                              "Intensity Threshold",
                              "Mask Enabled",
                              "", "", "", "", "", ""};
  for (int id = 0; id < 16; ++id) {
    // A string is stored as a length word followed by that many characters, with no terminator.
    // "Orvanti" thus takes 8 words and an empty slot just its zero length. Stepping by the length
    // is what leads to the next id.
    WORD length = *p++;
    EXPECT_EQ(Narrow(reinterpret_cast<const WCHAR*>(p), length), expected[id]) << "string " << id;
    p += length;
  }
}

TEST(StringTable, LoadsAsSingleByteText) {
  char text[256];
  // The return value counts the characters without the terminator: 9 + 1 + 9 is 19.
  EXPECT_EQ(LoadStringA(Module(), IDS_INTENSITY_THRESHOLD, text, sizeof text), 19);
  EXPECT_STREQ(text, "Intensity Threshold");
  // Id 10 shares the block with the others but is empty there, which reads as length 0.
  EXPECT_EQ(LoadStringA(Module(), 10, text, sizeof text), 0);
}

// One control of a dialog template. Predefined classes are stored as ordinals
// and named here by their class names.
struct Control {
  std::string cls;
  // -1 marks a control without an id of its own.
  int id;
  std::string text;
  // Position and size in dialog units, as the template stores them, not in pixels.
  int x, y, w, h;
  DWORD style;
  DWORD exStyle;
};

const WORD* Align4(const WORD* p, const WORD* base) {
  size_t offset = reinterpret_cast<const BYTE*>(p) - reinterpret_cast<const BYTE*>(base);
  // Rounds up to a multiple of 4, measured from the start of the template: offset 18 becomes 20,
  // and 20 stays 20.
  return reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(base) +
                                       ((offset + 3) & ~size_t(3)));
}

// A name field: 0 for none, 0xFFFF and an ordinal, or a NUL-terminated text.
std::string ReadName(const WORD*& p) {
  // `p` is taken by reference and left just behind the field, so consecutive calls read
  // consecutive fields.
  if (*p == 0xFFFF) {
    WORD ordinal = p[1];
    p += 2;
    switch (ordinal) {
      case 0x80: return "BUTTON";
      case 0x81: return "EDIT";
      case 0x82: return "STATIC";
      default: return "#" + std::to_string(ordinal);
    }
  }
  std::string out;
  while (*p) out += static_cast<char>(*p++);
  // Steps over the terminator. For an absent name the loop does not run and this skips the single
  // zero word.
  ++p;
  return out;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Listed in template order, which also sets the tab order, and compared index by index. The texts
// between asterisks are markers for the comparison loop, which checks the form of those texts
// instead of their wording.
const std::vector<Control> kExpectedControls = {
    {"CustButton", IDC_MAP, "Custom1", 73, 15, 107, 12, kChild | WS_TABSTOP, 0},
    {"BUTTON", IDC_MAP_ON, "", 187, 17, 8, 8, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"CustButton", IDC_MASK, "Custom1", 73, 30, 107, 12, kChild | WS_TABSTOP, 0},
    {"BUTTON", IDC_MASK_ON, "", 187, 33, 8, 8, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"CustEdit", IDC_MATID_EDIT, "", 83, 67, 29, 10, kChild | WS_TABSTOP, 0},
    {"CustEdit", IDC_THRESH_EDIT, "", 83, 80, 29, 10, kChild | WS_TABSTOP, 0},
    {"STATIC", -1, "Map :", 50, 17, 20, 8, kChild | SS_LEFT | WS_GROUP, 0},
    {"STATIC", -1, "Orvanti :", 23, 31, 46, 8, kChild | SS_LEFT | WS_GROUP, 0},
    {"SpinnerControl", IDC_MATID_SPIN, "", 113, 67, 10, 10, kChild | WS_TABSTOP, 0},
    {"STATIC", -1, "Material ID :", 13, 67, 64, 10, kChild | SS_RIGHT | WS_GROUP, 0},
    {"SpinnerControl", IDC_THRESH_SPIN, "", 113, 80, 10, 10, kChild | WS_TABSTOP, 0},
    {"STATIC", -1, "Intensity Threshold :", 13, 80, 64, 10, kChild | SS_RIGHT | WS_GROUP, 0},
    {"STATIC", -1, "0.0 = all, 1.0 = least", 10, 91, 67, 10,
     kChild | SS_CENTER | SS_CENTERIMAGE | WS_GROUP, 0},
    {"STATIC", -1, "*credits*", 26, 164, 179, 9, kChild | SS_RIGHT | SS_CENTERIMAGE | WS_GROUP,
     0},
    {"STATIC", IDC_PREVIEW, "", 133, 67, 72, 57, kChild | SS_ETCHEDFRAME, 0},
    {"BUTTON", -1, "Masking Parameters", 4, 53, 209, 79, kChild | BS_GROUPBOX, 0},
    {"BUTTON", -1, "Textures", 4, 4, 209, 45, kChild | BS_GROUPBOX, 0},
    {"BUTTON", -1, "About...", 4, 135, 209, 43, kChild | BS_GROUPBOX, 0},
    {"STATIC", -1, "*two lines*", 10, 145, 196, 18, kChild | SS_RIGHT | WS_GROUP, 0},
};

TEST(DialogTemplate, IsTheOneDialogInEnglishUS) {
  EXPECT_EQ(Names(RT_DIALOG), std::vector<ULONG_PTR>{IDD_PARAMS});
  EXPECT_EQ(Languages(RT_DIALOG, MAKEINTRESOURCEA(IDD_PARAMS)), std::vector<WORD>{kEnglishUS});
}

TEST(DialogTemplate, HeaderAndControlsAreExactlyTheRollupsLayout) {
  DWORD size = 0;
  const WORD* base = LoadResourceWords(RT_DIALOG, MAKEINTRESOURCEA(IDD_PARAMS), kEnglishUS, &size);
  ASSERT_NE(base, nullptr);
  const auto* header = reinterpret_cast<const DLGTEMPLATE*>(base);
  // An extended template has 0xFFFF in its second word. In a plain one that word is the upper half
  // of the style, here 0x5000 for a visible child.
  ASSERT_NE(base[1], 0xFFFF) << "an extended template; the rollup is a plain one";
  EXPECT_EQ(header->style, DWORD(WS_CHILD | WS_VISIBLE | DS_SETFONT));
  EXPECT_EQ(header->dwExtendedStyle, 0u);
  EXPECT_EQ(header->x, 0);
  EXPECT_EQ(header->y, 0);
  EXPECT_EQ(header->cx, 217);
  EXPECT_EQ(header->cy, 182);
  // Stops on a mismatch, because the loop below takes the length of the expected list as the
  // number of controls to read.
  ASSERT_EQ(header->cdit, kExpectedControls.size());

  // The variable fields follow the fixed header directly, without padding, and have to be read in
  // this order because their lengths vary.
  const WORD* p = reinterpret_cast<const WORD*>(header + 1);
  EXPECT_EQ(ReadName(p), "") << "menu";
  EXPECT_EQ(ReadName(p), "") << "window class";
  EXPECT_EQ(ReadName(p), "") << "caption";
  // The font size and face name are present because the style includes DS_SETFONT.
  EXPECT_EQ(*p++, 8) << "font size";
  EXPECT_EQ(ReadName(p), "MS Sans Serif");

  for (size_t i = 0; i < kExpectedControls.size(); ++i) {
    const Control& want = kExpectedControls[i];
    // Each control starts on a 4-byte boundary, while the texts before it can end on any word.
    // Without this step the fields would be read two bytes too early after some controls.
    p = Align4(p, base);
    const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
    p = reinterpret_cast<const WORD*>(item + 1);
    Control got;
    got.style = item->style;
    got.exStyle = item->dwExtendedStyle;
    got.x = item->x, got.y = item->y, got.w = item->cx, got.h = item->cy;
    // The id is stored as an unsigned word, so -1 appears as 0xFFFF; the cast to short turns it
    // back into -1.
    got.id = static_cast<short>(item->id);
    got.cls = ReadName(p);
    got.text = ReadName(p);
    WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);

    // Many controls share the id -1, so the position is included to tell them apart in a failure
    // message.
    SCOPED_TRACE("control " + std::to_string(i + 1) + " (" + want.cls + " " +
                 std::to_string(want.id) + ")");
    EXPECT_EQ(got.cls, want.cls);
    EXPECT_EQ(got.id, want.id);
    if (want.text == "*two lines*") {
      EXPECT_NE(got.text.find('\n'), std::string::npos) << got.text;
      // The first and the last line break being the same one means that there is exactly one,
      // hence two lines.
      EXPECT_EQ(got.text.find('\n'), got.text.rfind('\n')) << got.text;
    } else if (want.text == "*credits*") {
      EXPECT_FALSE(got.text.empty());
      EXPECT_EQ(got.text.find('\n'), std::string::npos) << got.text;
    } else {
      EXPECT_EQ(got.text, want.text);
    }
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    EXPECT_EQ(got.style, want.style) << std::hex << "got 0x" << got.style << ", want 0x"
                                     << want.style;
    EXPECT_EQ(got.exStyle, want.exStyle);
  }
  // After the last control the reading position must still lie within the resource, which shows
  // that the walk has not run past its end.
  EXPECT_LE(reinterpret_cast<const BYTE*>(p) - reinterpret_cast<const BYTE*>(base),
            static_cast<ptrdiff_t>(size));
}

}  // namespace
