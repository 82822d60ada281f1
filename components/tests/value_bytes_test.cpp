// The bytes each VARIANT type adds to a Hash, read back through the type
// "none", whose digest is the data themselves.
#include <gtest/gtest.h>

#include <cmath>

#include "component_support.h"
#include "quillmere/com/hash.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

// Adds one VARIANT at a time to a hash of type HashType_None, whose digest is the data themselves,
// and compares the bytes with a table. A second table lists variants that Add must refuse, and its
// test checks that the refusal leaves earlier data untouched. In both tables a fill function
// prepares a variant owned by the test, so strings and arrays it allocates pass to that variant.
struct contribution {
  const char *name;
  void (*fill)(VARIANT &v);
  const char *hex;
};

// This and the variant below live at namespace scope because the by-reference rows store their
// addresses, which must stay valid after the fill function returns.
LONG referenced_long = 0x01020304;
VARIANT referenced_variant = [] {
  VARIANT v{};
  V_VT(&v) = VT_I2;
  V_I2(&v) = 0x0A0B;
  return v;
}();

// Numbers are added low byte first at the width of their type: 0x12345678 gives 78 56 34 12. Text
// is added as UTF-8 without a terminator, so the euro sign gives e2 82 ac. VARIANT_TRUE, which is
// -1 in 16 bits, and a plain 1 both give the single byte 01.
const contribution contributions[] = {
    {"empty", [](VARIANT &) {}, ""},
    {"null", [](VARIANT &v) { V_VT(&v) = VT_NULL; }, ""},
    {"omitted", [](VARIANT &v) { V_VT(&v) = VT_ERROR; V_ERROR(&v) = DISP_E_PARAMNOTFOUND; }, ""},
    {"true", [](VARIANT &v) { V_VT(&v) = VT_BOOL; V_BOOL(&v) = VARIANT_TRUE; }, "01"},
    {"true_as_1", [](VARIANT &v) { V_VT(&v) = VT_BOOL; V_BOOL(&v) = 1; }, "01"},
    {"false", [](VARIANT &v) { V_VT(&v) = VT_BOOL; V_BOOL(&v) = VARIANT_FALSE; }, "00"},
    {"int_minus_1", [](VARIANT &v) { V_VT(&v) = VT_INT; V_INT(&v) = -1; }, "ffffffff"},
    {"ui2_A", [](VARIANT &v) { V_VT(&v) = VT_UI2; V_UI2(&v) = 65; }, "4100"},
    {"i2", [](VARIANT &v) { V_VT(&v) = VT_I2; V_I2(&v) = -2; }, "feff"},
    {"i1", [](VARIANT &v) { V_VT(&v) = VT_I1; V_I1(&v) = -1; }, "ff"},
    {"ui1", [](VARIANT &v) { V_VT(&v) = VT_UI1; V_UI1(&v) = 0x7F; }, "7f"},
    {"i4", [](VARIANT &v) { V_VT(&v) = VT_I4; V_I4(&v) = 0x12345678; }, "78563412"},
    {"ui4", [](VARIANT &v) { V_VT(&v) = VT_UI4; V_UI4(&v) = 0xA0B0C0D0u; }, "d0c0b0a0"},
    {"i8", [](VARIANT &v) { V_VT(&v) = VT_I8; V_I8(&v) = 1099511627776LL; }, "0000000000010000"},
    {"ui8", [](VARIANT &v) { V_VT(&v) = VT_UI8; V_UI8(&v) = 0x0102030405060708ull; }, "0807060504030201"},
    {"r4", [](VARIANT &v) { V_VT(&v) = VT_R4; V_R4(&v) = 3.5f; }, "00006040"},
    {"r8", [](VARIANT &v) { V_VT(&v) = VT_R8; V_R8(&v) = 3.5; }, "0000000000000c40"},
    {"date", [](VARIANT &v) { V_VT(&v) = VT_DATE; V_DATE(&v) = 1.0; }, "000000000000f03f"},
    {"cy", [](VARIANT &v) { V_VT(&v) = VT_CY; V_CY(&v).int64 = 10000; }, "1027000000000000"},
    {"null_bstr", [](VARIANT &v) { V_VT(&v) = VT_BSTR; V_BSTR(&v) = nullptr; }, ""},
    {"text_utf8", [](VARIANT &v) { V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(OLESTR("a\u00e9\u20ac")); },
     "61c3a9e282ac"},
    {"text_pair", [](VARIANT &v) { V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(OLESTR("\U0001F600")); },
     "f09f9880"},
    {"text_embedded_zero",
     [](VARIANT &v) { V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocStringLen(OLESTR("a\0b"), 3); }, "610062"},
    {"i4_by_ref", [](VARIANT &v) { V_VT(&v) = VT_I4 | VT_BYREF; V_I4REF(&v) = &referenced_long; }, "04030201"},
    {"variant_by_ref",
     [](VARIANT &v) { V_VT(&v) = VT_VARIANT | VT_BYREF; V_VARIANTREF(&v) = &referenced_variant; }, "0b0a"},
    {"i4_array",
     [](VARIANT &v) {
       SAFEARRAY *a = SafeArrayCreateVector(VT_I4, 0, 2);
       LONG *data = nullptr;
       // The elements may be written only between access and unaccess; the array is handed to the
       // variant once it is unlocked.
       SafeArrayAccessData(a, reinterpret_cast<void **>(&data));
       data[0] = 1;
       data[1] = -1;
       SafeArrayUnaccessData(a);
       V_VT(&v) = VT_ARRAY | VT_I4;
       V_ARRAY(&v) = a;
     },
     "01000000ffffffff"},
    {"variant_array",
     [](VARIANT &v) {
       // Each element adds the bytes its own type would add, with no count or separator between
       // them: 01 for true, then 7a for "z".
       SAFEARRAY *a = SafeArrayCreateVector(VT_VARIANT, 0, 2);
       VARIANT *data = nullptr;
       SafeArrayAccessData(a, reinterpret_cast<void **>(&data));
       V_VT(&data[0]) = VT_BOOL;
       V_BOOL(&data[0]) = VARIANT_TRUE;
       V_VT(&data[1]) = VT_BSTR;
       // The array element owns this string, which is freed when the array is destroyed.
       V_BSTR(&data[1]) = SysAllocString(OLESTR("z"));
       SafeArrayUnaccessData(a);
       V_VT(&v) = VT_ARRAY | VT_VARIANT;
       V_ARRAY(&v) = a;
     },
     "017a"},
};

