// The signature object: its stored bytes and text, its ink, the capture
// facts and the extra data; every refused write leaves it as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_support.h"
#include "quillmere/com/signature.h"
#include "../binding/key_seal.h"
#include "signature_data.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

// Drives the signature object through its COM interface and checks what it stores, gives back and
// refuses. Helpers build signatures in two ways: by writing ink to a new object, or by filling a
// signature_record, serialising it with write_signature and loading the bytes through put_SigData,
// which is how a bound digest or a seal gets in. The tests then read the state back through the
// getters, CheckSignedData and CheckIntegrity. Order matters in the seal tests: the checks of an
// unaltered signature come before the write that alters it.
constexpr char16_t two_strokes[] =
    u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>10 20, 50 60, 90 20</trace><trace>15 25, 85 25</trace></ink>";

com_ptr<ISigObj3> new_signature() {
  auto signature = signature_module().create<ISigObj3>(CLSID_SigObj);
  EXPECT_TRUE(signature);
  return signature;
}

// Sets ink and nothing else, so tests can rely on there being no seal, no extra data and no
// capture time.
com_ptr<ISigObj3> signature_with_ink() {
  auto signature = new_signature();
  bstr ink(two_strokes);
  EXPECT_EQ(signature->put_Ink(ink.get()), S_OK);
  return signature;
}

// Returns a copy of the characters, so the result stays valid after the local bstr is gone.
std::u16string ink_of(ISigObj *signature) {
  bstr ink;
  EXPECT_EQ(signature->get_Ink(ink.put()), S_OK);
  return std::u16string(bstr_view(ink.get()));
}

TEST(SigObjData, ANewSignatureHoldsNothing) {
  auto signature = new_signature();
  // Starts at the opposite of the expected answer, so a getter that succeeds without writing its
  // result is caught.
  VARIANT_BOOL captured = VARIANT_TRUE;
  ASSERT_EQ(signature->get_IsCaptured(&captured), S_OK);
  EXPECT_EQ(captured, VARIANT_FALSE);
  variant data;
  ASSERT_EQ(signature->get_SigData(data.get()), S_OK);
  EXPECT_EQ(V_VT(data.get()), VT_EMPTY);
  // The strings start with text, so the nulls expected below are not simply their starting state.
  bstr text(u"x"), who(u"x"), ink(u"x");
  ASSERT_EQ(signature->get_SigText(text.put()), S_OK);
  ASSERT_EQ(signature->get_Who(who.put()), S_OK);
  ASSERT_EQ(signature->get_Ink(ink.put()), S_OK);
  EXPECT_EQ(text.get(), nullptr);
  EXPECT_EQ(who.get(), nullptr);
  EXPECT_EQ(ink.get(), nullptr);
  LONG width = -1;
  ASSERT_EQ(signature->get_Width(&width), S_OK);
  EXPECT_EQ(width, 0);
}

TEST(SigObjData, InkBytesAndTextRoundTripIntoAnotherSignature) {
  auto signature = signature_with_ink();
  bstr key(u"Reference"), value(u"Order 12");
  ASSERT_EQ(signature->put_ExtraData(key.get(), value.get()), S_OK);
  // Expected values follow from two_strokes: x runs from 10 to 90, giving 80, and y from 20 to 60,
  // giving 40.
  LONG width = 0, height = 0;
  ASSERT_EQ(signature->get_Width(&width), S_OK);
  ASSERT_EQ(signature->get_Height(&height), S_OK);
  EXPECT_EQ(width, 80);  // the strokes' extent, as the pad gave none
  EXPECT_EQ(height, 40);

  variant data;
  ASSERT_EQ(signature->get_SigData(data.get()), S_OK);
  ASSERT_EQ(V_VT(data.get()), VT_ARRAY | VT_UI1);
  // The bytes and the text are loaded into separate new objects, so neither format can pass on
  // what the other one left behind.
  auto from_bytes = new_signature();
  ASSERT_EQ(from_bytes->put_SigData(*data.get()), S_OK);
  EXPECT_EQ(ink_of(from_bytes.get()), ink_of(signature.get()));

  bstr text;
  ASSERT_EQ(signature->get_SigText(text.put()), S_OK);
  auto from_text = new_signature();
  ASSERT_EQ(from_text->put_SigText(text.get()), S_OK);
  EXPECT_EQ(ink_of(from_text.get()), ink_of(signature.get()));
  bstr read;
  // Extra data is checked after the trip through text, which shows that the stored form carries
  // more than the ink.
  ASSERT_EQ(from_text->get_ExtraData(key.get(), read.put()), S_OK);
  EXPECT_EQ(bstr_view(read.get()), u"Order 12");
}

