/*
 * Imitates the wizard control for the suites and records what is done to it. A suite sets answers
 * and failures in one process-wide record; each control method passes its line to note, returns
 * early if that gives a failure, and otherwise answers from the record under its lock. Clicks
 * travel the other way: FireClick builds event arguments, fire hands them to the stored sink, and
 * the sink's result goes back into the record. GetProperty stands apart, with its own failure
 * setting and optional logging. Neither lock is recursive, so both are let go before a sink is
 * called.
 */
#include "jvm/wizctl_spy.h"

#include <ocidl.h>

#include <atomic>
#include <charconv>
#include <cstdio>

#include "jvm/call_outcome.h"
#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/handle.h"
#include "support/spy_object.h"
#include "support/variant_copy.h"

using namespace QmWizCOMLib;
using quillmere::jni::com_ptr;

namespace qmvk_test {

void wizctl_calls::reset() {
  std::lock_guard<std::mutex> guard(lock);
  log.clear();
  log_property_reads = false;
  font_log.clear();
  flag = VARIANT_FALSE;
  width = height = 0;
  zoom = 0.0f;
  // Frees whatever string or interface the variant holds and leaves it VT_EMPTY, which is also the
  // state a fresh record starts in.
  VariantClear(&state);
  create_failure = failure = property_failure = S_OK;
  failure_description.clear();
  // VARIANT is a plain struct without a destructor, so emptying the optional alone would leak its
  // contents; they are cleared first.
  if (event_handle) VariantClear(&*event_handle);
  event_handle.reset();
  if (in_event_handler) VariantClear(&*in_event_handler);
  in_event_handler.reset();
  font = font_kind::ole;
  VariantClear(&click_value);
  click_null_id = false;
  invoke_results.clear();
  sinks_given = 0;
  ResetEvent(wizctl_spy_event());  // the suite's own: the library never resets it
}

wizctl_calls &wizctl_spy_calls() {
  // Allocated once and not deleted, so the record stays usable by calls that arrive while other
  // statics are being destroyed at exit.
  static wizctl_calls *calls = new wizctl_calls;
  return *calls;
}

HANDLE wizctl_spy_event() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

namespace {

std::string number(FLOAT f) {
  // to_chars writes the shortest text that reads back as the same float (1.5f gives "1.5", 1.0f
  // gives "1") and adds no terminator, so the string is built from the returned end pointer.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, f).ptr;
  return std::string(text, end);
}

std::string text_of(BSTR b) {
  // The length comes from the BSTR itself, so embedded NULs are kept. A null BSTR becomes a bare
  // null, which keeps it distinct from an empty string.
  return b ? quoted_text(std::u16string_view(reinterpret_cast<const char16_t *>(b), SysStringLen(b))) : "null";
}

// Writes a line; answers the suite's failure with its error object, or S_OK.
HRESULT note(const std::string &line) { return note_call(wizctl_spy_calls(), line); }

// Shared by the getters: `value` selects the field of the record, and T ties its type to that of
// the out parameter. note runs before the guard is taken because it is handed the whole record,
// lock included. On failure `*out` stays untouched.
template <class T> HRESULT answer(const std::string &line, T *out, T wizctl_calls::*value) {
  if (const HRESULT hr = note(line); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
  *out = wizctl_spy_calls().*value;
  return S_OK;
}

// The control's font: IFont calls are written down, and IFont is refused
// when the suite says the font is no OLE font.
class spy_font final : public com_object<no_late_binding<IDispatch>, IFont> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The setting is read on every query, so a suite can change it after the font has been handed
    // out. Only IFont is refused; other interfaces, and a null `out`, go to the base class.
    if (out && IsEqualIID(iid, IID_IFont) && !ole_font()) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return com_object::QueryInterface(iid, out);
  }

