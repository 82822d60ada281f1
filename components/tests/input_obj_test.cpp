// The InputObj class: lengths stored as given, typing through "_Typed"
// within MaxLength, MinLength refusals, Data as UTF-8, the AES-GCM sealing
// (opened here with OpenSSL from the documented layout), refused keys, the
// text withheld once encrypted, the named properties, each operation at
// its position, and a call through a proxy.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apartment.h"
#include "component_support.h"
#include "quillmere/com/input_obj.h"
#include "slot_call.h"

using namespace quillmere::components::testing;
using namespace QmWizCOMLib;
using namespace std::literals;

namespace {

// Answers an empty holder when creation fails; the failure is recorded here with the result of the
// creation.
com_ptr<IInputObj> new_input() {
  auto input = wizard_module().create<IInputObj>(CLSID_InputObj);
  EXPECT_TRUE(input) << std::hex << wizard_module().last_result();
  return input;
}

// Types through the pad's private property; answers the done flag.
bool type(IInputObj *input, std::u16string_view typed) {
  bstr name(u"_Typed");
  variant value;
  set_text(value, typed);
  VARIANT_BOOL done = VARIANT_FALSE;
  // S_OK is expected even when characters are refused. Typing "12345" under a limit of 3 succeeds,
  // keeps "123" and reports the refusal only through the done flag.
  EXPECT_EQ(input->SetProperty(name.get(), *value.get(), &done), S_OK);
  return done == VARIANT_TRUE;
}

// A null string means that there is no text and becomes nullopt, which keeps it apart from an
// allocated empty string. The length comes from the BSTR, so zero units inside the text survive.
std::optional<std::u16string> text_of(IInputObj *input) {
  bstr text;
  EXPECT_EQ(input->get_Text(text.put()), S_OK);
  if (!text.get()) return std::nullopt;
  return std::u16string(bstr_view(text.get()));
}

// Answers an empty vector for VT_EMPTY. An empty byte array would give the same, so tests that
// care about the difference ask data_type instead.
std::vector<unsigned char> data_of(IInputObj *input) {
  variant data;
  EXPECT_EQ(input->get_Data(data.get()), S_OK);
  if (V_VT(data.get()) != (VT_ARRAY | VT_UI1)) {
    EXPECT_EQ(V_VT(data.get()), VT_EMPTY);
    return {};
  }
  // Borrowed from the variant, which still owns it; the bytes have to be copied out before this
  // function returns.
  SAFEARRAY *array = V_ARRAY(data.get());
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  LONG lower = -1;
  SafeArrayGetLBound(array, 1, &lower);
  EXPECT_EQ(lower, 0);
  void *bytes = nullptr;
  EXPECT_EQ(SafeArrayAccessData(array, &bytes), S_OK);
  std::vector<unsigned char> out(static_cast<unsigned char *>(bytes),
                                 static_cast<unsigned char *>(bytes) + array->rgsabound[0].cElements);
  // Releases the lock taken by SafeArrayAccessData. An array that is still locked cannot be
  // destroyed when the variant goes.
  SafeArrayUnaccessData(array);
  return out;
}

VARTYPE data_type(IInputObj *input) {
  variant data;
  EXPECT_EQ(input->get_Data(data.get()), S_OK);
  return V_VT(data.get());
}

// A row's name as a test name: letters and digits, the rest '_'.
template <class Info> std::string case_label(const Info &info) {
  // GoogleTest accepts only letters, digits and underscores here, so "two of four" becomes
  // "two_of_four". Names in one table must stay different after this replacement.
  std::string name = info.param.name;
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// Taking the error clears it, so call this once after each failing call and before the next one.
// The description is compared whole, so a change of wording in the component fails here.
void expect_error(const std::u16string &description) {
  const error_record error = take_error();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.guid, IID_IInputObj);
  EXPECT_EQ(error.source, u"QmWiz.InputObj");
  EXPECT_EQ(error.description, description);
}

// The key counts up from first: three bytes from 9 are 09 0A 0B. Tests rebuild the same run as a
// plain vector to open the sealed data. The caller owns the result and assigns it over a holder's
// contents, so that holder must be empty.
VARIANT key_bytes(size_t n, unsigned char first = 1) {
  variant v;
  std::vector<unsigned char> key(n);
  for (size_t i = 0; i < n; ++i) key[i] = static_cast<unsigned char>(first + i);
  set_bytes(v, key);
  VARIANT out;
  // Passes the array on to the result, so that it outlives the local holder.
  v.move_to(&out);
  return out;
}

// Opens the sealed layout: version 1 | 12-byte nonce | ciphertext | 16-byte
// tag, no additional data; nullopt when the tag does not verify.
std::optional<std::string> open_sealed(const std::vector<unsigned char> &sealed, const std::vector<unsigned char> &key) {
  // 29 bytes is the shortest sealed form, with no ciphertext at all. The check also keeps the
  // subtraction for body from wrapping below zero.
  if (sealed.size() < 1 + 12 + 16 || sealed[0] != 1) return std::nullopt;
  // The key's length picks the cipher. Anything other than 16 or 24 is taken as 32 bytes, so
  // callers must pass one of the three lengths.
  const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_gcm()
                             : key.size() == 24 ? EVP_aes_192_gcm()
                                                : EVP_aes_256_gcm();
  // Frees the context on both the failing and the succeeding return.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const size_t body = sealed.size() - 1 - 12 - 16;
  std::string plain(body, '\0');
  int written = 0, last = 0;
  // Copied because the control call takes a non-const pointer, while sealed is const.
  std::vector<unsigned char> tag(sealed.end() - 16, sealed.end());
  // The order is OpenSSL's: the cipher, the nonce length, then key and nonce, and the expected tag
  // before the final step. The nonce starts at byte 1 and the ciphertext at byte 13. The final
  // step is the one that verifies the tag, so text decrypted before it is discarded on failure.
  if (EVP_DecryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), sealed.data() + 1) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &written, sealed.data() + 13,
                        static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &last) != 1)
    return std::nullopt;
  // GCM adds no padding, so the plain text is exactly as long as the ciphertext and needs no
  // trimming.
  return plain;
}

