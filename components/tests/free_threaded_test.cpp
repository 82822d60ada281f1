// Objects of classes registered (by mistake) with ThreadingModel "Free":
// COM then makes them in the multithreaded apartment and lets every thread
// call them at once. Shared by 64 threads mixing every operation, early- and
// late-bound, each object keeps exact results (and the sanitizer builds see
// no race and no heap fault).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "component_support.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

constexpr int thread_count = 64;
constexpr int rounds_per_thread = 120;

const bool registry_chosen = (use_temporary_registry(), true);

// The signature classes registered, with clsid's ThreadingModel made "Free".
LONG register_free(REFCLSID clsid) {
  if (const HRESULT hr = signature_module().call("DllRegisterServer"); FAILED(hr)) return hr;
  const std::u16string path = u"CLSID\\" + guid_text(clsid) + u"\\InprocServer32";
  HKEY key = nullptr;
  LONG err = RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_SET_VALUE, &key);
  if (err != ERROR_SUCCESS) return err;
  static const char16_t free_model[] = u"Free";
  err = RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"ThreadingModel"), 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(free_model), sizeof free_model);
  RegCloseKey(key);
  return err;
}

class multithreaded_apartment {
 public:
  multithreaded_apartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  multithreaded_apartment(const multithreaded_apartment &) = delete;
  multithreaded_apartment &operator=(const multithreaded_apartment &) = delete;
  ~multithreaded_apartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// Whether p is an object of the component's own class (its vtable), not a
// proxy: only then do the threads really meet inside it.
bool is_component_object(IUnknown *p, REFCLSID clsid) {
  com_ptr<IUnknown> direct;
  if (FAILED(signature_module().create_raw(clsid, IID_IUnknown, direct.put_void()))) return false;
  return *reinterpret_cast<void **>(p) == *reinterpret_cast<void **>(direct.get());
}

// One late-bound call: DISPID id with the arguments given in order.
HRESULT invoke(IDispatch *object, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<UINT>(reversed.size()),
                    flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

VARIANT long_value(LONG v) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = v;
  return value;
}

// What the threads add to the Hash each time: an I4 contributes its four
// bytes, little-endian.
constexpr LONG chunk = 0x5A17C0DE;

// The SHA-256 digests of chunk added 0 to `most` times (OpenSSL, so the
// component is not its own judge).
std::set<std::string> digests_of_whole_chunks(int most) {
  std::set<std::string> digests;
  EVP_MD_CTX *running = EVP_MD_CTX_new();
  EVP_MD_CTX *copy = EVP_MD_CTX_new();
  EVP_DigestInit_ex(running, EVP_sha256(), nullptr);
  const unsigned char bytes[4] = {0xDE, 0xC0, 0x17, 0x5A};
  for (int n = 0; n <= most; ++n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX_copy_ex(copy, running);
    EVP_DigestFinal_ex(copy, digest, &length);
    digests.insert(to_hex(std::vector<unsigned char>(digest, digest + length)));
    EVP_DigestUpdate(running, bytes, sizeof bytes);
  }
  EVP_MD_CTX_free(copy);
  EVP_MD_CTX_free(running);
  return digests;
}

std::string digest_hex(IHash *hash, HRESULT &hr) {
  bstr digest;
  hr = hash->get_Hash(digest.put());
  return to_hex(unpack(digest.get()));
}

// Runs work(thread, round) on 64 threads, each in the MTA; answers the
// number of calls that went wrong.
int on_many_threads(const std::function<bool(int, int)> &work) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t)
    threads.emplace_back([&, t] {
      multithreaded_apartment mta;
      if (FAILED(mta.result())) {
        ++wrong;
        return;
      }
      for (int r = 0; r < rounds_per_thread; ++r)
        if (!work(t, r)) ++wrong;
    });
  for (auto &thread : threads) thread.join();
  return wrong.load();
}