  STDMETHODIMP put_Name(BSTR name) override { return font_note("put_Name(" + text_of(name) + ")"); }
  // CY is an integer scaled by 10,000, so a size of 12.5 is written as 125000.
  STDMETHODIMP put_Size(CY size) override { return font_note("put_Size(" + std::to_string(size.int64) + ")"); }
  // BOOL is written as its integer, so TRUE appears as 1, unlike a VARIANT_BOOL, whose true is -1.
  STDMETHODIMP put_Bold(BOOL v) override { return font_note("put_Bold(" + std::to_string(v) + ")"); }
  STDMETHODIMP put_Italic(BOOL v) override { return font_note("put_Italic(" + std::to_string(v) + ")"); }
  STDMETHODIMP put_Underline(BOOL v) override { return font_note("put_Underline(" + std::to_string(v) + ")"); }
  STDMETHODIMP put_Strikethrough(BOOL v) override { return font_note("put_Strikethrough(" + std::to_string(v) + ")"); }
  STDMETHODIMP put_Weight(SHORT v) override { return font_note("put_Weight(" + std::to_string(v) + ")"); }
  STDMETHODIMP put_Charset(SHORT v) override { return font_note("put_Charset(" + std::to_string(v) + ")"); }
  // Reads are no part of setFont.
  STDMETHODIMP get_Name(BSTR *) override { return font_note("get_Name"); }
  STDMETHODIMP get_Size(CY *) override { return font_note("get_Size"); }
  STDMETHODIMP get_Bold(BOOL *) override { return font_note("get_Bold"); }
  STDMETHODIMP get_Italic(BOOL *) override { return font_note("get_Italic"); }
  STDMETHODIMP get_Underline(BOOL *) override { return font_note("get_Underline"); }
  STDMETHODIMP get_Strikethrough(BOOL *) override { return font_note("get_Strikethrough"); }
  STDMETHODIMP get_Weight(SHORT *) override { return font_note("get_Weight"); }
  STDMETHODIMP get_Charset(SHORT *) override { return font_note("get_Charset"); }
  STDMETHODIMP get_hFont(HFONT *) override { return font_note("get_hFont"); }
  STDMETHODIMP Clone(IFont **) override { return font_note("Clone"); }
  STDMETHODIMP IsEqual(IFont *) override { return font_note("IsEqual"); }
  STDMETHODIMP SetRatio(LONG, LONG) override { return font_note("SetRatio"); }
  STDMETHODIMP QueryTextMetrics(TEXTMETRICOLE *) override { return font_note("QueryTextMetrics"); }
  STDMETHODIMP AddRefHfont(HFONT) override { return font_note("AddRefHfont"); }
  STDMETHODIMP ReleaseHfont(HFONT) override { return font_note("ReleaseHfont"); }
  STDMETHODIMP SetHdc(HDC) override { return font_note("SetHdc"); }

 private:
  static bool ole_font() {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    return wizctl_spy_calls().font != wizctl_calls::font_kind::not_ole;
  }
  // Font calls have a log of their own and succeed even while `failure` is set, since that applies
  // to the control's operations.
  static HRESULT font_note(const std::string &line) {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    wizctl_spy_calls().font_log.push_back(line);
    return S_OK;
  }
};

// The answers live in the shared record, but the font, the sink and the firing count belong to
// each spy. The number that opens a log line is the operation's position, so it has to stay in
// step with the interface.
class wizctl_spy final : public spy_object<IWizCtl> {
 public:
  wizctl_spy() : font_(make<spy_font>()) {}