TEST(InputObj, ANewFieldHasNoLimitsNoTextAndNoEncryption) {
  auto input = new_input();
  // Starts at a value that is not the expected one, so a getter that succeeds without writing is
  // noticed.
  SHORT length = -5;
  EXPECT_EQ(input->get_MinLength(&length), S_OK);
  EXPECT_EQ(length, 0);
  length = -5;
  EXPECT_EQ(input->get_MaxLength(&length), S_OK);
  EXPECT_EQ(length, 0);
  LONG encryption = -1;
  EXPECT_EQ(input->get_EncryptionType(&encryption), S_OK);
  EXPECT_EQ(encryption, 0);
  EXPECT_EQ(text_of(input.get()), std::nullopt);
  EXPECT_EQ(data_type(input.get()), VT_EMPTY);
}

class StoredLength : public ::testing::TestWithParam<SHORT> {};

// Negative lengths read back unchanged too. They count as no limit only where typing and reading
// apply them.
TEST_P(StoredLength, ReadsBackAsGiven) {
  auto input = new_input();
  ASSERT_EQ(input->put_MinLength(GetParam()), S_OK);
  ASSERT_EQ(input->put_MaxLength(GetParam()), S_OK);
  SHORT min = 0, max = 0;
  EXPECT_EQ(input->get_MinLength(&min), S_OK);
  EXPECT_EQ(input->get_MaxLength(&max), S_OK);
  EXPECT_EQ(min, GetParam());
  EXPECT_EQ(max, GetParam());
}

