#include "jvm/inputobj_spy.h"

#include <cstdio>
#include <initializer_list>

#include "jvm/call_outcome.h"
#include "quillmere/com/input_obj.h"
#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/com_object.h"
#include "support/jvm.h"
#include "support/variant_copy.h"

using namespace QmWizCOMLib;
using quillmere::jni::com_ptr;

namespace qmvk_test {

void inputobj_calls::reset() {
  std::lock_guard<std::mutex> guard(lock);
  log.clear();
  length = 0;
  text.reset();
  VariantClear(&data);
  encryption = 0;
  failure = S_OK;
  failure_description.clear();
}

inputobj_calls &inputobj_spy_calls() {
  static inputobj_calls *calls = new inputobj_calls;
  return *calls;
}

namespace {

std::string bits_of(SHORT length) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(static_cast<USHORT>(length)));
  return text;
}

std::string variant_of(const VARIANT &v) {
  if (V_VT(&v) == VT_EMPTY) return "VT_EMPTY";
  if (V_VT(&v) != (VT_ARRAY | VT_UI1)) return "VARTYPE " + std::to_string(V_VT(&v));
  SAFEARRAY *array = V_ARRAY(&v);
  if (!array) return "VT_ARRAY|VT_UI1 null array";
  if (SafeArrayGetDim(array) != 1) return std::to_string(SafeArrayGetDim(array)) + " dimensions";
  LONG lower = 0;
  SafeArrayGetLBound(array, 1, &lower);
  std::string out = "VT_ARRAY|VT_UI1 from " + std::to_string(lower) + " {";
  void *data = nullptr;
  if (SafeArrayAccessData(array, &data) != S_OK) return out + "locked}";
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", static_cast<const unsigned char *>(data)[i]);
    out += hex;
  }
  SafeArrayUnaccessData(array);
  return out + "}";
}

// Every operation writes its line, then fails as the suite asks or answers.
class inputobj_spy final : public com_object<IInputObj, ISupportErrorInfo> {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override { return E_NOTIMPL; }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return IsEqualIID(iid, IID_IInputObj) ? S_OK : S_FALSE; }

  STDMETHODIMP get_MinLength(SHORT *length) override { return answer("get_MinLength", {}, [&] { *length = calls().length; }); }
  STDMETHODIMP put_MinLength(SHORT length) override { return answer("put_MinLength", {bits_of(length)}); }
  STDMETHODIMP get_MaxLength(SHORT *length) override { return answer("get_MaxLength", {}, [&] { *length = calls().length; }); }
  STDMETHODIMP put_MaxLength(SHORT length) override { return answer("put_MaxLength", {bits_of(length)}); }
  STDMETHODIMP get_Text(BSTR *text) override {
    return answer("get_Text", {}, [&] {
      const auto &t = calls().text;
      *text = t ? SysAllocStringLen(reinterpret_cast<const OLECHAR *>(t->data()), static_cast<UINT>(t->size())) : nullptr;
    });
  }
  STDMETHODIMP get_Data(VARIANT *data) override { return answer("get_Data", {}, [&] { *data = copy_of(calls().data); }); }
  STDMETHODIMP get_EncryptionType(LONG *type) override {
    return answer("get_EncryptionType", {}, [&] { *type = calls().encryption; });
  }
  STDMETHODIMP Clear() override { return answer("Clear", {}); }
  STDMETHODIMP SetEncryption(LONG type, VARIANT value) override {
    return answer("SetEncryption", {std::to_string(type), variant_of(value)});
  }
  STDMETHODIMP GetProperty(BSTR, VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP SetProperty(BSTR, VARIANT, VARIANT_BOOL *) override { return E_NOTIMPL; }

 private:
  static inputobj_calls &calls() { return inputobj_spy_calls(); }

  template <class Fill = void (*)()>
  HRESULT answer(const char *operation, std::initializer_list<std::string> arguments, Fill fill = [] {}) {
    std::string line = std::string(operation) + "(";
    for (const std::string &argument : arguments) line += (line.back() == '(' ? "" : ", ") + argument;
    std::lock_guard<std::mutex> guard(calls().lock);
    calls().log.push_back(line + ")");
    if (FAILED(calls().failure)) {
      com_ptr<ICreateErrorInfo> create;
      if (SUCCEEDED(CreateErrorInfo(create.put()))) {
        create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(calls().failure_description.c_str())));
        com_ptr<IErrorInfo> info;
        create->QueryInterface(IID_IErrorInfo, info.put_void());
        SetErrorInfo(0, info.get());
      }
      return calls().failure;
    }
    fill();
    return S_OK;
  }
};

class inputobj_spy_factory final : public com_object<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto spy = make<inputobj_spy>();
    return spy->QueryInterface(iid, out);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

void put_inputobj_spy_in_place() {
  // The proxies of the wizard interfaces come with the wizard library.
  static const HMODULE wizard_library = LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_WIZARD_LIBRARY));
  (void)wizard_library;
  quillmere::jni::STAThread *sta = quillmere::jni::STAThread::instance(java_vm());
  run_on_apartment(*sta, [](JNIEnv *) {
    DWORD cookie = 0;
    auto factory = make<inputobj_spy_factory>();
    CoRegisterClassObject(CLSID_InputObj, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
}

}  // namespace qmvk_test
