// The components' interfaces called from another apartment: every call
// goes through the proxies the modules register, reaches the operation of
// its position on the object's own thread, and brings its error object back.
#include <gtest/gtest.h>

#include "apartment.h"
#include "component_support.h"
#include "positions.h"
#include "quillmere/com/signature.h"
#include "slot_call.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

// Keeps the calling thread in the multithreaded apartment for the length of a test. The tests
// declare it first, so it is destroyed last, after the proxies and the apartment_thread that still
// need COM.
class multithreaded {
 public:
  multithreaded() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~multithreaded() {
    // CoInitializeEx must be balanced only when it succeeded. S_FALSE, for a thread already
    // initialized the same way, counts as success and needs its CoUninitialize too.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// Has the object created by the single-threaded apartment's thread and returns a pointer usable
// from the caller's apartment. A failed creation is recorded with EXPECT, which does not stop the
// test, so callers check the returned pointer before using it.
template <class I> com_ptr<I> proxy_of(apartment_thread &sta, const component_module &module, REFCLSID clsid) {
  com_ptr<I> proxy;
  EXPECT_EQ(sta.create([&](REFIID iid, void **out) { return module.create_raw(clsid, iid, out); }, __uuidof(I),
                       proxy.put_void()),
            S_OK);
  return proxy;
}

// Runs the same rows as the Position fixture, this time across an apartment boundary.
class ThroughAProxy : public ::testing::TestWithParam<position_case> {};

TEST_P(ThroughAProxy, ReachesTheIntendedOperation) {
  multithreaded com;
  ASSERT_TRUE(SUCCEEDED(com.result()));
  apartment_thread sta;
  const position_case &c = GetParam();
  com_ptr<IUnknown> proxy;
  ASSERT_EQ(sta.create([&](REFIID iid, void **out) { return c.module().create_raw(*c.clsid, iid, out); }, *c.fetched,
                       proxy.put_void()),
            S_OK);
  // The slot is taken from the proxy's vtable, which must have the layout of the real interface.
  // The error object is set on the other thread, so finding it here shows that it travelled back
  // with the result.
  EXPECT_EQ(c.call(proxy.get(), c.slot), E_NOTIMPL);
  const error_record error = take_error();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.description, std::u16string(c.operation) + u" is not implemented yet");
}

// Empty while no class has operations still to come.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ThroughAProxy);
INSTANTIATE_TEST_SUITE_P(LibraryCalls, ThroughAProxy, ::testing::ValuesIn(library_positions()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ThroughAProxy, SigCtlKeepsItsWindowAndSignature) {
  multithreaded com;
  apartment_thread sta;
  auto control = proxy_of<ISigCtl2>(sta, signature_module(), CLSID_SigCtl);
  auto signature = proxy_of<ISigObj>(sta, signature_module(), CLSID_SigObj);
  ASSERT_TRUE(control && signature);
  bstr window(u"hWnd");
  VARIANT value{};
  V_VT(&value) = VT_UI8;
  V_UI8(&value) = 77;
  VARIANT_BOOL done = VARIANT_FALSE;
  // The VT_UI8 value crosses inside a VARIANT, so its type is checked as well as its number: a
  // marshaler that narrowed it would still deliver 77.
  ASSERT_EQ(control->SetProperty(window.get(), value, &done), S_OK);
  variant read;
  ASSERT_EQ(control->GetProperty(window.get(), read.get()), S_OK);
  EXPECT_EQ(V_VT(read.get()), VT_UI8);
  EXPECT_EQ(V_UI8(read.get()), 77u);

  ASSERT_EQ(control->putref_Signature(signature.get()), S_OK);
  com_ptr<ISigObj> held;
  ASSERT_EQ(control->get_Signature(held.put()), S_OK);
  // Only presence is tested. Pointers obtained across apartments are proxies, so equality of
  // interface pointers is not a dependable test of identity here.
  EXPECT_TRUE(held);
  // Null is a valid assignment that clears the signature; the getter then answers S_OK with a null
  // pointer.
  ASSERT_EQ(control->putref_Signature(nullptr), S_OK);
  ASSERT_EQ(control->get_Signature(held.put()), S_OK);
  EXPECT_FALSE(held);
}

TEST(ThroughAProxy, HashDigestsAMebibyte) {
  multithreaded com;
  apartment_thread sta;
  auto hash = proxy_of<IHash>(sta, signature_module(), CLSID_Hash);
  ASSERT_TRUE(hash);
  ASSERT_EQ(hash->put_Type(HashType_SHA256), S_OK);
  variant data;
  // 1 << 20 is 1,048,576 bytes, passed in a single Add so that one large argument has to cross the
  // apartment boundary whole.
  set_bytes(data, std::vector<unsigned char>(1 << 20, 'a'));
  ASSERT_EQ(hash->Add(*data.get()), S_OK);
  bstr digest;
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  EXPECT_EQ(to_hex(unpack(digest.get())), "9bc1b2a288b26af7257a36277ae3816a7d4f16e89c1e7e77d0a5c48bad62b360");

  EXPECT_EQ(hash->put_Type(9), E_INVALIDARG);
  const error_record error = take_error();
  ASSERT_TRUE(error.present);
  EXPECT_NE(error.description.find(u"is not a hash type"), std::u16string::npos);

  com_ptr<ISupportErrorInfo> support;
  // Automation clients ask ISupportErrorInfo whether an error object belongs to the interface they
  // called, so the proxy has to answer this query too; S_OK means yes.
  ASSERT_EQ(hash->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IHash), S_OK);
}

TEST(ThroughAProxy, KeySetWithItsOmittedMaterial) {
  multithreaded com;
  apartment_thread sta;
  auto key = proxy_of<IKey>(sta, signature_module(), CLSID_Key);
  ASSERT_TRUE(key);
  VARIANT omitted{};
  V_VT(&omitted) = VT_ERROR;
  V_ERROR(&omitted) = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(key->Set(KeyType_SHA224, omitted), S_OK);
  LONG type = -1;
  ASSERT_EQ(key->get_Type(&type), S_OK);
  EXPECT_EQ(type, KeyType_SHA224);
  EXPECT_EQ(key->Set(2, omitted), E_INVALIDARG);
  EXPECT_TRUE(take_error().present);
}

TEST(ThroughAProxy, FetchedFromTheGlobalInterfaceTableAsItsInterfaceOrIDispatch) {
  multithreaded com;
  apartment_thread sta;
  com_ptr<IGlobalInterfaceTable> git;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             git.put_void()),
            S_OK);
  DWORD cookie = 0;
  // Registration runs on the object's own thread. The local pointer is released when the lambda
  // ends, and the table's reference keeps the object alive until the cookie is revoked.
  ASSERT_EQ(sta.run([&] {
    com_ptr<IUnknown> hash;
    HRESULT hr = signature_module().create_raw(CLSID_Hash, IID_IUnknown, hash.put_void());
    if (SUCCEEDED(hr)) hr = git->RegisterInterfaceInGlobal(hash.get(), IID_IUnknown, &cookie);
    return hr;
  }),
            S_OK);

  com_ptr<IHash> hash;
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IHash, hash.put_void()), S_OK);
  ASSERT_EQ(hash->put_Type(HashType_MD5), S_OK);

  com_ptr<IDispatch> late;
  // Registered as IUnknown, the object can be fetched under other interfaces. MD5 was set through
  // the IHash proxy, so reading it late-bound by the name Type shows that both pointers lead to
  // one object.
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IDispatch, late.put_void()), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(OLESTR("Type"))};
  DISPID id = 0;
  ASSERT_EQ(late->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  variant type;
  ASSERT_EQ(late->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, type.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(type.get()), VT_I4);
  EXPECT_EQ(V_I4(type.get()), HashType_MD5);

  // Both proxies are let go while the object's apartment still runs; then the table's reference is
  // revoked on the thread that registered it.
  hash.reset();
  late.reset();
  EXPECT_EQ(sta.run([&] { return git->RevokeInterfaceFromGlobal(cookie); }), S_OK);
}

}  // namespace