// Covers both ends of the 16-bit range, so storing through a narrower or unsigned type would show.
INSTANTIATE_TEST_SUITE_P(Lengths, StoredLength, ::testing::Values(SHORT(0), SHORT(1), SHORT(4464), SHORT(-1), SHORT(-32768), SHORT(32767)));

// What typing leaves in a field with the given MaxLength, and whether every
// character was taken.
struct typing_case {
  const char *name;
  SHORT max_length;
  std::u16string typed;
  // nullopt stands for a null string from get_Text, which is what an emptied field gives.
  std::optional<std::u16string> text;
  // False as soon as one character or backspace is refused, even if the rest of the typing was
  // taken.
  bool all_taken;
};
void PrintTo(const typing_case &c, std::ostream *out) { *out << c.name; }

// Typing is applied one character at a time. With a limit of 2, "12", backspace, "34" goes 1, 12,
// 1, 13, and the 4 is refused. A surrogate pair counts as one character, so with the same limit it
// leaves room for "a" but not for "b". The row with a zero unit uses the s suffix because a plain
// literal would end at the zero.
const typing_case typing[] = {
    {"plain text without a limit", 0, u"1234", u"1234", true},
    {"a negative limit is none", -1, u"abcdef", u"abcdef", true},
    {"characters past the limit are refused", 3, u"12345", u"123", false},
    {"exactly the limit", 3, u"123", u"123", true},
    {"a backspace deletes the last character", 0, u"12\b3", u"13", true},
    {"a backspace makes room under the limit", 2, u"12\b34", u"13", false},
    {"a backspace with nothing to delete is refused", 0, u"\ba", u"a", false},
    {"deleting everything leaves no text", 0, u"ab\b\b", std::nullopt, true},
    {"a surrogate pair is one character", 2, u"\U0001F58Aab", u"\U0001F58Aa", false},
    {"a backspace deletes a whole pair", 0, u"a\U0001F58A\b", u"a", true},
    {"an empty text types nothing", 0, u"", std::nullopt, true},
    {"a zero unit is a character", 0, u"a\0b"s, u"a\0b"s, true},
};

class Typing : public ::testing::TestWithParam<typing_case> {};

