/*
 * Builds a COM error object from a source and a description and sets it on the calling thread,
 * then hands back an HRESULT for the operation to return. The E_NOTIMPL helpers only compose a
 * description and go through report_error. Trouble in building the object never replaces the code
 * being reported.
 */
#include "error_info.h"

#include <new>
#include <string>

#include "bstr.h"
#include "com_ptr.h"

namespace quillmere::components {

namespace {

// ICreateErrorInfo takes zero-terminated strings.
std::u16string terminated(std::u16string_view text) { return std::u16string(text); }

// The result points into s, so s must be a named string that outlives the call using it.
LPOLESTR olestr(std::u16string &s) { return reinterpret_cast<LPOLESTR>(s.data()); }

}  // namespace

HRESULT report_error(HRESULT hr, REFIID iid, std::u16string_view source, std::u16string_view description) try {
  com_ptr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return hr;
  std::u16string source_text = terminated(source);
  std::u16string description_text = terminated(description);
  create->SetGUID(iid);
  create->SetSource(olestr(source_text));
  create->SetDescription(olestr(description_text));
  com_ptr<IErrorInfo> info;
  // SetErrorInfo takes its own reference; info still releases this one.
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) SetErrorInfo(0, info.get());
  return hr;
} catch (const std::bad_alloc &) {
  return hr;  // the failure stands without its description
}

HRESULT not_implemented_yet(REFIID iid, std::u16string_view source, std::u16string_view operation) try {
  // Joining the text can throw before report_error is entered, hence the handler here too.
  return report_error(E_NOTIMPL, iid, source, std::u16string(operation) + u" is not implemented yet");
} catch (const std::bad_alloc &) {
  return E_NOTIMPL;
}

HRESULT reserved_slot(REFIID iid, std::u16string_view source, std::u16string_view operation) try {
  return report_error(E_NOTIMPL, iid, source, std::u16string(operation) + u" is a reserved slot");
} catch (const std::bad_alloc &) {
  return E_NOTIMPL;
}

}  // namespace quillmere::components
