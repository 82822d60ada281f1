// Completing a captured record: the text arguments, the time, the binding
// to a Hash (the digest of its data as they are now), the seal (an HMAC made
// by the Key over what the signature data format seals, last, once nothing
// else changes), and the stored bytes handed to a new SigObj in the control.
#include "capture_record.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../common/bstr.h"
#include "../common/com_ptr.h"
#include "../common/dispatch.h"
#include "../common/error_info.h"
#include "../common/utf8.h"
#include "classes.h"
#include "quillmere/com/hash.h"
#include "record_binding.h"
#include "quillmere/com/sigobj.h"
#include "value_bytes.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

class record_completion {
 public:
  explicit record_completion(const capture_reporter &reporter) : reporter_(reporter) {}

  // Who and why: text, or nothing (empty or omitted).
  HRESULT text(const VARIANT &value, std::u16string &out, std::u16string_view what) const {
    const VARIANT &v = dispatch::unwrap(value);
    if (V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL || is_omitted(v)) return S_OK;
    variant text;
    if (FAILED(dispatch::coerce(v, VT_BSTR, *text.get())))
      return fail(DISP_E_TYPEMISMATCH, std::u16string(what) + u" must be a text");
    const BSTR s = V_BSTR(text.get());
    out.assign(reinterpret_cast<const char16_t *>(s), SysStringLen(s));
    if (out.size() > sigdata::max_text_units)
      return fail(E_INVALIDARG, std::u16string(what) + u" is longer than 65,535 characters");
    return S_OK;
  }
  // The digest of the Hash's data at this moment becomes the signed data;
  // the seal comes last, over the finished record.
  HRESULT bind(const VARIANT &value, sigdata::signature_record &record) const {
    return reported(bind_to_hash(value, record));
  }
  HRESULT seal(const VARIANT &value, sigdata::signature_record &record) const {
    return reported(seal_with_key(value, record));
  }
  // A new SigObj holding the record's bytes, put into the control.
  HRESULT store(ISigCtl *control, const sigdata::signature_record &record) const {
    auto bytes = sigdata::write_signature(record);
    if (!bytes) return fail(E_INVALIDARG, utf16_of(bytes.error));
    com_ptr<ISigObj> signature;
    if (HRESULT hr = create_sig_obj(IID_ISigObj, signature.put_void()); FAILED(hr))
      return fail(hr, u"the signature object could not be made");
    variant data;
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.value->size()));
    if (!array) return fail(E_OUTOFMEMORY, u"out of memory");
    V_VT(data.get()) = VT_ARRAY | VT_UI1;
    V_ARRAY(data.get()) = array;  // owned by `data` from here
    void *target = nullptr;
    if (FAILED(SafeArrayAccessData(array, &target))) return fail(E_UNEXPECTED, u"out of memory");
    std::memcpy(target, bytes.value->data(), bytes.value->size());
    SafeArrayUnaccessData(array);
    if (HRESULT hr = signature->put_SigData(*data.get()); FAILED(hr)) return hr;
    return control->putref_Signature(signature.get());
  }

 private:
  HRESULT reported(const binding_outcome &outcome) const {
    return outcome || outcome.what.empty() ? outcome.hr : fail(outcome.hr, outcome.what);
  }
  HRESULT fail(HRESULT hr, std::u16string_view what) const {
    return report_error(hr, reporter_.iid, reporter_.source, u"Capture: " + std::u16string(what));
  }

  const capture_reporter &reporter_;
};

// Now in UTC, milliseconds since 1970.
int64_t now_ms() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;  // 100 ns since 1601
  return static_cast<int64_t>((ticks - 116444736000000000ull) / 10000);
}

}  // namespace

HRESULT captured_texts(const capture_arguments &arguments, std::u16string &who, std::u16string &why,
                       const capture_reporter &reporter) {
  const record_completion completion(reporter);
  if (HRESULT hr = completion.text(arguments.who, who, u"who"); FAILED(hr)) return hr;
  return completion.text(arguments.why, why, u"why");
}

HRESULT store_captured_signature(ISigCtl *control, const capture_arguments &arguments,
                                 sigdata::signature_record record, const capture_reporter &reporter) {
  const record_completion completion(reporter);
  if (HRESULT hr = captured_texts(arguments, record.who, record.why, reporter); FAILED(hr)) return hr;
  record.captured_at_ms = now_ms();
  record.application = u"QmSig 3.3.0";
  if (HRESULT hr = completion.bind(arguments.hash, record); FAILED(hr)) return hr;
  if (HRESULT hr = completion.seal(arguments.key, record); FAILED(hr)) return hr;
  return completion.store(control, record);
}

}  // namespace quillmere::components::signature