// Each refusal answers E_INVALIDARG with a description and keeps the ink.
TEST(SigObjData, RefusedWritesLeaveTheSignatureAsItWas) {
  auto signature = signature_with_ink();
  // Taken before the first refused write and compared once at the end, so damage by one of the
  // four refusals shows up there.
  const std::u16string ink = ink_of(signature.get());

  variant data;
  ASSERT_EQ(signature->get_SigData(data.get()), S_OK);
  void *bytes = nullptr;
  // Access locks the array and exposes its storage, so the flip below changes the variant's own
  // bytes. The matching unaccess has to come before the array is destroyed, because a locked array
  // cannot be freed.
  ASSERT_EQ(SafeArrayAccessData(V_ARRAY(data.get()), &bytes), S_OK);
  static_cast<unsigned char *>(bytes)[20] ^= 0x5A;  // a flipped byte fails the check value
  SafeArrayUnaccessData(V_ARRAY(data.get()));
  EXPECT_EQ(signature->put_SigData(*data.get()), E_INVALIDARG);
  // With a start position of 0, rfind can match only at the front, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(take_error().description.rfind(u"put_SigData: ", 0), 0u);

  bstr not_base64(u"not base64!");
  EXPECT_EQ(signature->put_SigText(not_base64.get()), E_INVALIDARG);
  EXPECT_EQ(take_error().description.rfind(u"put_SigText: ", 0), 0u);

  // The first point is valid and the second is not, so the refusal must discard a stroke that was
  // already partly readable.
  bstr bad_ink(u"<ink><trace>1 2, x</trace></ink>");
  EXPECT_EQ(signature->put_Ink(bad_ink.get()), E_INVALIDARG);
  EXPECT_EQ(take_error().description.rfind(u"put_Ink: line 1, column ", 0), 0u);

  // Zero-initialised and then tagged as an integer, it owns nothing and needs no clearing.
  VARIANT number{};
  V_VT(&number) = VT_I4;
  EXPECT_EQ(signature->put_SigData(number), DISP_E_TYPEMISMATCH);
  // The description is not compared here; the error is taken so that it is not left over for a
  // later check.
  take_error();

  EXPECT_EQ(ink_of(signature.get()), ink);
}

TEST(SigObjData, ExtraDataIsSetReplacedAndRemoved) {
  auto signature = new_signature();
  bstr key(u"Case"), first(u"A"), second(u"B"), missing(u"None");
  ASSERT_EQ(signature->put_ExtraData(key.get(), first.get()), S_OK);
  // Writing the same key again replaces its value: the read below gives B, not A.
  ASSERT_EQ(signature->put_ExtraData(key.get(), second.get()), S_OK);
  bstr read;
  ASSERT_EQ(signature->get_ExtraData(key.get(), read.put()), S_OK);
  EXPECT_EQ(bstr_view(read.get()), u"B");
  // read still held "B" from the call before, so the null shows that a missing key is a success
  // with no value rather than an error.
  ASSERT_EQ(signature->get_ExtraData(missing.get(), read.put()), S_OK);
  EXPECT_EQ(read.get(), nullptr);
  ASSERT_EQ(signature->put_ExtraData(key.get(), nullptr), S_OK);  // null removes the key
  ASSERT_EQ(signature->get_ExtraData(key.get(), read.put()), S_OK);
  EXPECT_EQ(read.get(), nullptr);
  // A null value removes a key, but a null key is refused, with the same wording as for an empty
  // one.
  EXPECT_EQ(signature->put_ExtraData(nullptr, first.get()), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"put_ExtraData: the key is empty");
}

struct fact_case {
  const char *what;
  // The number handed to get_AdditionalData to choose the fact.
  LONG selector;
  VARTYPE type;
  // Compared only when type is VT_I4; the other rows carry 0 as a filler.
  LONG number;
};

class SigObjFacts : public ::testing::TestWithParam<fact_case> {};

TEST_P(SigObjFacts, EachSelectorAnswersItsFact) {
  const fact_case &c = GetParam();
  auto signature = signature_with_ink();
  variant fact;
  ASSERT_EQ(signature->get_AdditionalData(c.selector, fact.get()), S_OK);
  // Must stop the test on a mismatch, since the union member read below is meaningful only for the
  // type just checked.
  ASSERT_EQ(V_VT(fact.get()), c.type);
  if (c.type == VT_I4) {
    EXPECT_EQ(V_I4(fact.get()), c.number);
  }
}

