// What the picture suites of the signature object share: the colours and
// the ink they draw, signatures made from InkML, the bytes of a result, and
// the window and display a drawing goes to.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component_support.h"
#include "quillmere/com/signature.h"

namespace quillmere::components::testing::pictures {

using namespace QmSigCOMLib;

inline constexpr uint32_t ink_color = 0x2040C0;
inline constexpr uint32_t back_color = 0xF0F0D0;

inline constexpr char16_t a_word[] =
    u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>10 20, 50 60, 90 20, 130 60, 170 20</trace>"
    u"<trace>15 70, 185 75</trace></ink>";

inline com_ptr<ISigObj3> signature_of(const char16_t *inkml) {
  auto signature = signature_module().create<ISigObj3>(CLSID_SigObj);
  EXPECT_TRUE(signature);
  if (inkml) {
    bstr ink(inkml);
    EXPECT_EQ(signature->put_Ink(ink.get()), S_OK);
  }
  return signature;
}

inline std::u16string ink_of(ISigObj *signature) {
  bstr ink;
  EXPECT_EQ(signature->get_Ink(ink.put()), S_OK);
  return std::u16string(bstr_view(ink.get()));
}

inline std::vector<uint8_t> bytes_of(const VARIANT &v) {
  if (V_VT(&v) != (VT_ARRAY | VT_UI1)) return {};
  void *data = nullptr;
  if (FAILED(SafeArrayAccessData(V_ARRAY(&v), &data))) return {};
  const auto *first = static_cast<const uint8_t *>(data);
  std::vector<uint8_t> bytes(first, first + V_ARRAY(&v)->rgsabound[0].cElements);
  SafeArrayUnaccessData(V_ARRAY(&v));
  return bytes;
}

// The X11 window Render and RenderRect draw into, by the named property "hWnd".
inline void set_window(ISigObj3 *signature, uint64_t window) {
  bstr name(u"hWnd");
  VARIANT value{};
  V_VT(&value) = VT_UI8;
  V_UI8(&value) = window;
  VARIANT_BOOL done = VARIANT_FALSE;
  EXPECT_EQ(signature->SetProperty(name.get(), value, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
}

// DISPLAY set or unset for one test, as it was afterwards.
class display_variable {
 public:
  explicit display_variable(const char *value) {
    if (const char *old = getenv("DISPLAY")) saved_ = old;
    value ? setenv("DISPLAY", value, 1) : unsetenv("DISPLAY");
  }
  ~display_variable() { saved_ ? setenv("DISPLAY", saved_->c_str(), 1) : unsetenv("DISPLAY"); }

 private:
  std::optional<std::string> saved_;
};

}  // namespace quillmere::components::testing::pictures
