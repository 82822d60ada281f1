/*
 * Stands in for the wizard library's input object and records how it is called. Once
 * put_inputobj_spy_in_place has registered the class, an operation on a spy turns its arguments
 * into text, which goes through answer to note_call with the one shared inputobj_calls record. A
 * suite sets the answers in that record beforehand, reads the log afterwards and calls reset
 * between cases.
 */
#include "jvm/inputobj_spy.h"

#include <cstdio>
#include <initializer_list>

#include "jvm/call_outcome.h"
#include "quillmere/com/input_obj.h"
#include "support/spy_object.h"
#include "support/variant_copy.h"

using namespace QmWizCOMLib;

namespace qmvk_test {

void inputobj_calls::reset() {
  std::lock_guard<std::mutex> guard(lock);
  log.clear();
  length = 0;
  text.reset();
  // Frees whatever the suite stored, such as a byte array, and leaves VT_EMPTY, so the next case
  // starts without an answer for get_Data.
  VariantClear(&data);
  encryption = 0;
  failure = S_OK;
  failure_description.clear();
}

inputobj_calls &inputobj_spy_calls() {
  // Allocated on first use and not deleted here, so the destructor does not run at process exit
  // while a spy might still use the record.
  static inputobj_calls *calls = new inputobj_calls;
  return *calls;
}

namespace {

// The cast to USHORT stops sign extension: -1 becomes 0xffff, not 0xffffffff, which would not fit
// the buffer.
std::string bits_of(SHORT length) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(static_cast<USHORT>(length)));
  return text;
}

// Bytes 1 and 255 in a zero-based array give "VT_ARRAY|VT_UI1 from 0 {01 ff}"; a type other than
// empty or bytes gives only its number.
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
class inputobj_spy final : public spy_object<IInputObj> {
 public:
  STDMETHODIMP get_MinLength(SHORT *length) override { return answer("get_MinLength", {}, [&] { *length = calls().length; }); }
  STDMETHODIMP put_MinLength(SHORT length) override { return answer("put_MinLength", {bits_of(length)}); }
  STDMETHODIMP get_MaxLength(SHORT *length) override { return answer("get_MaxLength", {}, [&] { *length = calls().length; }); }
  STDMETHODIMP put_MaxLength(SHORT length) override { return answer("put_MaxLength", {bits_of(length)}); }
  STDMETHODIMP get_Text(BSTR *text) override {
    // An empty string in the record still yields a BSTR from new_bstr; only nullopt yields the
    // null pointer.
    return answer("get_Text", {}, [&] { *text = calls().text ? new_bstr(*calls().text) : nullptr; });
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
    return note_call(calls(), call_line(operation, arguments), fill);
  }
};

}  // namespace

void put_inputobj_spy_in_place() {
  register_spy_class<spy_factory<inputobj_spy>>(QMVK_TEST_WIZARD_LIBRARY, CLSID_InputObj);
}

}  // namespace qmvk_test