// Every thread mixes Add (early and late bound), get_Hash, Clear, and the
// type's read and write: each digest read is that of a whole number of
// chunks, and afterwards the object computes exactly.
int share_hash(IUnknown *object) {
  com_ptr<IHash> hash;
  if (FAILED(object->QueryInterface(IID_IHash, hash.put_void()))) return -1;
  static const std::set<std::string> whole = digests_of_whole_chunks(thread_count * rounds_per_thread);
  int wrong = on_many_threads([&](int t, int r) {
    HRESULT hr = S_OK;
    switch ((t + r) % 7) {
      case 0:
      case 1: return hash->Add(long_value(chunk)) == S_OK;
      case 2: {
        VARIANT none;
        VariantInit(&none);
        return invoke(hash.get(), 4, DISPATCH_METHOD, {long_value(chunk)}, &none) == S_OK;
      }
      case 3: return whole.count(digest_hex(hash.get(), hr)) == 1 && hr == S_OK;
      case 4: return hash->Clear() == S_OK;
      case 5: {
        LONG type = -1;
        return hash->get_Type(&type) == S_OK && type == HashType_SHA256;
      }
      default: {
        VARIANT type;
        VariantInit(&type);
        return invoke(hash.get(), 1, DISPATCH_PROPERTYPUT, {long_value(HashType_SHA256)}, nullptr) == S_OK &&
               invoke(hash.get(), 1, DISPATCH_PROPERTYGET, {}, &type) == S_OK && V_I4(&type) == HashType_SHA256;
      }
    }
  });
  // Afterwards: exactly the data added since the last Clear.
  HRESULT hr = hash->Clear();
  for (int i = 0; i < 5; ++i)
    if (hash->Add(long_value(chunk)) != S_OK) ++wrong;
  static const std::set<std::string> five = digests_of_whole_chunks(5);
  const std::string digest = digest_hex(hash.get(), hr);
  if (hr != S_OK || five.count(digest) != 1 || digests_of_whole_chunks(4).count(digest) != 0) ++wrong;
  return wrong;
}

// Every thread sets a key of its own type (fresh material) and reads the
// type: always one of the types set; afterwards the last one set.
int share_key(IUnknown *object) {
  com_ptr<IKey> key;
  if (FAILED(object->QueryInterface(IID_IKey, key.put_void()))) return -1;
  static const LONG types[] = {KeyType_MD5, KeyType_SHA1, KeyType_SHA256, KeyType_SHA512};
  VARIANT omitted;
  VariantInit(&omitted);
  V_VT(&omitted) = VT_ERROR;
  V_ERROR(&omitted) = DISP_E_PARAMNOTFOUND;
  int wrong = on_many_threads([&](int t, int r) {
    const LONG mine = types[t % 4];
    if ((t + r) % 3 == 0) return key->Set(mine, omitted) == S_OK;
    LONG type = -1;
    if ((t + r) % 3 == 1) {
      if (key->get_Type(&type) != S_OK) return false;
    } else {
      VARIANT result;
      VariantInit(&result);
      if (invoke(key.get(), 1, DISPATCH_METHOD, {}, &result) != S_OK) return false;
      type = V_I4(&result);
    }
    return type == KeyType_None || std::find(std::begin(types), std::end(types), type) != std::end(types);
  });
  LONG type = -1;
  if (key->Set(KeyType_SHA384, omitted) != S_OK || key->get_Type(&type) != S_OK || type != KeyType_SHA384) ++wrong;
  return wrong;
}

struct shared_case {
  const char *name;
  const CLSID *clsid;
  int (*share)(IUnknown *object);  // the calls that went wrong
};

void PrintTo(const shared_case &c, std::ostream *out) { *out << c.name; }

const shared_case cases[] = {
    {"Hash", &CLSID_Hash, &share_hash},
    {"Key", &CLSID_Key, &share_key},
};

class RegisteredFree : public ::testing::TestWithParam<shared_case> {};

TEST_P(RegisteredFree, SixtyFourThreadsSharingOneObjectGetExactResults) {
  const shared_case &c = GetParam();
  ASSERT_EQ(register_free(*c.clsid), ERROR_SUCCESS);
  multithreaded_apartment mta;
  ASSERT_EQ(mta.result(), S_OK);
  com_ptr<IUnknown> object;
  ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()), S_OK);
  ASSERT_TRUE(is_component_object(object.get(), *c.clsid)) << "made in another apartment: the threads would not meet";
  EXPECT_EQ(c.share(object.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, RegisteredFree, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