class Contribution : public ::testing::TestWithParam<contribution> {};

TEST_P(Contribution, AddsTheDocumentedBytes) {
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  ASSERT_TRUE(hash);
  // Set before data are added, so that what comes back are the bytes themselves and not a digest
  // of them.
  ASSERT_EQ(hash->put_Type(HashType_None), S_OK);
  variant value;
  GetParam().fill(*value.get());
  ASSERT_EQ(hash->Add(*value.get()), S_OK);
  bstr digest;
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  std::vector<unsigned char> bytes = unpack(digest.get());
  const std::string expected = GetParam().hex;
  // The digest travels as 16-bit units, so unpack returns an even number of bytes. For "610062", 6
  // digits are 3 bytes, which is odd, and the fourth byte is dropped; an empty expectation drops
  // nothing.
  if (expected.size() / 2 % 2) bytes.pop_back();  // the padding byte of an odd length
  EXPECT_EQ(to_hex(bytes), expected);
}

INSTANTIATE_TEST_SUITE_P(VariantTypes, Contribution, ::testing::ValuesIn(contributions),
                         [](const auto &info) { return std::string(info.param.name); });

struct refusal {
  const char *name;
  void (*fill)(VARIANT &v);
};

// The error_code row is the counterpart of "omitted" in the table above: VT_ERROR is accepted with
// DISP_E_PARAMNOTFOUND, where it means an argument left out, but not with E_FAIL.
const refusal refusals[] = {
    {"dispatch", [](VARIANT &v) { V_VT(&v) = VT_DISPATCH; V_DISPATCH(&v) = nullptr; }},
    {"unknown", [](VARIANT &v) { V_VT(&v) = VT_UNKNOWN; V_UNKNOWN(&v) = nullptr; }},
    {"decimal", [](VARIANT &v) { V_VT(&v) = VT_DECIMAL; }},
    {"error_code", [](VARIANT &v) { V_VT(&v) = VT_ERROR; V_ERROR(&v) = E_FAIL; }},
    {"dispatch_array",
     [](VARIANT &v) {
       V_VT(&v) = VT_ARRAY | VT_DISPATCH;
       V_ARRAY(&v) = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
     }},
    {"variant_array_with_unknown",
     [](VARIANT &v) {
       SAFEARRAY *a = SafeArrayCreateVector(VT_VARIANT, 0, 2);
       VARIANT *data = nullptr;
       SafeArrayAccessData(a, reinterpret_cast<void **>(&data));
       // A valid element comes first on purpose: if Add hashed elements as it met them, the four
       // bytes of this 7 would stay behind when the second element is refused.
       V_VT(&data[0]) = VT_I4;
       V_I4(&data[0]) = 7;
       // Needs no pointer set, as the elements of a new array start zeroed.
       V_VT(&data[1]) = VT_UNKNOWN;
       SafeArrayUnaccessData(a);
       V_VT(&v) = VT_ARRAY | VT_VARIANT;
       V_ARRAY(&v) = a;
     }},
};

class Refusal : public ::testing::TestWithParam<refusal> {};

TEST_P(Refusal, IsATypeMismatchThatAddsNothing) {
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  ASSERT_TRUE(hash);
  ASSERT_EQ(hash->put_Type(HashType_None), S_OK);
  variant first;
  V_VT(first.get()) = VT_UI1;
  // A known byte already in the hash, so the test can tell "added nothing" from "cleared
  // everything".
  V_UI1(first.get()) = 0x55;
  ASSERT_EQ(hash->Add(*first.get()), S_OK);

  variant value;
  GetParam().fill(*value.get());
  EXPECT_EQ(hash->Add(*value.get()), DISP_E_TYPEMISMATCH);
  const error_record error = take_error();
  // Stops here if no error was recorded, since the interface id and text below would mean nothing.
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.guid, IID_IHash);
  EXPECT_NE(error.description.find(u"cannot be hashed"), std::u16string::npos);

  bstr digest;
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  // One unit holds the single byte 0x55 in its low half with a zero as padding in the high half,
  // hence 0x0055. A longer string would mean that the refused value had left bytes behind.
  ASSERT_EQ(SysStringLen(digest.get()), 1u);
  EXPECT_EQ(digest.get()[0], 0x0055);
}

INSTANTIATE_TEST_SUITE_P(VariantTypes, Refusal, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