// The counts come from two_strokes: 3 points in the first trace and 2 in the second make 5 points
// in 2 strokes. Facts that are absent differ in form: the hash type and signed digest answer
// VT_EMPTY, while the unknown pad width answers an integer 0. For pad_name just the type is
// checked.
INSTANTIATE_TEST_SUITE_P(Selectors, SigObjFacts,
                         ::testing::Values(fact_case{"pad_name", 0, VT_BSTR, 0}, fact_case{"point_count", 3, VT_I4, 5},
                                           fact_case{"stroke_count", 4, VT_I4, 2},
                                           fact_case{"no_bound_hash_type", 5, VT_EMPTY, 0},
                                           fact_case{"no_signed_digest", 6, VT_EMPTY, 0},
                                           fact_case{"pad_width_unknown", 10, VT_I4, 0}),
                         [](const auto &info) { return std::string(info.param.what); });

// A plain TEST may share the fixture's name because the parameterised cases are registered under
// the Selectors/ prefix.
TEST(SigObjFacts, SelectorsOutsideTheTablesAreRefused) {
  auto signature = signature_with_ink();
  variant fact;
  EXPECT_EQ(signature->get_AdditionalData(99, fact.get()), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"get_AdditionalData: 99 is not a capture fact (0 to 11)");
  // Set to 1 so that the 0.0 expected at the end has to be written by the successful call.
  DATE when = 1;
  EXPECT_EQ(signature->get_When(2, &when), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"get_When: 2 is not a time of the signature (0 UTC, 1 local)");
  ASSERT_EQ(signature->get_When(0, &when), S_OK);
  EXPECT_EQ(when, 0.0);  // ink alone carries no capture time
}

}  // namespace

