// The capture window shown and waited for: one at a time in the process, its
// outcome taken from the content's event while the apartment's messages are
// dispatched, so that other peers' calls are served meanwhile.
#include "screen_capture.h"

#include <cairo.h>  // the desktop room's windows draw with Cairo

#include <atomic>
#include <ctime>
#include <string>
#include <utility>

#include "../common/bstr.h"
#include "../common/com_ptr.h"
#include "../common/dispatch.h"
#include "../common/error_info.h"
#include "../common/utf8.h"
#include "capture_window.h"
#include "desktop.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

enum : LONG { status_signed = 0, status_cancelled = 1, status_timed_out = 2 };

// One capture window at a time in the process: a capture waiting for its
// window pumps messages, which can let a second Capture in on the same
// thread, and that one could never wait for the first to end.
std::atomic<bool> window_capture_running{false};

class window_capture_slot {
 public:
  window_capture_slot() : taken_(!window_capture_running.exchange(true)) {}
  window_capture_slot(const window_capture_slot &) = delete;
  window_capture_slot &operator=(const window_capture_slot &) = delete;
  ~window_capture_slot() {
    if (taken_) window_capture_running = false;
  }
  explicit operator bool() const { return taken_; }

 private:
  bool taken_;
};

// Today's date as the window shows it, in the local time zone.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = "";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The control's "hWnd" as an X window id; 0 when it holds none.
uint64_t control_window(ISigCtl *control) {
  bstr name(u"hWnd");
  variant value;
  if (FAILED(control->GetProperty(name.get(), value.get()))) return 0;
  variant as_number;
  if (FAILED(dispatch::coerce(*value.get(), VT_UI8, *as_number.get()))) return 0;
  return V_UI8(as_number.get());
}

// The capture's own limit, else the control's CaptureTimeout.
DWORD time_limit(ISigCtl *control, LONG own) {
  if (own > 0) return static_cast<DWORD>(own);
  com_ptr<ISigCtl2> settings;
  LONG limit = 0;
  if (SUCCEEDED(control->QueryInterface(IID_ISigCtl2, settings.put_void())) && settings &&
      SUCCEEDED(settings->get_CaptureTimeout(&limit)) && limit > 0)
    return static_cast<DWORD>(limit);
  return 0;
}

HRESULT fail(HRESULT hr, const capture_reporter &reporter, std::u16string_view what) {
  return report_error(hr, reporter.iid, reporter.source, u"Capture: " + std::u16string(what));
}

}  // namespace

bool screen_capture_possible() { return desktop::display_available(); }

HRESULT capture_on_screen(ISigCtl *control, const capture_arguments &arguments, LONG timeout_ms, LONG *status,
                          const capture_reporter &reporter) {
  window_capture_slot slot;
  if (!slot) return fail(E_ACCESSDENIED, reporter, u"another capture window is open; one capture at a time");
  std::u16string who, why;
  if (HRESULT hr = captured_texts(arguments, who, why, reporter); FAILED(hr)) return hr;
  auto content = capture_window::make({utf8_of(who), utf8_of(why), today()});
  if (!content) return fail(E_OUTOFMEMORY, reporter, u"the capture window's event could not be made");

  std::string error;
  auto shown = desktop::open_window(content, {control_window(control)}, error);
  if (!shown) return fail(E_FAIL, reporter, u"the capture window could not be opened: " + utf16_of(error));
  content->attach(shown.get());
  const capture_outcome outcome = wait_for_outcome(*content, time_limit(control, timeout_ms));
  content->attach(nullptr);
  shown->close();
  shown.reset();

  switch (outcome) {
    case capture_outcome::signed_in: break;
    case capture_outcome::timed_out: *status = status_timed_out; return S_OK;
    case capture_outcome::display_lost: return fail(E_FAIL, reporter, u"the display was lost during the capture");
    case capture_outcome::cancelled:
    case capture_outcome::pending: *status = status_cancelled; return S_OK;
  }
  sigdata::signature_record record;
  record.ink = content->strokes();
  record.pad_name = u"Quillmere capture window";
  if (HRESULT hr = store_captured_signature(control, arguments, std::move(record), reporter); FAILED(hr)) return hr;
  *status = status_signed;
  return S_OK;
}

}  // namespace quillmere::components::signature
