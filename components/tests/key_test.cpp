// The Key class: every key type, the optional key material, the refused
// numbers.
#include <gtest/gtest.h>

#include "component_support.h"
#include "quillmere/com/key.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

com_ptr<IKey> new_key() {
  auto key = signature_module().create<IKey>(CLSID_Key);
  // EXPECT, not ASSERT: gtest's fatal assertions need a function that returns void. A failed
  // creation is recorded with the module's HRESULT in hex, and the caller gets the empty pointer.
  EXPECT_TRUE(key) << std::hex << signature_module().last_result();
  return key;
}

// VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation marks an optional argument left out. The
// value owns nothing, so it can be passed as a temporary and never cleared.
VARIANT omitted() {
  VARIANT v{};
  V_VT(&v) = VT_ERROR;
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  return v;
}

LONG type_of(IKey *key) {
  // Starts at -1, which Set refuses as a key type, so a get_Type that writes nothing cannot pass
  // for a right answer.
  LONG type = -1;
  EXPECT_EQ(key->get_Type(&type), S_OK);
  return type;
}

// Matches only a fragment of the description, but the interface and source exactly. The ASSERT
// leaves this helper alone; the calling test goes on.
void expect_error(const std::u16string &fragment) {
  const error_record error = take_error();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.guid, IID_IKey);
  EXPECT_EQ(error.source, u"QmSig.Key");
  EXPECT_NE(error.description.find(fragment), std::u16string::npos);
}

TEST(Key, ANewKeyHasTypeNone) {
  auto key = new_key();
  EXPECT_EQ(type_of(key.get()), KeyType_None);
}

class KeyTypes : public ::testing::TestWithParam<LONG> {};

TEST_P(KeyTypes, SetWithoutMaterial) {
  auto key = new_key();
  ASSERT_EQ(key->Set(GetParam(), omitted()), S_OK);
  EXPECT_EQ(type_of(key.get()), GetParam());
}

class KeyTypesWithMaterial : public ::testing::TestWithParam<LONG> {};

TEST_P(KeyTypesWithMaterial, SetWithMaterialAsBytesOrText) {
  auto key = new_key();
  variant bytes;
  set_bytes(bytes, {1, 2, 3, 4});
  ASSERT_EQ(key->Set(GetParam(), *bytes.get()), S_OK);
  EXPECT_EQ(type_of(key.get()), GetParam());
  variant text;
  set_text(text, u"secret");
  // Moves the key to SHA256 in between, so that for the other types the last check shows the text
  // call set the type, not the earlier call with bytes.
  ASSERT_EQ(key->Set(KeyType_SHA256, *text.get()), S_OK);
  ASSERT_EQ(key->Set(GetParam(), *text.get()), S_OK);
  EXPECT_EQ(type_of(key.get()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllTypes, KeyTypes,
                         ::testing::Values(KeyType_None, KeyType_MD5, KeyType_SHA1, KeyType_SHA224, KeyType_SHA256,
                                           KeyType_SHA384, KeyType_SHA512));
// Type none takes no material (see EmptyMaterialAndMaterialForTypeNoneAreRefused).
INSTANTIATE_TEST_SUITE_P(DigestTypes, KeyTypesWithMaterial,
                         ::testing::Values(KeyType_MD5, KeyType_SHA1, KeyType_SHA224, KeyType_SHA256, KeyType_SHA384,
                                           KeyType_SHA512));

TEST(Key, NumbersThatAreNoKeyTypeAreRefused) {
  for (LONG bad : {2L, 8L, -1L}) {
    auto key = new_key();
    // A type other than none is set first, so the last check tells a kept key from one reset to
    // none.
    ASSERT_EQ(key->Set(KeyType_SHA1, omitted()), S_OK);
    EXPECT_EQ(key->Set(bad, omitted()), E_INVALIDARG) << bad;
    expect_error(u"is not a key type");
    EXPECT_EQ(type_of(key.get()), KeyType_SHA1);
  }
}

TEST(Key, MaterialOfAnotherTypeIsATypeMismatch) {
  auto key = new_key();
  variant number;
  V_VT(number.get()) = VT_I4;
  V_I4(number.get()) = 5;
  EXPECT_EQ(key->Set(KeyType_SHA256, *number.get()), DISP_E_TYPEMISMATCH);
  expect_error(u"byte array or a text");
  EXPECT_EQ(type_of(key.get()), KeyType_None);
}

TEST(Key, EmptyMaterialAndMaterialForTypeNoneAreRefused) {
  auto key = new_key();
  variant empty;
  // An array of no bytes is material that is present but empty: E_INVALIDARG, unlike an omitted
  // argument, which is accepted.
  set_bytes(empty, {});
  EXPECT_EQ(key->Set(KeyType_SHA256, *empty.get()), E_INVALIDARG);
  expect_error(u"empty");
  variant text;
  set_text(text, u"secret");
  // The same text is accepted for the digest types; here it is the type that makes it wrong.
  EXPECT_EQ(key->Set(KeyType_None, *text.get()), E_INVALIDARG);
  expect_error(u"takes no material");
  EXPECT_EQ(type_of(key.get()), KeyType_None);
}

TEST(Key, VtEmptyCountsAsOmitted) {
  auto key = new_key();
  variant empty;
  EXPECT_EQ(key->Set(KeyType_MD5, *empty.get()), S_OK);
  EXPECT_EQ(type_of(key.get()), KeyType_MD5);
}

// The temporary pointer lives to the end of the full expression, so the key is still held during
// the call.
TEST(Key, NullOutPointerAnswersEPointer) { EXPECT_EQ(new_key()->get_Type(nullptr), E_POINTER); }

}  // namespace
