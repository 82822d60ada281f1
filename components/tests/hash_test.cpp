// The Hash class: digests of every type against published vectors, the
// digest's packing into a BSTR, and the bytes each VARIANT type adds.
#include <gtest/gtest.h>

#include "component_support.h"
#include "quillmere/com/hash.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. A failed creation therefore yields an empty holder, and the type is set only when there is
// an object.
com_ptr<IHash> new_hash(LONG type) {
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  EXPECT_TRUE(hash) << std::hex << signature_module().last_result();
  if (hash) {
    EXPECT_EQ(hash->put_Type(type), S_OK);
  }
  return hash;
}

std::string digest_hex(IHash *hash) {
  bstr digest;
  EXPECT_EQ(hash->get_Hash(digest.put()), S_OK);
  return to_hex(unpack(digest.get()));
}

// 1048576 characters, used both as a long input and as the large middle piece between two small
// ones.
const std::string one_mib(1 << 20, 'a');

struct vector_case {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char *name;
  LONG type;
  const char *empty;
  const char *abc;
  const char *mib;  // 1 MiB of 'a'
};

// The order matters: later tests take the SHA-1 row as vectors[1] and the SHA-256 row as
// vectors[3]. A row inserted before them changes what those tests compare with.
const vector_case vectors[] = {
    {"md5", HashType_MD5, "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72",
     "7202826a7791073fe2787f0c94603278"},
    {"sha1", HashType_SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "454027d64e3b855735552d42230eea1cbd645fa0"},
    {"sha224", HashType_SHA224, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
     "5774ec03f5edd9e96005ce1b77fa7126d1b1212cb951aef509492a4d"},
    {"sha256", HashType_SHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "9bc1b2a288b26af7257a36277ae3816a7d4f16e89c1e7e77d0a5c48bad62b360"},
    {"sha384", HashType_SHA384,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
     "ca5f19365048f25575c940a3c32a60cef4b9c9f46588d364845df15d6d92ebb4b9abe7ea3d65a381f4079c06deac8c2d"},
    {"sha512", HashType_SHA512,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a5"
     "38327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
     "2a9ac94fa54ca49f",
     "f083039442f4a8cee2985641fa49cada4ca54d9bf3de03f9ef9f1f726dbb655d2a844aa1014e54fd239a5b3f37ae46d64744fee51ab2d7f5"
     "fe9b209e90b5ad52"},
};

class HashVectors : public ::testing::TestWithParam<vector_case> {};

// Widens each byte to one UTF-16 unit, which keeps the text the same only for ASCII. A failed
// ASSERT in this helper leaves the helper, not the calling test.
void add_text(IHash *hash, const std::string &ascii) {
  variant v;
  set_text(v, std::u16string(ascii.begin(), ascii.end()));
  ASSERT_EQ(hash->Add(*v.get()), S_OK);
}

// Passes the same bytes as a VT_UI1 array, so a digest that differs from add_text's points at the
// conversion of the text, not at the hashing.
void add_bytes(IHash *hash, const std::string &ascii) {
  variant v;
  set_bytes(v, std::vector<unsigned char>(ascii.begin(), ascii.end()));
  ASSERT_EQ(hash->Add(*v.get()), S_OK);
}

TEST_P(HashVectors, TextAndByteArrayGiveThePublishedDigests) {
  const vector_case &c = GetParam();
  const std::pair<std::string, const char *> inputs[] = {{"", c.empty}, {"abc", c.abc}, {one_mib, c.mib}};
  // Three inputs by two ways of adding make six digests per type. Each gets a new object, so no
  // data carries over from the one before.
  for (const auto &[data, expected] : inputs) {
    for (auto add : {&add_text, &add_bytes}) {
      auto hash = new_hash(c.type);
      ASSERT_TRUE(hash);
      add(hash.get(), data);
      EXPECT_EQ(digest_hex(hash.get()), expected) << c.name << " of " << data.size() << " bytes";
    }
  }
}

// The pieces change VARIANT type midway, "a" as text, "b" as bytes, "c" as text, and must still
// hash as one run of "abc".
TEST_P(HashVectors, PiecesAddUpToTheWhole) {
  const vector_case &c = GetParam();
  auto hash = new_hash(c.type);
  add_text(hash.get(), "a");
  add_bytes(hash.get(), "b");
  add_text(hash.get(), "c");
  EXPECT_EQ(digest_hex(hash.get()), c.abc);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, HashVectors, ::testing::ValuesIn(vectors),
                         [](const auto &info) { return std::string(info.param.name); });