  STDMETHODIMP get_BackColor(LONG *) override { return note("1 get_BackColor"); }
  STDMETHODIMP put_BackColor(LONG) override { return note("2 put_BackColor"); }
  STDMETHODIMP get_ForeColor(LONG *) override { return note("3 get_ForeColor"); }
  STDMETHODIMP put_ForeColor(LONG) override { return note("4 put_ForeColor"); }
  STDMETHODIMP get_BorderStyle(LONG *) override { return note("5 get_BorderStyle"); }
  STDMETHODIMP put_BorderStyle(LONG) override { return note("6 put_BorderStyle"); }
  STDMETHODIMP get_Enabled(VARIANT_BOOL *) override { return note("7 get_Enabled"); }
  STDMETHODIMP put_Enabled(VARIANT_BOOL) override { return note("8 put_Enabled"); }
  STDMETHODIMP put_Licence(BSTR) override { return note("9 put_Licence"); }
  STDMETHODIMP get_PadConnected(VARIANT_BOOL *) override { return note("10 get_PadConnected"); }
  STDMETHODIMP get_Version(BSTR *) override { return note("11 get_Version"); }
  STDMETHODIMP AboutBox() override { return note("12 AboutBox"); }
  STDMETHODIMP get_Font(IDispatch **font) override {
    // The kind `none` succeeds with a null font. `not_ole` still returns the font object, whose
    // QueryInterface then refuses IFont. The caller receives a reference of its own to the one
    // font this spy keeps.
    if (const HRESULT hr = note("13 get_Font"); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    *font = wizctl_spy_calls().font == wizctl_calls::font_kind::none ? nullptr
                                                                      : com_ptr<IDispatch>::share(static_cast<IDispatch *>(font_.get())).detach();
    return S_OK;
  }
  STDMETHODIMP get_InkingPad(VARIANT_BOOL *out) override { return answer("14 get_InkingPad", out, &wizctl_calls::flag); }
  STDMETHODIMP get_EnableWizardDisplay(VARIANT_BOOL *out) override {
    return answer("15 get_EnableWizardDisplay", out, &wizctl_calls::flag);
  }
  STDMETHODIMP put_EnableWizardDisplay(VARIANT_BOOL v) override {
    return note("16 put_EnableWizardDisplay(" + std::to_string(v) + ")");
  }
  STDMETHODIMP get_PadWidth(LONG *out) override { return answer("17 get_PadWidth", out, &wizctl_calls::width); }
  STDMETHODIMP Reserved18() override { return note("18 Reserved18"); }
  STDMETHODIMP get_PadHeight(LONG *out) override { return answer("19 get_PadHeight", out, &wizctl_calls::height); }
  STDMETHODIMP Reserved20() override { return note("20 Reserved20"); }
  STDMETHODIMP get_Zoom(FLOAT *out) override { return answer("21 get_Zoom", out, &wizctl_calls::zoom); }
  STDMETHODIMP put_Zoom(FLOAT v) override { return note("22 put_Zoom(" + number(v) + ")"); }
  STDMETHODIMP PadConnect(VARIANT_BOOL *out) override { return answer("23 PadConnect", out, &wizctl_calls::flag); }
  STDMETHODIMP PadDisconnect() override { return note("24 PadDisconnect"); }
  STDMETHODIMP Reset() override { return note("25 Reset"); }
  STDMETHODIMP AddObject(LONG type, BSTR id, VARIANT data, VARIANT x, VARIANT y, VARIANT options) override {
    // The variants are passed by value and remain the caller's; they are only read for their text
    // and must not be cleared here.
    return note("26 AddObject(" + std::to_string(type) + ", " + text_of(id) + ", " + variant_text(data) + ", " +
                variant_text(x) + ", " + variant_text(y) + ", " + variant_text(options) + ")");
  }
  STDMETHODIMP AddPrimitive(LONG type, VARIANT x1, VARIANT y1, VARIANT x2, VARIANT y2, VARIANT width,
                            VARIANT options) override {
    return note("27 AddPrimitive(" + std::to_string(type) + ", " + variant_text(x1) + ", " + variant_text(y1) + ", " +
                variant_text(x2) + ", " + variant_text(y2) + ", " + variant_text(width) + ", " + variant_text(options) + ")");
  }
  STDMETHODIMP GetObjectState(BSTR id, VARIANT *state) override {
    // The caller gets a copy, so clearing it leaves the record's state intact for the next call.
    if (const HRESULT hr = note("28 GetObjectState(" + text_of(id) + ")"); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    *state = copy_of(wizctl_spy_calls().state);
    return S_OK;
  }
  STDMETHODIMP SetEventHandler(IDispatch *sink) override {
    if (const HRESULT hr = note(sink ? "29 SetEventHandler(sink)" : "29 SetEventHandler(null)"); FAILED(hr)) return hr;
    // Declared outside the locked block so that the old sink's release happens after sink_lock_ is
    // dropped. That release can run foreign code, which may call back into this spy. When note
    // fails, the previous sink stays in place.
    com_ptr<IDispatch> old;
    {
      std::lock_guard<std::mutex> guard(sink_lock_);
      old = std::move(sink_);
      sink_ = com_ptr<IDispatch>::share(sink);
    }
    if (sink) {
      std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
      ++wizctl_spy_calls().sinks_given;
    }
    return S_OK;  // the old sink is released here, on this thread
  }
  STDMETHODIMP Display() override { return note("30 Display"); }
  STDMETHODIMP FireClick(BSTR id) override {
    // From here on the click succeeds whatever the sink answers; the sink's result is only
    // recorded, and is E_UNEXPECTED when there is no sink.
    if (const HRESULT hr = note("31 FireClick(" + text_of(id) + ")"); FAILED(hr)) return hr;
    VARIANT value, text, sender;
    {
      // The guard ends with this block, before the event is fired, because the sink may call the
      // spy again and need the same lock.
      std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
      value = copy_of(wizctl_spy_calls().click_value);
      V_VT(&text) = VT_BSTR;
      // fire clears its arguments, so the caller's id has to be copied. A null id has length 0 and
      // SysAllocStringLen turns it into an empty string, so a null text is asked for through
      // click_null_id.
      V_BSTR(&text) = wizctl_spy_calls().click_null_id ? nullptr : SysAllocStringLen(id, SysStringLen(id));
    }
    V_VT(&sender) = VT_DISPATCH;
    V_DISPATCH(&sender) = static_cast<IWizCtl *>(this);
    // Pays for the release that VariantClear performs on the sender variant inside fire.
    AddRef();
    // DISPPARAMS holds arguments in reverse, so the handler sees the sender first, then the id,
    // then the value.
    const HRESULT hr = fire(DISPID_PadEvent, DISPATCH_METHOD, {value, text, sender});
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    wizctl_spy_calls().invoke_results.push_back(hr);
    return S_OK;
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    const std::u16string n = name ? std::u16string(reinterpret_cast<const char16_t *>(name), SysStringLen(name)) : u"";
    wizctl_calls &r = wizctl_spy_calls();
    // Held to the end of the method, which is why the line is pushed straight into the log instead
    // of going through note.
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.log_property_reads) r.log.push_back("32 GetProperty(" + text_of(name) + ")");
    if (FAILED(r.property_failure)) return r.property_failure;
    if (n == u"_EventHandle") {
      if (r.event_handle) {
        *value = copy_of(*r.event_handle);
      } else {
        V_VT(value) = VT_UI8;
        V_UI8(value) = reinterpret_cast<UINT_PTR>(wizctl_spy_event());
      }
    } else if (n == u"_InEventHandler") {
      if (r.in_event_handler) {
        *value = copy_of(*r.in_event_handler);
      } else {
        V_VT(value) = VT_BOOL;
        // A count rather than a flag handles nesting: if a handler fires another click, the count
        // goes from 1 to 2 and back to 1, and the outer event still reads as true.
        V_BOOL(value) = firing_.load() > 0 ? VARIANT_TRUE : VARIANT_FALSE;
      }
    } else {
      return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  STDMETHODIMP SetProperty(BSTR name, VARIANT, VARIANT_BOOL *) override { return note("33 SetProperty(" + text_of(name) + ")"); }

  // Calls the sink as the control does; the arguments are cleared after.
  HRESULT fire(DISPID member, WORD flags, std::vector<VARIANT> args) {
    // A reference of its own keeps the sink alive through Invoke, even if the handler replaces it
    // with SetEventHandler, which can take sink_lock_ because it is free by then.
    com_ptr<IDispatch> sink;
    {
      std::lock_guard<std::mutex> guard(sink_lock_);
      sink = sink_;
    }
    HRESULT hr = E_UNEXPECTED;
    if (sink) {
      DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
      ++firing_;
      hr = sink->Invoke(member, IID_NULL, 0, flags, &params, nullptr, nullptr, nullptr);
      --firing_;
    }
    // fire owns the arguments and clears them with or without a sink, so callers must pass values
    // they own and not use them afterwards.
    for (VARIANT &v : args) VariantClear(&v);
    return hr;
  }

 private:
  // Private, so outside code can neither delete a spy nor put one on the stack; its life is
  // governed by the reference count.
  ~wizctl_spy() override = default;
  com_ptr<spy_font> font_;
  std::mutex sink_lock_;
  com_ptr<IDispatch> sink_;
  std::atomic<int> firing_{0};
};

// Refuses as the suite says.
class wizctl_spy_factory final : public spy_factory<wizctl_spy> {
  HRESULT refusal() override {
    // Read at each call, so a suite can change create_failure after the class has been registered.
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    return wizctl_spy_calls().create_failure;
  }
};

}  // namespace

// The type comes before the value so that a 5 sent as VT_I2 and a 5 sent as VT_I4 give different
// text.
std::string variant_text(const VARIANT &v) {
  switch (V_VT(&v)) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I4: return "VT_I4 " + std::to_string(V_I4(&v));
    case VT_I2: return "VT_I2 " + std::to_string(V_I2(&v));
    case VT_INT: return "VT_INT " + std::to_string(V_INT(&v));
    // Narrowed to FLOAT first, so the text carries single precision: 16777217.0 is written as
    // 16777216.
    case VT_R8: return "VT_R8 " + number(static_cast<FLOAT>(V_R8(&v)));
    case VT_BOOL: return "VT_BOOL " + std::to_string(V_BOOL(&v));
    case VT_BSTR: return "VT_BSTR " + text_of(V_BSTR(&v));
    case VT_DISPATCH: return V_DISPATCH(&v) ? "VT_DISPATCH" : "VT_DISPATCH null";
    case VT_ARRAY | VT_UI1: return "VT_ARRAY|VT_UI1";
    // Types without a case, including by-reference ones, show their number: VT_BYREF|VT_I4 is
    // 0x4003 and gives "VARTYPE 16387".
    default: return "VARTYPE " + std::to_string(V_VT(&v));
  }
}

IWizCtl *new_wizctl_spy() { return com_ptr<IWizCtl>::share(new wizctl_spy).detach(); }

HRESULT fire_from(IWizCtl *spy, DISPID member, WORD flags, std::vector<VARIANT> args) {
  // The cast is unchecked, so `spy` must point directly at a wizctl_spy, not at a proxy for one.
  // Ownership of the arguments passes to fire.
  return static_cast<wizctl_spy *>(spy)->fire(member, flags, std::move(args));
}

void put_wizctl_spy_in_place() {
  // Initialising a local static runs the lambda once, even if several threads arrive together;
  // later calls find it done and register nothing.
  static const bool done = [] {
    register_spy_class<wizctl_spy_factory>(QMVK_TEST_WIZARD_LIBRARY, CLSID_WizCtl);
    return true;
  }();
  (void)done;
}

}  // namespace qmvk_test
