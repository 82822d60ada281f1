/*
 * Provides a COM signature object that logs the operations called on it as lines of text,
 * arguments included, and then fails or answers as a test has asked. Answers, failure and log live
 * in one record for the whole process, guarded by its mutex, because COM creates the object and
 * the test holds no pointer to it. A test registers the class first, sets the record, calls the
 * native and then reads the log. Three operations that the natives under test do not use return
 * E_NOTIMPL and leave no line.
 */
#include "jvm/sigobj_spy.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>

#include "jvm/call_outcome.h"
#include "quillmere/com/signature.h"
#include "quillmere/jni/com_ptr.h"
#include "support/spy_object.h"
#include "support/variant_copy.h"

using namespace QmSigCOMLib;
using quillmere::jni::com_ptr;

namespace qmvk_test {

// Puts the record back to its neutral state: success, no text, zero numbers and a VT_EMPTY value.
// A new field has to be added here too, or its setting leaks into the next test.
void sigobj_calls::reset() {
  std::lock_guard<std::mutex> guard(lock);
  created_on.clear();
  log.clear();
  // Frees a string or array held in the value and leaves VT_EMPTY; overwriting the VARIANT would
  // leak it.
  VariantClear(&value);
  text.reset();
  flag = VARIANT_FALSE;
  number = 0;
  date = 0.0;
  failure = S_OK;
  failure_description.clear();
  error_info_for.clear();
}

// Created on first use and never deleted, so no destructor can take the record away at process
// exit while a spy object still refers to it.
sigobj_calls &sigobj_spy_calls() {
  static sigobj_calls *calls = new sigobj_calls;
  return *calls;
}

namespace {

std::string number(LONG n) { return std::to_string(n); }
std::string number(SHORT n) { return std::to_string(n); }
// The shortest form that reads back as the same float, so a float sent as
// anything else shows.
std::string number(FLOAT f) {
  char text[32];
  // to_chars writes no terminating zero, so the returned end fixes the length. 1.1f gives "1.1",
  // while the same value widened to double would give "1.100000023841858".
  const auto end = std::to_chars(text, text + sizeof text, f).ptr;
  return std::string(text, end);
}

// A null BSTR is written without quotes and an empty one as "", so the log keeps them apart. The
// length comes from SysStringLen, not from the first zero, so units after an embedded zero show as
// well.
std::string text_of(BSTR b) {
  return b ? quoted_text(std::u16string_view(reinterpret_cast<const char16_t *>(b), SysStringLen(b))) : "null";
}

// The type of a peer the spy was handed, asked through `I`.
template <class I> std::string peer_of(IUnknown *object, const char *name) {
  if (!object) return "null";
  com_ptr<I> peer;
  // An object of another kind is reported in the log line instead of being used through the wrong
  // interface.
  if (FAILED(object->QueryInterface(__uuidof(I), peer.put_void()))) return "not a " + std::string(name);
  // Stays -1 in the line if get_Type fails, since its result is not checked.
  LONG type = -1;
  peer->get_Type(&type);
  return std::string(name) + " of type " + number(type);
}

std::string bytes_of(SAFEARRAY *array) {
  if (!array) return "null array";
  // The loop below reads a single run of bytes, so an array with more dimensions is reported by
  // their number alone.
  if (SafeArrayGetDim(array) != 1) return std::to_string(SafeArrayGetDim(array)) + " dimensions";
  LONG lower = 0;
  SafeArrayGetLBound(array, 1, &lower);
  std::string out = "from " + number(lower) + " {";
  const unsigned char *data = nullptr;
  if (SafeArrayAccessData(array, reinterpret_cast<void **>(const_cast<unsigned char **>(&data))) != S_OK) return out + "locked}";
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    // Exactly enough for a space, two digits and the terminating zero; the data is unsigned, so a
    // byte never takes more than two digits.
    char hex[4];
    std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", data[i]);
    out += hex;
  }
  // Undoes the lock taken by SafeArrayAccessData. A locked array cannot be destroyed, so leaving
  // it out would break the caller's cleanup.
  SafeArrayUnaccessData(array);
  return out + "}";
}

// Types without a case still show up by number, so a native that sent VT_I4 would be logged as
// "VARTYPE 3".
std::string variant_of(const VARIANT &v) {
  switch (V_VT(&v)) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_BSTR: return "VT_BSTR " + text_of(V_BSTR(&v));
    case VT_DISPATCH: return "VT_DISPATCH " + peer_of<IKey>(V_DISPATCH(&v), "Key");
    case VT_ARRAY | VT_UI1: return "VT_ARRAY|VT_UI1 " + bytes_of(V_ARRAY(&v));
    default: return "VARTYPE " + std::to_string(V_VT(&v));
  }
}

// Every operation writes its line, then fails as the suite asks or answers.
class sigobj_spy final : public spy_object<ISigObj3, ISigObj2, ISigObj> {
 public:
  sigobj_spy() {
    std::lock_guard<std::mutex> guard(sigobj_spy_calls().lock);
    // Lets a test see that a peer was created, and on which thread, even if no operation follows.
    sigobj_spy_calls().created_on.push_back(GetCurrentThreadId());
  }