// One large value stands between two single bytes, so an implementation that treats large values
// separately from small ones must still keep them in the order they were added.
TEST(Hash, SmallAndLargeValuesKeepTheirOrder) {
  auto hash = new_hash(HashType_SHA256);
  add_text(hash.get(), "b");
  add_bytes(hash.get(), one_mib);
  add_text(hash.get(), "c");
  EXPECT_EQ(digest_hex(hash.get()), "a8d90c831064705be45b36e0b949a56f73aa84e69fffa153d3b3e56def8ff11b");
  // Changing the type keeps the data, so the same object can now hand back what it hashed, and the
  // order can be checked byte by byte.
  ASSERT_EQ(hash->put_Type(HashType_None), S_OK);
  bstr data;
  ASSERT_EQ(hash->get_Hash(data.put()), S_OK);
  const std::vector<unsigned char> bytes = unpack(data.get());
  // 1048576 + 2 bytes is an even number, so no padding byte is added. An odd total would unpack
  // one byte longer than the data.
  ASSERT_EQ(bytes.size(), one_mib.size() + 2);
  EXPECT_EQ(bytes.front(), 'b');
  EXPECT_EQ(bytes[1], 'a');
  EXPECT_EQ(bytes.back(), 'c');
}

TEST(Hash, DigestIsPackedTwoBytesPerUnitLowByteFirst) {
  auto hash = new_hash(HashType_MD5);
  bstr digest;
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  // Sixteen bytes fill eight units. The first pair, d4 1d, becomes 0x1DD4, and the last pair, 42
  // 7e, becomes 0x7E42.
  ASSERT_EQ(SysStringLen(digest.get()), 8u);  // 16 bytes: d4 1d 8c d9 ...
  EXPECT_EQ(digest.get()[0], 0x1DD4);
  EXPECT_EQ(digest.get()[1], 0xD98C);
  EXPECT_EQ(digest.get()[7], 0x7E42);
}

TEST(Hash, TypeNoneGivesTheDataAndPadsAnOddLastUnit) {
  auto hash = new_hash(HashType_None);
  bstr digest;
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  // No data gives an allocated string of length zero, not a null one.
  EXPECT_NE(digest.get(), nullptr);
  EXPECT_EQ(SysStringLen(digest.get()), 0u);

  add_bytes(hash.get(), "\x01\x02\x03");
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  // Three bytes need two units: 01 02 gives 0x0201, and 03 is padded with a zero high byte to
  // 0x0003. The string's length alone cannot tell this from four bytes ending in zero.
  ASSERT_EQ(SysStringLen(digest.get()), 2u);
  EXPECT_EQ(digest.get()[0], 0x0201);
  EXPECT_EQ(digest.get()[1], 0x0003);
}

TEST(Hash, ReadingTheDigestKeepsTheDataAndClearDropsIt) {
  auto hash = new_hash(HashType_SHA256);
  add_text(hash.get(), "abc");
  EXPECT_EQ(digest_hex(hash.get()), vectors[3].abc);
  // The second read must match the first, so taking a digest must not finish or consume the
  // running state.
  EXPECT_EQ(digest_hex(hash.get()), vectors[3].abc);
  ASSERT_EQ(hash->Clear(), S_OK);
  // The result is the SHA-256 of nothing, which shows that Clear drops the data but keeps the
  // chosen type.
  EXPECT_EQ(digest_hex(hash.get()), vectors[3].empty);
}

TEST(Hash, TheTypeMayBeChosenAfterTheData) {
  auto hash = new_hash(HashType_MD5);
  add_text(hash.get(), "abc");
  // The data arrives while the type is MD5 and is hashed as SHA-1, so the digest cannot depend on
  // the type in force when Add was called.
  ASSERT_EQ(hash->put_Type(HashType_SHA1), S_OK);
  EXPECT_EQ(digest_hex(hash.get()), vectors[1].abc);
}

TEST(Hash, ANewHashComputesSha256) {
  // Created directly because new_hash would set a type and hide the default.
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  ASSERT_TRUE(hash);
  LONG type = -1;
  ASSERT_EQ(hash->get_Type(&type), S_OK);
  EXPECT_EQ(type, HashType_SHA256);
}

TEST(Hash, UnknownTypesAreRefusedWithADescription) {
  for (LONG bad : {7L, -1L, 100L}) {
    auto hash = new_hash(HashType_MD5);
    EXPECT_EQ(hash->put_Type(bad), E_INVALIDARG);
    // Taken straight after the refusal, before another call can replace the thread's error object.
    // Taking it also clears it, so each round sees its own error.
    const error_record error = take_error();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.guid, IID_IHash);
    EXPECT_EQ(error.source, u"QmSig.Hash");
    EXPECT_NE(error.description.find(u"is not a hash type"), std::u16string::npos);
    LONG type = -1;
    hash->get_Type(&type);
    // A refused type leaves the earlier one in force.
    EXPECT_EQ(type, HashType_MD5);
  }
}

TEST(Hash, NullOutPointersAnswerEPointer) {
  auto hash = new_hash(HashType_MD5);
  EXPECT_EQ(hash->get_Type(nullptr), E_POINTER);
  EXPECT_EQ(hash->get_Hash(nullptr), E_POINTER);
}

}  // namespace