namespace {

// A signature of two points bound to the SHA-256 digest of "abc" (or to
// nothing), stored through the signature data format.
com_ptr<ISigObj3> signature_bound_to(const std::vector<uint8_t> *digest) {
  quillmere::sigdata::signature_record record;
  // One stroke of two points is enough for the object to count as signed; an object without ink
  // would answer 1 in the check below.
  record.ink.strokes.push_back({{{1, 1}, {5, 5}}});
  // Without a digest the optional field stays empty, which gives the "nothing_bound" case.
  if (digest) record.digest = quillmere::sigdata::bound_digest{HashType_SHA256, *digest};
  auto bytes = quillmere::sigdata::write_signature(record);
  EXPECT_TRUE(bytes.ok()) << bytes.error;
  variant data;
  set_bytes(data, std::vector<unsigned char>(bytes.value->begin(), bytes.value->end()));
  auto signature = new_signature();
  EXPECT_EQ(signature->put_SigData(*data.get()), S_OK);
  return signature;
}

// The type is set before the text is added, so the data are hashed under the type asked for.
com_ptr<IHash> hash_of(const char16_t *text, LONG type = HashType_SHA256) {
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  EXPECT_TRUE(hash);
  EXPECT_EQ(hash->put_Type(type), S_OK);
  variant value;
  set_text(value, text);
  EXPECT_EQ(hash->Add(*value.get()), S_OK);
  return hash;
}

// get_Hash packs two digest bytes into each UTF-16 unit, and unpack splits them again. A SHA-256
// digest of 32 bytes fills 16 units exactly, so no padding byte ends up in the result.
std::vector<uint8_t> digest_of(IHash *hash) {
  bstr packed;
  EXPECT_EQ(hash->get_Hash(packed.put()), S_OK);
  const auto bytes = unpack(packed.get());
  return {bytes.begin(), bytes.end()};
}

TEST(SigObjSignedData, EachAnswerOfTheCheck) {
  auto abc = hash_of(u"abc");
  const std::vector<uint8_t> bound = digest_of(abc.get());
  // Holds owning pointers, so the objects built in the table live until the loop has used them.
  struct check_case {
    const char *what;
    com_ptr<ISigObj3> signature;
    com_ptr<IHash> hash;
    LONG status;
  };
  // Each row differs from the first in one respect. In the last, the text is again "abc" but the
  // hash is MD5, and the answer is 4 for the type rather than 2 for different data.
  check_case cases[] = {
      {"the_signed_data", signature_bound_to(&bound), hash_of(u"abc"), 0},
      {"no_signature", new_signature(), hash_of(u"abc"), 1},
      {"other_data", signature_bound_to(&bound), hash_of(u"abd"), 2},
      {"nothing_bound", signature_bound_to(nullptr), hash_of(u"abc"), 3},
      {"another_hash_type", signature_bound_to(&bound), hash_of(u"abc", HashType_MD5), 4},
  };
  for (check_case &c : cases) {
    // Reset for each row, so an answer cannot carry over from the row before.
    LONG status = -1;
    ASSERT_EQ(c.signature->CheckSignedData(c.hash.get(), &status), S_OK) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

}  // namespace

namespace {

// The same material gives equal keys, and different material gives keys that CheckIntegrity tells
// apart.
com_ptr<IKey> key_of(const char16_t *material) {
  auto key = signature_module().create<IKey>(CLSID_Key);
  EXPECT_TRUE(key);
  variant value;
  set_text(value, material);
  EXPECT_EQ(key->Set(KeyType_SHA256, *value.get()), S_OK);
  return key;
}

// A signature sealed with `key` over exactly what a seal covers, stored and
// read back through the signature data format.
com_ptr<ISigObj3> signature_sealed_with(IKey *key) {
  quillmere::sigdata::signature_record record;
  record.ink.strokes.push_back({{{1, 1}, {5, 5}}});
  record.who = u"A. Signer";
  // Computed while record.seal is still unset, and after ink and name are in place: a field
  // changed between here and the write would no longer match the seal.
  auto covered = quillmere::sigdata::sealed_bytes(record);
  EXPECT_TRUE(covered.ok());
  com_ptr<quillmere::components::IQmKeySeal> sealer;
  // Sealing is not done through IKey itself; the key object is asked for this second interface,
  // whose reference sealer then holds.
  EXPECT_EQ(key->QueryInterface(quillmere::components::IID_IQmKeySeal, sealer.put_void()), S_OK);
  std::vector<unsigned char> mac;
  LONG type = 0;
  EXPECT_EQ(sealer->Seal(covered.value->data(), covered.value->size(), &mac, &type), S_OK);
  // Keeps the type reported by the key beside the MAC, copied into the record's own byte vector.
  record.seal = quillmere::sigdata::record_seal{static_cast<uint32_t>(type), {mac.begin(), mac.end()}};
  auto bytes = quillmere::sigdata::write_signature(record);
  variant data;
  set_bytes(data, std::vector<unsigned char>(bytes.value->begin(), bytes.value->end()));
  auto signature = new_signature();
  EXPECT_EQ(signature->put_SigData(*data.get()), S_OK);
  return signature;
}

// Takes no reference, so the result must not be cleared and must not outlive the key passed in.
VARIANT key_variant(IKey *key) {
  VARIANT v{};
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = key;  // borrowed for the call
  return v;
}

TEST(SigObjIntegrity, EachAnswerOfTheCheck) {
  auto key = key_of(u"the right key");
  auto other = key_of(u"another key");
  // VT_EMPTY stands for "no key given" and is accepted, unlike the VT_I4 at the end of the test.
  VARIANT none{};
  LONG status = -1;

  auto sealed = signature_sealed_with(key.get());
  ASSERT_EQ(sealed->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  EXPECT_EQ(status, 0);  // intact, sealed with this key
  ASSERT_EQ(sealed->CheckIntegrity(none, &status), S_OK);
  EXPECT_EQ(status, 0);  // intact, no key asked about
  ASSERT_EQ(sealed->CheckIntegrity(key_variant(other.get()), &status), S_OK);
  EXPECT_EQ(status, 3);

  // This changes the shared object for good, so it has to follow the three checks that need the
  // seal intact.
  bstr ink(u"<ink><trace>9 9, 2 2</trace></ink>");
  ASSERT_EQ(sealed->put_Ink(ink.get()), S_OK);
  ASSERT_EQ(sealed->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  EXPECT_EQ(status, 2);  // altered after sealing

  // A new object has no signature at all and answers 1; ink without a seal, two lines on, answers
  // 4.
  ASSERT_EQ(new_signature()->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(signature_with_ink()->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  EXPECT_EQ(status, 4);

  VARIANT number{};
  V_VT(&number) = VT_I4;
  // Uses a freshly sealed signature, so the refusal is due to the argument's type and not to the
  // altered ink above.
  EXPECT_EQ(signature_sealed_with(key.get())->CheckIntegrity(number, &status), DISP_E_TYPEMISMATCH);
  take_error();
}

// The object keeps the bytes it gave until the record changes: each change
// shows in the bytes given next, and in the check of the seal; a change
// undone leaves the bytes the seal was made over, so the seal holds again.
struct change_case {
  const char *name;
  // A plain function pointer, so the table's lambdas must not capture anything.
  void (*change)(ISigObj3 *);
  // The CheckIntegrity answer expected right after the change; 0 also means that the stored bytes
  // must be the same as before.
  LONG integrity;
};
// Found by GoogleTest through its name, so a failure prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const change_case &c, std::ostream *os) { *os << c.name; }

const change_case changes[] = {
    {"new_ink",
     [](ISigObj3 *s) {
       bstr ink(u"<ink><trace>9 9, 2 2</trace></ink>");
       EXPECT_EQ(s->put_Ink(ink.get()), S_OK);
     },
     2},
    {"extra_data_added",
     [](ISigObj3 *s) {
       bstr key(u"Reference"), value(u"Order 12");
       EXPECT_EQ(s->put_ExtraData(key.get(), value.get()), S_OK);
     },
     2},
    {"extra_data_added_and_removed",
     [](ISigObj3 *s) {
       bstr key(u"Reference"), value(u"Order 12");
       EXPECT_EQ(s->put_ExtraData(key.get(), value.get()), S_OK);
       EXPECT_EQ(s->put_ExtraData(key.get(), nullptr), S_OK);
     },
     0},
    {"no_change", [](ISigObj3 *) {}, 0},
};

class SigObjChanges : public ::testing::TestWithParam<change_case> {};

std::vector<unsigned char> stored_bytes_of(ISigObj *signature) {
  variant data;
  EXPECT_EQ(signature->get_SigData(data.get()), S_OK);
  EXPECT_EQ(V_VT(data.get()), VT_ARRAY | VT_UI1);
  // The expectations above do not stop the function, so this keeps a variant of another type from
  // being read as an array.
  if (V_VT(data.get()) != (VT_ARRAY | VT_UI1)) return {};
  void *bytes = nullptr;
  EXPECT_EQ(SafeArrayAccessData(V_ARRAY(data.get()), &bytes), S_OK);
  const auto *first = static_cast<const unsigned char *>(bytes);
  // Copies cElements bytes of the single dimension while the array is still locked; first must not
  // be used after the unaccess.
  std::vector<unsigned char> out(first, first + V_ARRAY(data.get())->rgsabound[0].cElements);
  SafeArrayUnaccessData(V_ARRAY(data.get()));
  return out;
}

TEST_P(SigObjChanges, ShowInTheBytesGivenNextAndInTheSeal) {
  auto key = key_of(u"the right key");
  auto sealed = signature_sealed_with(key.get());
  // Reading the bytes before the change is part of the test: if the object went on giving these
  // kept bytes afterwards, the comparison below would fail.
  const std::vector<unsigned char> before = stored_bytes_of(sealed.get());  // now kept by the object
  LONG status = -1;
  ASSERT_EQ(sealed->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  ASSERT_EQ(status, 0);

  GetParam().change(sealed.get());
  ASSERT_EQ(sealed->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  EXPECT_EQ(status, GetParam().integrity);
  const std::vector<unsigned char> after = stored_bytes_of(sealed.get());
  // Compares two truths: the bytes must be equal for status 0 and must differ otherwise.
  EXPECT_EQ(after == before, GetParam().integrity == 0);
  // The bytes given are the record as it now is.
  auto copy = new_signature();
  variant data;
  set_bytes(data, after);
  ASSERT_EQ(copy->put_SigData(*data.get()), S_OK);
  EXPECT_EQ(ink_of(copy.get()), ink_of(sealed.get()));
  bstr key_name(u"Reference"), in_copy, in_sealed;
  ASSERT_EQ(copy->get_ExtraData(key_name.get(), in_copy.put()), S_OK);
  ASSERT_EQ(sealed->get_ExtraData(key_name.get(), in_sealed.put()), S_OK);
  EXPECT_EQ(bstr_view(in_copy.get()), bstr_view(in_sealed.get()));
  ASSERT_EQ(copy->CheckIntegrity(key_variant(key.get()), &status), S_OK);
  // The object altered in place answers 2, but a copy loaded from the altered bytes answers 3, the
  // same as for a different key in the integrity test above.
  EXPECT_EQ(status, GetParam().integrity == 0 ? 0 : 3);  // read again, a changed record is intact but not ours
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Changes, SigObjChanges, ::testing::ValuesIn(changes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
