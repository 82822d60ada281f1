// What the WizCtl suites share: a pad in an apartment of its own (made and
// driven there, so that the pen's timer runs in its message loop), a spy
// event sink that records each pad event and what "_InEventHandler" read
// inside it, small fakes of InputObj and ObjectOptions (reached by the pad
// only through their interfaces), and VARIANT and PNG helpers.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apartment.h"
#include "component_support.h"
#include "quillmere/com/wizard.h"

namespace quillmere::components::testing {

// A text as a VARIANT argument (VT_BSTR), owning its string.
class text_arg {
 public:
  explicit text_arg(std::u16string_view t) : text_(t) {
    V_VT(&value_) = VT_BSTR;
    V_BSTR(&value_) = text_.get();
  }
  text_arg(const text_arg &) = delete;
  text_arg &operator=(const text_arg &) = delete;
  const VARIANT &get() const { return value_; }

 private:
  bstr text_;
  VARIANT value_{};
};
inline text_arg text(std::u16string_view t) { return text_arg(t); }

VARIANT long_value(LONG n);
VARIANT bool_value(bool b);
VARIANT nothing();  // VT_EMPTY
VARIANT dispatch_value(IDispatch *object);  // borrowed

HRESULT set_property(QmWizCOMLib::IWizCtl *control, const char16_t *name, const VARIANT &value);
HRESULT get_property(QmWizCOMLib::IWizCtl *control, const char16_t *name, variant &out);
HRESULT add_object(QmWizCOMLib::IWizCtl *control, LONG type, const char16_t *id, LONG x, LONG y, const VARIANT &third,
                   const VARIANT &options = VARIANT{});

// One event as the sink saw it.
struct seen_event {
  std::optional<std::u16string> id;  // none: a null BSTR
  VARTYPE type = VT_EMPTY;
  LONG number = 0;  // the value when VT_I4
  bool in_handler = false;  // "_InEventHandler" read during the call
  bool control_given = false;  // the first argument answers IWizCtl
};

class spy_sink final : public IDispatch {
 public:
  // Called inside each event, with the control, after it is recorded.
  std::function<void(QmWizCOMLib::IWizCtl *control)> during;

  std::vector<seen_event> events();
  // Waits until at least n events arrived; false after the time.
  bool wait_for(std::size_t n, DWORD milliseconds = 5000);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                      UINT *) override;

 private:
  LONG volatile refs_ = 1;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<seen_event> events_;
};

// An IInputObj that keeps what the pad types ("_Typed") and answers a
// "MaxLength"; every other operation is refused.
class fake_input final : public QmWizCOMLib::IInputObj {
 public:
  explicit fake_input(LONG max_length = 0) : max_length_(max_length) {}
  std::vector<std::u16string> typed();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_MinLength(SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_MinLength(SHORT) override { return E_NOTIMPL; }
  STDMETHODIMP get_MaxLength(SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_MaxLength(SHORT) override { return E_NOTIMPL; }
  STDMETHODIMP get_Text(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP get_Data(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP get_EncryptionType(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Clear() override { return E_NOTIMPL; }
  STDMETHODIMP SetEncryption(LONG, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override;
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override;

 private:
  LONG volatile refs_ = 1;
  LONG max_length_;
  std::mutex mutex_;
  std::vector<std::u16string> typed_;
};

// An IObjectOptions answering the options it was given (by exact name);
// any other name is DISP_E_UNKNOWNNAME, as an option not set.
class fake_options final : public QmWizCOMLib::IObjectOptions {
 public:
  fake_options &set(const char16_t *name, const VARIANT &value);  // copied
  ~fake_options();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override;
  STDMETHODIMP SetProperty(BSTR, VARIANT, VARIANT_BOOL *) override { return E_NOTIMPL; }

 private:
  LONG volatile refs_ = 1;
  std::map<std::u16string, VARIANT> values_;
};

// A fresh object of a fake (its one reference owned by the holder).
template <class T, class... A> com_ptr<T> make_fake(A &&...args) {
  return com_ptr<T>::adopt(new T(std::forward<A>(args)...));
}

// A decoded PNG: its pixels as 0xAARRGGBB, top row first.
struct picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  uint32_t rgb(uint32_t x, uint32_t y) const { return at(x, y) & 0xFFFFFF; }
};
// The PNG bytes of a VT_ARRAY | VT_UI1 value; empty when it is none.
picture decode_png(const VARIANT &bytes);
std::vector<unsigned char> bytes_of(const VARIANT &value);

// A single-threaded apartment with a connected pad in it and a spy sink
// attached; every call on the pad goes to the apartment's thread.
class pad_in_apartment {
 public:
  pad_in_apartment();
  ~pad_in_apartment();
  // Runs on the apartment's thread with the pad (direct, not a proxy).
  HRESULT run(std::function<HRESULT(QmWizCOMLib::IWizCtl *pad)> task);
  spy_sink &sink() { return *sink_.get(); }

 private:
  apartment_thread sta_;
  com_ptr<QmWizCOMLib::IWizCtl> pad_;  // used only on the apartment's thread
  com_ptr<spy_sink> sink_;
};

}  // namespace quillmere::components::testing