TEST_P(Typing, LeavesTheTextAndTellsWhetherAllWasTaken) {
  const typing_case &c = GetParam();
  auto input = new_input();
  // Set before typing, because the limit decides which characters are taken as they arrive.
  ASSERT_EQ(input->put_MaxLength(c.max_length), S_OK);
  EXPECT_EQ(type(input.get(), c.typed), c.all_taken);
  EXPECT_EQ(text_of(input.get()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Keypad, Typing, ::testing::ValuesIn(typing), case_label<::testing::TestParamInfo<typing_case>>);

TEST(InputObj, TypingStopsAtTheFieldsOwnBoundWithoutALimit) {
  auto input = new_input();
  // One character more than the field holds: 32767 are kept and the last is refused, although
  // MaxLength is still 0.
  EXPECT_FALSE(type(input.get(), std::u16string(32768, u'x')));
  bstr text;
  ASSERT_EQ(input->get_Text(text.put()), S_OK);
  EXPECT_EQ(SysStringLen(text.get()), 32767u);
}

TEST(InputObj, TypingAppendsAcrossCallsAndClearEmptiesOnlyTheText) {
  auto input = new_input();
  ASSERT_EQ(input->put_MaxLength(5), S_OK);
  ASSERT_EQ(input->put_MinLength(1), S_OK);
  EXPECT_TRUE(type(input.get(), u"ab"));
  EXPECT_TRUE(type(input.get(), u"cd"));
  EXPECT_EQ(text_of(input.get()), u"abcd");
  ASSERT_EQ(input->Clear(), S_OK);
  SHORT max = 0, min = 0;
  EXPECT_EQ(input->get_MaxLength(&max), S_OK);
  EXPECT_EQ(input->get_MinLength(&min), S_OK);
  EXPECT_EQ(max, 5);
  EXPECT_EQ(min, 1);
  // Clear kept the minimum of 1, and an empty text is shorter than that, so reading would fail
  // with E_FAIL. The minimum is lifted to let the emptied field be read.
  ASSERT_EQ(input->put_MinLength(0), S_OK);
  EXPECT_EQ(text_of(input.get()), std::nullopt);
  EXPECT_EQ(data_type(input.get()), VT_EMPTY);
}

// Text and Data refuse a text shorter than MinLength, naming themselves.
struct short_case {
  const char *name;
  SHORT min_length;
  std::u16string typed;
  // The message without its leading "Text: " or "Data: ", since both readers report the same
  // count.
  const char16_t *count;  // nullptr: accepted
};
void PrintTo(const short_case &c, std::ostream *out) { *out << c.name; }

// Only a count of exactly one takes the singular "character"; zero takes the plural. A surrogate
// pair is two units but is reported as one character.
const short_case shorts[] = {
    {"two of four", 4, u"ab", u"2 characters typed, at least 4 required"},
    {"one of two", 2, u"a", u"1 character typed, at least 2 required"},
    {"none of one", 1, u"", u"0 characters typed, at least 1 required"},
    {"a pair counts once", 2, u"\U0001F58A", u"1 character typed, at least 2 required"},
    {"exactly the minimum", 2, u"ab", nullptr},
    {"a negative minimum is none", -3, u"", nullptr},
};

class MinLength : public ::testing::TestWithParam<short_case> {};

TEST_P(MinLength, RefusesAShorterText) {
  const short_case &c = GetParam();
  auto input = new_input();
  ASSERT_EQ(input->put_MinLength(c.min_length), S_OK);
  // The done flag is not checked, since a minimum does not restrict typing; it is applied when the
  // text is read.
  type(input.get(), c.typed);
  bstr text;
  variant data;
  if (!c.count) {
    EXPECT_EQ(input->get_Text(text.put()), S_OK);
    EXPECT_EQ(input->get_Data(data.get()), S_OK);
    return;
  }
  EXPECT_EQ(input->get_Text(text.put()), E_FAIL);
  // A refused read leaves null in the out pointer, not a partial text.
  EXPECT_EQ(text.get(), nullptr);
  // Each error is taken before the next read, so the Data check below cannot pass on an error left
  // by Text.
  expect_error(u"Text: "s + c.count);
  EXPECT_EQ(input->get_Data(data.get()), E_FAIL);
  EXPECT_EQ(V_VT(data.get()), VT_EMPTY);
  expect_error(u"Data: "s + c.count);
}

INSTANTIATE_TEST_SUITE_P(Refusals, MinLength, ::testing::ValuesIn(shorts), case_label<::testing::TestParamInfo<short_case>>);

TEST(InputObj, DataIsTheUtf8OfTheText) {
  auto input = new_input();
  type(input.get(), u"A\u00e9\u20ac\U0001F58A");
  // One, two, three and four bytes in turn, ten in all. The last character is a surrogate pair and
  // must become a single four-byte sequence, not two encoded halves.
  const std::vector<unsigned char> expected = {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x96, 0x8A};
  EXPECT_EQ(data_of(input.get()), expected);
}

class KeyLength : public ::testing::TestWithParam<size_t> {};

TEST_P(KeyLength, SealsDataThatOpensWithTheKey) {
  auto input = new_input();
  type(input.get(), u"4711 \u00e9");
  variant key;
  *key.get() = key_bytes(GetParam());
  // The text was typed before the key was set and is sealed all the same, because the encryption
  // applies when Data is read.
  ASSERT_EQ(input->SetEncryption(1, *key.get()), S_OK);
  LONG type_code = 0;
  EXPECT_EQ(input->get_EncryptionType(&type_code), S_OK);
  EXPECT_EQ(type_code, 1);

  // The same run as key_bytes makes with its default start: 1, 2, 3 and so on.
  std::vector<unsigned char> raw(GetParam());
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(1 + i);
  const auto first = data_of(input.get());
  // "4711 " is five bytes and the accented letter two, so seven bytes of text make 36 sealed
  // bytes.
  EXPECT_EQ(first.size(), 1 + 12 + 7 + 16u);
  EXPECT_EQ(open_sealed(first, raw), "4711 \xC3\xA9");
  // A fresh nonce every time.
  const auto second = data_of(input.get());
  // Compares bytes 1 to 12, the nonces. Repeating a nonce under one key breaks GCM, so two reads
  // of the same text must differ here.
  EXPECT_NE(std::vector<unsigned char>(first.begin() + 1, first.begin() + 13),
            std::vector<unsigned char>(second.begin() + 1, second.begin() + 13));
  EXPECT_EQ(open_sealed(second, raw), "4711 \xC3\xA9");
  // Another key does not open it, nor does an altered byte.
  raw[0] ^= 1;
  // Flipping one bit of the key must make the tag fail; the second flip restores the key, so the
  // next check fails for its own reason.
  EXPECT_EQ(open_sealed(first, raw), std::nullopt);
  raw[0] ^= 1;
  auto altered = first;
  // Byte 14 is the second byte of ciphertext, after the version byte and the nonce. Changing it
  // leaves the layout valid, so only the tag can reject it.
  altered[14] ^= 0x80;
  EXPECT_EQ(open_sealed(altered, raw), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(AesGcm, KeyLength, ::testing::Values(size_t(16), size_t(24), size_t(32)));

TEST(InputObj, EncryptedTextIsWithheldAndDataOfNoTextStaysEmpty) {
  auto input = new_input();
  variant key;
  *key.get() = key_bytes(16);
  ASSERT_EQ(input->SetEncryption(1, *key.get()), S_OK);
  // With no text there is nothing to seal: Data stays VT_EMPTY instead of holding an encrypted
  // empty message.
  EXPECT_EQ(data_type(input.get()), VT_EMPTY);
  type(input.get(), u"secret");
  bstr text;
  // The refusal depends on the encryption setting, while Data stays readable because it gives only
  // the sealed form.
  EXPECT_EQ(input->get_Text(text.put()), E_ACCESSDENIED);
  EXPECT_EQ(text.get(), nullptr);
  expect_error(u"Text: the input is encrypted; read Data");
  EXPECT_EQ(data_type(input.get()), VT_ARRAY | VT_UI1);
  // Clear keeps the encryption.
  ASSERT_EQ(input->Clear(), S_OK);
  LONG type_code = 0;
  EXPECT_EQ(input->get_EncryptionType(&type_code), S_OK);
  // Clear drops the text but not the encryption type, so the next text typed is still withheld.
  EXPECT_EQ(type_code, 1);
}

TEST(InputObj, EncryptionTurnedOffGivesTheTextAgain) {
  auto input = new_input();
  variant key;
  *key.get() = key_bytes(32);
  ASSERT_EQ(input->SetEncryption(1, *key.get()), S_OK);
  type(input.get(), u"plain");
  variant none;
  // Type 0 wants no key, and an empty VARIANT says so. The text typed while encryption was on
  // becomes readable again.
  ASSERT_EQ(input->SetEncryption(0, *none.get()), S_OK);
  EXPECT_EQ(text_of(input.get()), u"plain");
  EXPECT_EQ(data_of(input.get()), (std::vector<unsigned char>{'p', 'l', 'a', 'i', 'n'}));
  variant empty;
  set_bytes(empty, {});
  // A byte array without elements also counts as no key, while a real key with type 0 is refused
  // in the table below.
  EXPECT_EQ(input->SetEncryption(0, *empty.get()), S_OK);
}

// SetEncryption's refusals; each leaves the earlier setting as it was.
struct encryption_refusal {
  const char *name;
  LONG type;
  // Fills the holder when the test runs, so each row's key is created and owned inside its own
  // test rather than in the static table.
  std::function<void(variant &)> value;
  const char16_t *description;
};
void PrintTo(const encryption_refusal &c, std::ostream *out) { *out << c.name; }

// Each row breaks one rule. The text key has sixteen characters, a valid length, and fails only
// for being a string; the unknown type comes with a valid key. In the messages, VARIANT type 0 is
// VT_EMPTY and 8 is VT_BSTR.
const encryption_refusal refusals[] = {
    {"a key of 15 bytes", 1, [](variant &v) { *v.get() = key_bytes(15); },
     u"SetEncryption: an AES-GCM key has 16, 24 or 32 bytes, not 15"},
    {"a key of 33 bytes", 1, [](variant &v) { *v.get() = key_bytes(33); },
     u"SetEncryption: an AES-GCM key has 16, 24 or 32 bytes, not 33"},
    {"an empty key", 1, [](variant &v) { set_bytes(v, {}); }, u"SetEncryption: an AES-GCM key has 16, 24 or 32 bytes, not 0"},
    {"no key", 1, [](variant &) {}, u"SetEncryption: an AES-GCM key is a byte array, not VARIANT type 0"},
    {"a text as key", 1, [](variant &v) { set_text(v, u"0123456789abcdef"); },
     u"SetEncryption: an AES-GCM key is a byte array, not VARIANT type 8"},
    {"an unknown type", 2, [](variant &v) { *v.get() = key_bytes(16); },
     u"SetEncryption: 2 is not an encryption type (0 none, 1 AES-GCM)"},
    {"a negative type", -1, [](variant &) {}, u"SetEncryption: -1 is not an encryption type (0 none, 1 AES-GCM)"},
    {"a key with type none", 0, [](variant &v) { *v.get() = key_bytes(16); }, u"SetEncryption: type 0 (none) takes no key"},
};

class EncryptionRefusal : public ::testing::TestWithParam<encryption_refusal> {};

TEST_P(EncryptionRefusal, IsInvalidAndChangesNothing) {
  const encryption_refusal &c = GetParam();
  auto input = new_input();
  variant key;
  *key.get() = key_bytes(24, 9);
  // The key in force is 24 bytes counting from 9, unlike the keys in the table, which count from
  // 1. Had a refused key been stored, the data could not be opened at the end.
  ASSERT_EQ(input->SetEncryption(1, *key.get()), S_OK);
  type(input.get(), u"kept");
  variant value;
  c.value(value);
  EXPECT_EQ(input->SetEncryption(c.type, *value.get()), E_INVALIDARG);
  expect_error(c.description);
  LONG type_code = 0;
  EXPECT_EQ(input->get_EncryptionType(&type_code), S_OK);
  EXPECT_EQ(type_code, 1);
  std::vector<unsigned char> raw(24);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(9 + i);
  // Opening with the first key proves that the key itself survived, which the type code alone
  // would not show.
  EXPECT_EQ(open_sealed(data_of(input.get()), raw), "kept");
}

INSTANTIATE_TEST_SUITE_P(Refusals, EncryptionRefusal, ::testing::ValuesIn(refusals), case_label<::testing::TestParamInfo<encryption_refusal>>);

TEST(InputObj, NamedPropertiesReadTheLengthsAndTheEncryptionType) {
  auto input = new_input();
  ASSERT_EQ(input->put_MinLength(-1), S_OK);
  ASSERT_EQ(input->put_MaxLength(12), S_OK);
  struct read {
    const char16_t *name;
    VARTYPE type;
    LONG value;
  };
  // The odd spellings show that property names ignore case. Lengths come back as VT_I2 and the
  // encryption type as VT_I4, each in the type its own getter uses.
  for (const read &r : {read{u"MinLength", VT_I2, -1}, read{u"maxlength", VT_I2, 12}, read{u"ENCRYPTIONTYPE", VT_I4, 0}}) {
    bstr name(r.name);
    variant value;
    ASSERT_EQ(input->GetProperty(name.get(), value.get()), S_OK);
    ASSERT_EQ(V_VT(value.get()), r.type);
    EXPECT_EQ(r.type == VT_I2 ? V_I2(value.get()) : V_I4(value.get()), r.value);
  }
}

TEST(InputObj, NamedPropertiesWriteTheLengthsAsNumbers) {
  auto input = new_input();
  bstr max(u"MaxLength");
  variant text;
  // A number given as text is converted, so "3" sets a limit of 3.
  set_text(text, u"3");
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(input->SetProperty(max.get(), *text.get(), &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  SHORT length = 0;
  EXPECT_EQ(input->get_MaxLength(&length), S_OK);
  EXPECT_EQ(length, 3);

  VARIANT big{};
  V_VT(&big) = VT_I4;
  // Above 32767, the largest SHORT, so it must be refused and not cut down to 16 bits. The limit
  // of 3 stays.
  V_I4(&big) = 70000;
  EXPECT_EQ(input->SetProperty(max.get(), big, &done), DISP_E_OVERFLOW);
  // The flag still holds true from the successful write above, so this shows that the failing call
  // resets it.
  EXPECT_EQ(done, VARIANT_FALSE);
  expect_error(u"SetProperty: \"MaxLength\" takes a 16-bit number");
  EXPECT_EQ(input->get_MaxLength(&length), S_OK);
  EXPECT_EQ(length, 3);
}

// The names that are refused, and how.
struct name_refusal {
  const char16_t *name;
  // Chooses the call: true writes through SetProperty, false reads through GetProperty.
  bool set;
  HRESULT hr;
  const char16_t *description;
};

TEST(InputObj, NamedPropertiesRefuseUnknownReadOnlyAndWriteOnlyNames) {
  auto input = new_input();
  // Two kinds of refusal are kept apart: a name that is no property at all, and one that exists
  // but does not allow this direction. Text is a member of the interface yet not a named property,
  // so it belongs to the first kind.
  const name_refusal cases[] = {
      {u"Color", false, DISP_E_UNKNOWNNAME, u"GetProperty: no property \"Color\""},
      {u"Color", true, DISP_E_UNKNOWNNAME, u"SetProperty: no property \"Color\""},
      {u"Text", false, DISP_E_UNKNOWNNAME, u"GetProperty: no property \"Text\""},
      {u"_Typed", false, DISP_E_MEMBERNOTFOUND, u"GetProperty: the property \"_Typed\" cannot be read"},
      {u"EncryptionType", true, DISP_E_MEMBERNOTFOUND,
       u"SetProperty: the property \"EncryptionType\" cannot be written (use SetEncryption)"},
  };
  for (const name_refusal &c : cases) {
    bstr name(c.name);
    variant value;
    // Starts as true, so a refusal that leaves the flag alone is caught.
    VARIANT_BOOL done = VARIANT_TRUE;
    EXPECT_EQ(c.set ? input->SetProperty(name.get(), *value.get(), &done) : input->GetProperty(name.get(), value.get()), c.hr);
    if (c.set) {
      EXPECT_EQ(done, VARIANT_FALSE);
    }
    expect_error(c.description);
  }
  // COM treats a null BSTR as an empty string, so this is an unknown name with nothing between the
  // quotes, not a pointer error.
  bstr null_name;
  variant value;
  EXPECT_EQ(input->GetProperty(null_name.get(), value.get()), DISP_E_UNKNOWNNAME);
  expect_error(u"GetProperty: no property \"\"");
}

// Each operation the library calls at its position, shown by its effect.
TEST(InputObj, EachOperationStandsAtItsPosition) {
  auto input = new_input();
  // Held as a plain pointer so that calls go by position; an operation moved within the interface
  // would then show a wrong effect. Positions 1 to 11 are each used once.
  void *object = input.get();
  // The two lengths get different values, so exchanged positions for the minimum and maximum would
  // be seen when they are read back.
  ASSERT_EQ(call_slot<&IInputObj::put_MinLength>(object, slot_of(0, 2), SHORT(-2)), S_OK);
  ASSERT_EQ(call_slot<&IInputObj::put_MaxLength>(object, slot_of(0, 4), SHORT(7)), S_OK);
  SHORT min = 0, max = 0;
  ASSERT_EQ(call_slot<&IInputObj::get_MinLength>(object, slot_of(0, 1), &min), S_OK);
  ASSERT_EQ(call_slot<&IInputObj::get_MaxLength>(object, slot_of(0, 3), &max), S_OK);
  EXPECT_EQ(min, -2);
  EXPECT_EQ(max, 7);

  bstr typed_name(u"_Typed");
  variant typed;
  set_text(typed, u"abc");
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&IInputObj::SetProperty>(object, slot_of(0, 11), typed_name.get(), *typed.get(), &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  bstr text;
  // The text is read before SetEncryption is called below, since afterwards get_Text would answer
  // E_ACCESSDENIED. The minimum of -2 counts as none and does not get in the way.
  ASSERT_EQ(call_slot<&IInputObj::get_Text>(object, slot_of(0, 5), text.put()), S_OK);
  EXPECT_EQ(bstr_view(text.get()), u"abc");
  variant data;
  ASSERT_EQ(call_slot<&IInputObj::get_Data>(object, slot_of(0, 6), data.get()), S_OK);
  EXPECT_EQ(V_VT(data.get()), VT_ARRAY | VT_UI1);

  variant key;
  *key.get() = key_bytes(16);
  ASSERT_EQ(call_slot<&IInputObj::SetEncryption>(object, slot_of(0, 9), LONG(1), *key.get()), S_OK);
  LONG type_code = 0;
  ASSERT_EQ(call_slot<&IInputObj::get_EncryptionType>(object, slot_of(0, 7), &type_code), S_OK);
  EXPECT_EQ(type_code, 1);
  bstr max_name(u"MaxLength");
  variant read;
  ASSERT_EQ(call_slot<&IInputObj::GetProperty>(object, slot_of(0, 10), max_name.get(), read.get()), S_OK);
  EXPECT_EQ(V_I2(read.get()), 7);
  // Comes last because it empties the field, and the empty Data afterwards is its visible effect.
  ASSERT_EQ(call_slot<&IInputObj::Clear>(object, slot_of(0, 8)), S_OK);
  EXPECT_EQ(data_type(input.get()), VT_EMPTY);
}

TEST(InputObj, ThroughAProxyTypesAndBringsItsErrorBack) {
  // Puts this thread in the multithreaded apartment, so its calls to the object go through a
  // proxy. S_FALSE also passes, and it needs the same balancing CoUninitialize.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    // The inner block ends before CoUninitialize, so the proxy is released while COM is still
    // running on this thread. Being declared after the apartment, input is also released before
    // it.
    apartment_thread sta;
    com_ptr<IInputObj> input;
    ASSERT_EQ(sta.create([](REFIID iid, void **out) { return wizard_module().create_raw(CLSID_InputObj, iid, out); },
                         IID_IInputObj, input.put_void()),
              S_OK);
    ASSERT_EQ(input->put_MinLength(3), S_OK);
    EXPECT_TRUE(type(input.get(), u"ab"));
    bstr text;
    EXPECT_EQ(input->get_Text(text.put()), E_FAIL);
    // The error is raised in the object's apartment but read from this thread's error object, so
    // the full text has to come back with the call.
    expect_error(u"Text: 2 characters typed, at least 3 required");
    // The field keeps its state between calls through the proxy: one more character brings "ab" to
    // the minimum of three.
    EXPECT_TRUE(type(input.get(), u"c"));
    EXPECT_EQ(text_of(input.get()), u"abc");
  }
  CoUninitialize();
}

}  // namespace