  // Gives a copy because the caller owns and clears what it receives, while the record keeps its
  // value for later calls.
  STDMETHODIMP get_SigData(VARIANT *data) override { return answer("get_SigData", {}, [&] { *data = copy_of(calls().value); }); }
  STDMETHODIMP put_SigData(VARIANT data) override { return answer("put_SigData", {variant_of(data)}); }
  STDMETHODIMP put_SigText(BSTR text) override { return answer("put_SigText", {text_of(text)}); }
  STDMETHODIMP get_SigText(BSTR *text) override { return answer("get_SigText", {}, [&] { *text = answered_text(); }); }
  STDMETHODIMP get_IsCaptured(VARIANT_BOOL *captured) override {
    return answer("get_IsCaptured", {}, [&] { *captured = calls().flag; });
  }
  STDMETHODIMP get_Width(LONG *width) override { return answer("get_Width", {}, [&] { *width = calls().number; }); }
  STDMETHODIMP get_Height(LONG *height) override { return answer("get_Height", {}, [&] { *height = calls().number; }); }
  STDMETHODIMP get_Who(BSTR *who) override { return answer("get_Who", {}, [&] { *who = answered_text(); }); }
  STDMETHODIMP get_Why(BSTR *why) override { return answer("get_Why", {}, [&] { *why = answered_text(); }); }
  STDMETHODIMP get_When(LONG which, DATE *when) override {
    return answer("get_When", {number(which)}, [&] { *when = calls().date; });
  }
  STDMETHODIMP get_AdditionalData(LONG which, VARIANT *data) override {
    return answer("get_AdditionalData", {number(which)}, [&] { *data = copy_of(calls().value); });
  }
  STDMETHODIMP get_Ink(BSTR *ink) override { return answer("get_Ink", {}, [&] { *ink = answered_text(); }); }
  STDMETHODIMP put_Ink(BSTR ink) override { return answer("put_Ink", {text_of(ink)}); }
  STDMETHODIMP Clear() override { return answer("Clear", {}); }
  STDMETHODIMP CheckIntegrity(VARIANT key, LONG *status) override {
    return answer("CheckIntegrity", {variant_of(key)}, [&] { *status = calls().number; });
  }
  STDMETHODIMP CheckSignedData(IHash *hash, LONG *status) override {
    return answer("CheckSignedData", {peer_of<IHash>(hash, "Hash")}, [&] { *status = calls().number; });
  }
  STDMETHODIMP Render(LONG left, LONG top, LONG width, LONG height, FLOAT inkWidth, LONG inkColor, SHORT transparent,
                      SHORT paddingX, SHORT paddingY) override {
    return answer("Render", {number(left), number(top), number(width), number(height), number(inkWidth), number(inkColor),
                             number(transparent), number(paddingX), number(paddingY)});
  }
  STDMETHODIMP RenderRect(LONG left, LONG top, LONG width, LONG height, LONG backColor, LONG inkColor, FLOAT inkWidth,
                          LONG flags, LONG dpi, SHORT paddingX, SHORT paddingY) override {
    return answer("RenderRect", {number(left), number(top), number(width), number(height), number(backColor), number(inkColor),
                                 number(inkWidth), number(flags), number(dpi), number(paddingX), number(paddingY)});
  }

  STDMETHODIMP get_CrossedOut(VARIANT_BOOL *crossedOut) override {
    return answer("get_CrossedOut", {}, [&] { *crossedOut = calls().flag; });
  }
  STDMETHODIMP get_ExtraData(BSTR key, BSTR *value) override {
    return answer("get_ExtraData", {text_of(key)}, [&] { *value = answered_text(); });
  }
  STDMETHODIMP put_ExtraData(BSTR key, BSTR value) override { return answer("put_ExtraData", {text_of(key), text_of(value)}); }
  STDMETHODIMP SetProperty(BSTR, VARIANT, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(BSTR, VARIANT *) override { return E_NOTIMPL; }

  STDMETHODIMP RenderBitmap(BSTR fileName, LONG width, LONG height, BSTR mimeType, FLOAT inkWidth, LONG inkColor, LONG backColor,
                            FLOAT paddingX, FLOAT paddingY, LONG flags, VARIANT *bitmap) override {
    return answer("RenderBitmap",
                  {text_of(fileName), number(width), number(height), text_of(mimeType), number(inkWidth), number(inkColor),
                   number(backColor), number(paddingX), number(paddingY), number(flags)},
                  [&] { *bitmap = copy_of(calls().value); });
  }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP ReadEncodedBitmap(VARIANT bitmap, LONG *status) override {
    return answer("ReadEncodedBitmap", {variant_of(bitmap)}, [&] { *status = calls().number; });
  }

 private:
  static sigobj_calls &calls() { return sigobj_spy_calls(); }

  // The default type is a plain function pointer, to which the empty lambda converts, so
  // operations without a result can leave `fill` out.
  template <class Fill = void (*)()>
  HRESULT answer(const char *operation, std::initializer_list<std::string> arguments, Fill fill = [] {}) {
    // The line is complete before note_call starts, so the calls that peer_of makes on a Key or
    // Hash are over by then.
    return note_call(calls(), call_line(operation, arguments), fill);
  }
  bool supports_error_info(REFIID iid) override {
    // The mutex is not recursive, so this must not be reached from a `fill`, which runs with the
    // lock held.
    std::lock_guard<std::mutex> guard(calls().lock);
    for (const IID &supported : calls().error_info_for)
      if (IsEqualIID(iid, supported)) return true;
    return false;
  }
  // Called with the lock held.
  static BSTR answered_text() { return calls().text ? new_bstr(*calls().text) : nullptr; }
};

}  // namespace

// Registers a factory for CLSID_SigObj, so that creating this class gives a sigobj_spy. It has to
// run before the object under test is created.
void put_sigobj_spy_in_place() {
  register_spy_class<spy_factory<sigobj_spy>>(QMVK_TEST_SIGNATURE_LIBRARY, CLSID_SigObj);
}

}  // namespace qmvk_test
