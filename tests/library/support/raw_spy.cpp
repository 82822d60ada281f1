/*
 * Builds COM objects whose function table is filled at run time from a raw_spy_layout. The
 * constructor lays the slots out in a vector and points the object's first member at them, so a
 * call through the interface pointer reaches a plain function that gets the object's address as
 * its first argument. The ISupportErrorInfo face forwards its IUnknown calls to its owner, so both
 * faces share one reference count and the last release deletes both.
 */
#include "support/raw_spy.h"

#include <atomic>

namespace qmvk_test {

namespace {

class raw_spy;

// The spy's ISupportErrorInfo, a second face of the same object.
class error_support final : public ISupportErrorInfo {
 public:
  explicit error_support(raw_spy *owner) : owner_(owner) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  raw_spy *owner_;
};

// Must stay without virtual functions: they would put the compiler's own table pointer ahead of
// vtable_.
class raw_spy {
 public:
  // The IIDs are copied, so the layout need not outlive the call; its pointers must not be null.
  explicit raw_spy(const raw_spy_layout &layout) : error_info_for_(*layout.error_info_for), support_(this) {
    for (const IID *answered : layout.answers) answers_.push_back(*answered);
    // Two words before the slots, where a compiled vtable keeps its offset
    // and type: nothing that reads them reads past the allocation.
    table_.assign(prefix + layout.slots, entry(&not_spied));
    table_[0] = table_[1] = nullptr;
    void **vtable = table_.data() + prefix;
    vtable[0] = entry(&query_interface);
    vtable[1] = entry(&add_ref);
    vtable[2] = entry(&release);
    vtable[3] = entry(&type_info_count);
    // `at` counts from vtable, not table_: position 1 gives slot 7, which is table_[9]. It must be
    // below layout.slots, and 0 to 3 would replace the entries set above.
    for (const auto &[at, function] : layout.operations) vtable[at] = function;
    // Points into table_'s buffer, so table_ must not grow or be reassigned after this.
    vtable_ = vtable;
  }
  IUnknown *unknown() { return reinterpret_cast<IUnknown *>(this); }
  bool supports_error_info(REFIID iid) const { return IsEqualIID(iid, error_info_for_); }

  static HRESULT STDMETHODCALLTYPE query_interface(void *self, REFIID iid, void **out) {
    auto *spy = static_cast<raw_spy *>(self);
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || spy->poses_as(iid)) {
      *out = self;
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
      *out = static_cast<ISupportErrorInfo *>(&spy->support_);
    } else {
      return E_NOINTERFACE;
    }
    add_ref(self);
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE add_ref(void *self) { return ++static_cast<raw_spy *>(self)->references_; }
  static ULONG STDMETHODCALLTYPE release(void *self) {
    auto *spy = static_cast<raw_spy *>(self);
    const ULONG left = --spy->references_;
    // The count goes with the spy, hence the copy in `left`.
    if (left == 0) delete spy;
    return left;
  }
  static HRESULT STDMETHODCALLTYPE type_info_count(void *, UINT *count) {
    if (count) *count = 0;
    return S_OK;
  }
  // Every other operation, IDispatch's last three among them.
  static HRESULT STDMETHODCALLTYPE not_spied(void *) { return E_NOTIMPL; }

 private:
  bool poses_as(REFIID iid) const {
    for (const IID &answered : answers_)
      if (IsEqualIID(iid, answered)) return true;
    return false;
  }

  static constexpr std::size_t prefix = 2;
  void **vtable_;  // first: the object's address is its interface pointer
  std::vector<IID> answers_;
  IID error_info_for_;
  error_support support_;
  // Starts at zero; the com_ptr from make_raw_spy holds the first reference.
  std::atomic<ULONG> references_{0};
  std::vector<void *> table_;
};

STDMETHODIMP error_support::QueryInterface(REFIID iid, void **out) { return raw_spy::query_interface(owner_, iid, out); }
STDMETHODIMP_(ULONG) error_support::AddRef() { return raw_spy::add_ref(owner_); }
STDMETHODIMP_(ULONG) error_support::Release() { return raw_spy::release(owner_); }
STDMETHODIMP error_support::InterfaceSupportsErrorInfo(REFIID iid) {
  return owner_->supports_error_info(iid) ? S_OK : S_FALSE;
}

}  // namespace

quillmere::jni::com_ptr<IUnknown> make_raw_spy(const raw_spy_layout &layout) {
  return quillmere::jni::com_ptr<IUnknown>::share((new raw_spy(layout))->unknown());
}

}  // namespace qmvk_test
