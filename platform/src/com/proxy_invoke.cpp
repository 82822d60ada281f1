// One call through an interface proxy. Every parameter goes through four
// steps, driven by its kind from the method's description:
//   prepare  (caller's thread)  in-values to packets, copies where the
//                               caller keeps ownership
//   unpack   (home thread)      packets to the object's own pointers
//   settle   (home thread)      release what the call borrowed, out-values
//                               to packets
//   deliver  (caller's thread)  packets to pointers of the caller's
//                               apartment
// and abandon (caller's thread) undoes prepare when the call did not run.
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include <qm/com_proxy.h>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/channel.h"
#include "com/packet.h"
#include "com/proxy_manager.h"
#include "com/stub.h"
#include "com/thread_state.h"
#include "com/variant_marshal.h"

namespace qm::com {

namespace {

// Argument copies for a call that passes DISPPARAMS. pointer refers to params within the same
// object, so the state must stay where it was built; param_state holds it on the heap, and moving
// the unique_ptr leaves it in place.
struct dispatch_state {
  DISPPARAMS params{};
  DISPPARAMS *pointer = &params;
  std::vector<VARIANT> args;
  std::vector<unsigned char> converted_in;   // byref targets converted by prepare
  std::vector<unsigned char> converted_out;  // byref targets converted by settle
};

// What one parameter needs across the steps. The fields record what has been done so far, so that
// settle, deliver and abandon undo just that.
struct param_state {
  // Address of the argument slot the thunk reads, in the same shape as argv_[k]. It starts as the
  // caller's own slot and is redirected when the callee must see another value.
  void *home_arg = nullptr;
  IUnknown *packet_in = nullptr;
  IUnknown *packet_out = nullptr;
  void *home_value = nullptr;
  // The out-pointer argument as the callee sees it: null if the caller passed null, else the
  // address of home_value. home_arg then points here, which gives the callee the same levels of
  // indirection as the caller's slot.
  void *home_holder = nullptr;
  // Left uninitialised until prepare_one sets it up; owns_copy tells whether it may be read or
  // cleared.
  VARIANT copy;
  VARIANT *copy_pointer = nullptr;
  SAFEARRAY *array_copy = nullptr;
  bool owns_copy = false;
  // Kept apart from converted_out because the method may put interfaces into a value or take them
  // out during the call.
  bool converted_in = false;
  bool converted_out = false;
  std::unique_ptr<dispatch_state> dispatch;
};

// Empties the slot before releasing, so a second release of the same slot does nothing, even if
// Release runs code that comes back here.
void release(IUnknown *&p) {
  if (IUnknown *q = p) {
    p = nullptr;
    q->Release();
  }
}

void release(void *&p) {
  if (void *q = p) {
    p = nullptr;
    static_cast<IUnknown *>(q)->Release();
  }
}

// Later failures do not replace the first, and success codes are not stored.
void keep_first(HRESULT &first, HRESULT hr) {
  if (SUCCEEDED(first) && FAILED(hr)) first = hr;
}

bool is_byref(const VARIANT &v) { return (v.vt & VT_BYREF) != 0; }

class call_frame {
 public:
  // The two arrays have different limits, as home_argv_ on the heap has an extra slot: 7
  // parameters use inline storage for both, 8 keep states_ inline but take a heap array of 9
  // pointers, and 9 use the heap for both.
  call_frame(const qm_method_desc &method, void **argv, apartment *client)
      : method_(method), argv_(argv), client_(client) {
    if (method.count <= inline_count) {
      states_ = inline_states_;
    } else {
      heap_states_ = std::make_unique<param_state[]>(method.count);
      states_ = heap_states_.get();
    }
    if (method.count < inline_count) {
      home_argv_ = inline_argv_;
    } else {
      heap_argv_ = std::make_unique<void *[]>(method.count + 1);
      home_argv_ = heap_argv_.get();
    }
  }

  HRESULT prepare();
  void unpack_and_call(stub *target, REFIID iid, qm_proxy_thunk thunk, apartment *home);
  HRESULT deliver();
  void abandon(unsigned prepared);

  unsigned count() const { return method_.count; }

 private:
  // For QM_PARAM_IID_IS_OUT the interface is named at run time by another argument, whose argv_
  // entry is read as the address of the IID; other kinds carry it in the description.
  const IID &iid_of(unsigned k) const {
    const qm_param_desc &p = method_.params[k];
    if (p.kind == QM_PARAM_IID_IS_OUT) return *static_cast<const IID *>(argv_[p.iid_param]);
    return *p.iid;
  }
  HRESULT prepare_one(unsigned k);
  HRESULT unpack_one(unsigned k, apartment *home);
  HRESULT settle_one(unsigned k, apartment *home, HRESULT result);

  static constexpr unsigned inline_count = 8;
  const qm_method_desc &method_;
  void **argv_;
  apartment *client_;
  param_state inline_states_[inline_count];
  std::unique_ptr<param_state[]> heap_states_;
  param_state *states_;
  void *inline_argv_[inline_count] = {};
  std::unique_ptr<void *[]> heap_argv_;
  void **home_argv_;

 public:
  HRESULT result = S_OK;       // the method's HRESULT
  HRESULT out_error = S_OK;    // a failure marshalling the results
};

HRESULT call_frame::prepare() {
  for (unsigned k = 0; k < method_.count; ++k) {
    const HRESULT hr = prepare_one(k);
    if (FAILED(hr)) {
      // k + 1 includes the parameter that failed, because it may already hold a copy or a
      // half-done conversion: if parameter 2 fails, 0, 1 and 2 are undone.
      abandon(k + 1);
      return hr;
    }
  }
  return S_OK;
}

HRESULT call_frame::prepare_one(unsigned k) {
  param_state &st = states_[k];
  void *arg = argv_[k];
  // The default passes the caller's slot through unchanged: both sides share one address space, so
  // plain values and buffers need no copy.
  st.home_arg = arg;
  switch (method_.params[k].kind) {
    case QM_PARAM_OUTER:
      // An object cannot be aggregated across apartments, so a non-null outer is refused before
      // the call.
      return *static_cast<IUnknown **>(arg) ? CLASS_E_NOAGGREGATION : S_OK;
    case QM_PARAM_ITF_IN:
      st.home_arg = &st.home_value;
      return pack_interface(*static_cast<IUnknown **>(arg), iid_of(k), client_, &st.packet_in);
    case QM_PARAM_ITF_OUT:
    case QM_PARAM_IID_IS_OUT:
    case QM_PARAM_ITF_INOUT: {
      void **caller = *static_cast<void ***>(arg);
      st.home_holder = caller ? &st.home_value : nullptr;
      st.home_arg = &st.home_holder;
      if (method_.params[k].kind == QM_PARAM_ITF_INOUT && caller && *caller)
        return pack_interface(static_cast<IUnknown *>(*caller), iid_of(k), client_, &st.packet_in);
      return S_OK;
    }
    case QM_PARAM_VARIANT_IN:
    case QM_PARAM_PVARIANT_IN: {
      const bool by_pointer = method_.params[k].kind == QM_PARAM_PVARIANT_IN;
      const VARIANT *v = by_pointer ? *static_cast<VARIANT **>(arg) : static_cast<VARIANT *>(arg);
      // A variant without interfaces goes through as it is, with owns_copy still false.
      if (!v || !variant_has_interfaces(v)) return S_OK;
      // The caller keeps its value: the callee gets a copy of its own.
      VariantInit(&st.copy);
      HRESULT hr = VariantCopy(&st.copy, v);
      if (FAILED(hr)) return hr;
      // Set before the conversion, so that abandon still clears the copy if the conversion fails.
      st.owns_copy = true;
      st.converted_in = true;
      if (by_pointer) {
        st.copy_pointer = &st.copy;
        st.home_arg = &st.copy_pointer;
      } else {
        st.home_arg = &st.copy;
      }
      return variant_to_neutral(&st.copy, client_);
    }
    case QM_PARAM_PVARIANT_INOUT: {
      VARIANT *v = *static_cast<VARIANT **>(arg);
      if (!v || !variant_has_interfaces(v)) return S_OK;
      // The caller's own variant is converted in place, so the flag comes first: abandon then
      // turns it back even after a failed conversion.
      st.converted_in = true;
      return variant_to_neutral(v, client_);
    }
    case QM_PARAM_SAFEARRAY_IN: {
      SAFEARRAY *a = *static_cast<SAFEARRAY **>(arg);
      if (!a || !array_has_interfaces(a)) return S_OK;
      HRESULT hr = SafeArrayCopy(a, &st.array_copy);
      if (FAILED(hr)) return hr;
      st.home_arg = &st.array_copy;
      return array_to_neutral(st.array_copy, client_);
    }
    case QM_PARAM_PSAFEARRAY_INOUT: {
      SAFEARRAY **pa = *static_cast<SAFEARRAY ***>(arg);
      if (!pa || !*pa || !array_has_interfaces(*pa)) return S_OK;
      st.converted_in = true;
      return array_to_neutral(*pa, client_);
    }
    case QM_PARAM_DISPPARAMS: {
      DISPPARAMS *dp = *static_cast<DISPPARAMS **>(arg);
      if (!dp || (dp->cArgs && !dp->rgvarg)) return S_OK;
      // Arguments are the callee's copies, as after a real transmission;
      // VT_BYREF ones still point at the caller's values (in-out).
      auto d = std::make_unique<dispatch_state>();
      d->params = *dp;
      d->args.resize(dp->cArgs);
      d->converted_in.assign(dp->cArgs, 0);
      d->converted_out.assign(dp->cArgs, 0);
      for (auto &a : d->args) VariantInit(&a);
      d->params.rgvarg = d->args.empty() ? nullptr : d->args.data();
      st.home_arg = &d->pointer;
      dispatch_state *raw = d.get();
      // Stored before any argument is copied, so abandon can find and clear the ones done so far.
      st.dispatch = std::move(d);
      HRESULT first = S_OK;
      for (UINT i = 0; i < dp->cArgs; ++i) {
        const HRESULT hr = VariantCopy(&raw->args[i], &dp->rgvarg[i]);
        if (FAILED(hr)) {
          keep_first(first, hr);
          continue;
        }
        if (variant_has_interfaces(&raw->args[i])) {
          raw->converted_in[i] = 1;
          keep_first(first, variant_to_neutral(&raw->args[i], client_));
        }
      }
      return first;
    }
    default:
      return S_OK;
  }
}

HRESULT call_frame::unpack_one(unsigned k, apartment *home) {
  param_state &st = states_[k];
  switch (method_.params[k].kind) {
    case QM_PARAM_ITF_IN:
    case QM_PARAM_ITF_INOUT:
      // No packet means the caller passed null, and home_value stays null for the callee.
      return st.packet_in ? unpack_interface(st.packet_in, iid_of(k), home, &st.home_value) : S_OK;
    case QM_PARAM_VARIANT_IN:
    case QM_PARAM_PVARIANT_IN:
      return st.owns_copy ? variant_from_neutral(&st.copy, home) : S_OK;
    case QM_PARAM_PVARIANT_INOUT:
      return st.converted_in ? variant_from_neutral(*static_cast<VARIANT **>(argv_[k]), home) : S_OK;
    case QM_PARAM_SAFEARRAY_IN:
      return st.array_copy ? array_from_neutral(st.array_copy, home) : S_OK;
    case QM_PARAM_PSAFEARRAY_INOUT:
      return st.converted_in ? array_from_neutral(**static_cast<SAFEARRAY ***>(argv_[k]), home) : S_OK;
    case QM_PARAM_DISPPARAMS: {
      HRESULT first = S_OK;
      if (dispatch_state *d = st.dispatch.get())
        for (size_t i = 0; i < d->args.size(); ++i)
          if (d->converted_in[i]) keep_first(first, variant_from_neutral(&d->args[i], home));
      return first;
    }
    default:
      return S_OK;
  }
}

// Runs after the call, or in place of it when unpacking failed, since pointers obtained by
// unpack_one have to be released in the home apartment. call_result is the failure in that case,
// so pure out-values are left alone.
HRESULT call_frame::settle_one(unsigned k, apartment *home, HRESULT call_result) {
  param_state &st = states_[k];
  void *arg = argv_[k];
  switch (method_.params[k].kind) {
    case QM_PARAM_ITF_IN:
      release(st.home_value);
      return S_OK;
    case QM_PARAM_ITF_OUT:
    case QM_PARAM_IID_IS_OUT:
    case QM_PARAM_ITF_INOUT: {
      const bool inout = method_.params[k].kind == QM_PARAM_ITF_INOUT;
      if (!st.home_value) return S_OK;
      // A failing method's out-pointers are not the caller's (and may be
      // anything); an in-out one is still a reference.
      if (!inout && FAILED(call_result)) {
        st.home_value = nullptr;
        return S_OK;
      }
      const HRESULT hr = pack_interface(static_cast<IUnknown *>(st.home_value), iid_of(k), home, &st.packet_out);
      release(st.home_value);
      return hr;
    }
    case QM_PARAM_VARIANT_IN:
    case QM_PARAM_PVARIANT_IN:
      if (!st.owns_copy) return S_OK;
      // A by-reference copy points at the caller's target, whose content must go back through
      // packets. Another copy is cleared here, where its pointers are valid; VariantClear leaves
      // VT_EMPTY, so the second clear in deliver does nothing.
      if (is_byref(st.copy)) {
        st.converted_out = true;
        return variant_to_neutral(&st.copy, home);
      }
      VariantClear(&st.copy);
      return S_OK;
    case QM_PARAM_PVARIANT_OUT:
    case QM_PARAM_PVARIANT_INOUT: {
      VARIANT *v = *static_cast<VARIANT **>(arg);
      if (!v) return S_OK;
      if (method_.params[k].kind == QM_PARAM_PVARIANT_OUT && FAILED(call_result)) return S_OK;
      if (!variant_has_interfaces(v)) return S_OK;
      st.converted_out = true;
      return variant_to_neutral(v, home);
    }
    case QM_PARAM_SAFEARRAY_IN:
      if (st.array_copy) SafeArrayDestroy(std::exchange(st.array_copy, nullptr));
      return S_OK;
    case QM_PARAM_PSAFEARRAY_OUT:
    case QM_PARAM_PSAFEARRAY_INOUT: {
      SAFEARRAY **pa = *static_cast<SAFEARRAY ***>(arg);
      if (!pa || !*pa) return S_OK;
      if (method_.params[k].kind == QM_PARAM_PSAFEARRAY_OUT && FAILED(call_result)) return S_OK;
      if (!array_has_interfaces(*pa)) return S_OK;
      st.converted_out = true;
      return array_to_neutral(*pa, home);
    }
    case QM_PARAM_DISPPARAMS: {
      HRESULT first = S_OK;
      if (dispatch_state *d = st.dispatch.get()) {
        for (size_t i = 0; i < d->args.size(); ++i) {
          // By-value copies end here. A by-reference one is checked afresh, as the method may have
          // stored an interface in a target that came in without one.
          if (!is_byref(d->args[i])) {
            VariantClear(&d->args[i]);
          } else if (variant_has_interfaces(&d->args[i])) {
            d->converted_out[i] = 1;
            keep_first(first, variant_to_neutral(&d->args[i], home));
          }
        }
      }
      return first;
    }
    case QM_PARAM_EXCEPINFO: {
      // The deferred description is filled in where its code lives.
      auto *info = *static_cast<EXCEPINFO **>(arg);
      if (info && call_result == DISP_E_EXCEPTION && info->pfnDeferredFillIn) {
        info->pfnDeferredFillIn(info);
        // Cleared so that the caller does not run it a second time, from its own apartment.
        info->pfnDeferredFillIn = nullptr;
      }
      return S_OK;
    }
    default:
      return S_OK;
  }
}

void call_frame::unpack_and_call(stub *target, REFIID iid, qm_proxy_thunk thunk, apartment *home) {
  HRESULT hr = S_OK;
  // Unpacking goes on after a failure, so settle_one finds each parameter in a known state; the
  // thunk runs only if all of them succeeded.
  for (unsigned k = 0; k < method_.count; ++k) {
    keep_first(hr, unpack_one(k, home));
    home_argv_[k] = states_[k].home_arg;
  }
  if (SUCCEEDED(hr)) {
    if (IUnknown *itf = target->acquire(iid)) {
      hr = thunk(itf, home_argv_);
      itf->Release();
    } else {
      // No pointer from the stub counts as a lost connection, and the parameters are still
      // settled.
      hr = RPC_E_DISCONNECTED;
    }
  }
  result = hr;
  for (unsigned k = 0; k < method_.count; ++k) keep_first(out_error, settle_one(k, home, hr));
}

// Goes through the parameters even when the method or a conversion failed, because packets and
// copies still have to be freed on this side. Returns the first conversion failure.
HRESULT call_frame::deliver() {
  HRESULT first = S_OK;
  for (unsigned k = 0; k < method_.count; ++k) {
    param_state &st = states_[k];
    void *arg = argv_[k];
    const unsigned char kind = method_.params[k].kind;
    switch (kind) {
      case QM_PARAM_ITF_IN:
        release(st.packet_in);
        break;
      case QM_PARAM_ITF_OUT:
      case QM_PARAM_IID_IS_OUT:
      case QM_PARAM_ITF_INOUT: {
        void **caller = *static_cast<void ***>(arg);
        if (caller) {
          // An in-out pointer still owns the caller's old reference, which is released once
          // replaced. The old content of an out pointer may be garbage and is overwritten without
          // a look.
          void *previous = kind == QM_PARAM_ITF_INOUT ? *caller : nullptr;
          *caller = nullptr;
          if (st.packet_out) keep_first(first, unpack_interface(st.packet_out, iid_of(k), client_, caller));
          // After the new one: the same object keeps the same proxy.
          release(previous);
        }
        release(st.packet_in);
        release(st.packet_out);
        break;
      }
      case QM_PARAM_VARIANT_IN:
      case QM_PARAM_PVARIANT_IN:
        if (st.converted_out) keep_first(first, variant_from_neutral(&st.copy, client_));
        if (st.owns_copy) VariantClear(&st.copy);
        break;
      case QM_PARAM_PVARIANT_OUT:
      case QM_PARAM_PVARIANT_INOUT: {
        VARIANT *v = *static_cast<VARIANT **>(arg);
        if (st.converted_out) keep_first(first, variant_from_neutral(v, client_));
        // Only the type is reset: VariantClear would interpret whatever a failed method left
        // there.
        if (v && kind == QM_PARAM_PVARIANT_OUT && FAILED(result)) v->vt = VT_EMPTY;
        break;
      }
      case QM_PARAM_PSAFEARRAY_OUT:
      case QM_PARAM_PSAFEARRAY_INOUT: {
        SAFEARRAY **pa = *static_cast<SAFEARRAY ***>(arg);
        if (st.converted_out) keep_first(first, array_from_neutral(*pa, client_));
        if (pa && kind == QM_PARAM_PSAFEARRAY_OUT && FAILED(result)) *pa = nullptr;
        break;
      }
      case QM_PARAM_DISPPARAMS:
        if (dispatch_state *d = st.dispatch.get())
          for (size_t i = 0; i < d->args.size(); ++i)
            if (d->converted_out[i]) keep_first(first, variant_from_neutral(&d->args[i], client_));
        break;
      default:
        break;
    }
  }
  return first;
}

// For a call that did not run. In-values go back to the caller as they were and out-values are
// emptied. An in-out interface pointer needs only its packet dropped, because prepare left the
// caller's pointer alone.
void call_frame::abandon(unsigned prepared) {
  for (unsigned k = 0; k < prepared; ++k) {
    param_state &st = states_[k];
    void *arg = argv_[k];
    switch (method_.params[k].kind) {
      case QM_PARAM_ITF_IN:
        release(st.packet_in);
        break;
      case QM_PARAM_ITF_OUT:
      case QM_PARAM_IID_IS_OUT:
        if (void **caller = *static_cast<void ***>(arg)) *caller = nullptr;
        break;
      case QM_PARAM_ITF_INOUT:
        release(st.packet_in);
        break;
      case QM_PARAM_VARIANT_IN:
      case QM_PARAM_PVARIANT_IN:
        // A VT_BYREF copy converted the caller's target: convert it back.
        if (st.owns_copy && is_byref(st.copy)) variant_from_neutral(&st.copy, client_);
        // Must follow the conversion, since clearing a by-reference copy drops its pointer to the
        // caller's target, though not the target itself.
        if (st.owns_copy) VariantClear(&st.copy);
        break;
      case QM_PARAM_PVARIANT_INOUT:
        if (st.converted_in) variant_from_neutral(*static_cast<VARIANT **>(arg), client_);
        break;
      case QM_PARAM_PVARIANT_OUT:
        if (VARIANT *v = *static_cast<VARIANT **>(arg)) v->vt = VT_EMPTY;
        break;
      case QM_PARAM_SAFEARRAY_IN:
        if (st.array_copy) SafeArrayDestroy(std::exchange(st.array_copy, nullptr));
        break;
      case QM_PARAM_PSAFEARRAY_OUT:
        if (SAFEARRAY **pa = *static_cast<SAFEARRAY ***>(arg)) *pa = nullptr;
        break;
      case QM_PARAM_PSAFEARRAY_INOUT:
        if (st.converted_in) array_from_neutral(**static_cast<SAFEARRAY ***>(arg), client_);
        break;
      case QM_PARAM_DISPPARAMS:
        if (dispatch_state *d = st.dispatch.get()) {
          for (size_t i = 0; i < d->args.size(); ++i) {
            if (is_byref(d->args[i])) {
              // Targets that prepare did not convert hold the caller's plain values and are
              // skipped.
              if (d->converted_in[i]) variant_from_neutral(&d->args[i], client_);
            } else {
              VariantClear(&d->args[i]);
            }
          }
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

}  // namespace qm::com

using namespace qm::com;

QM_API HRESULT qm_proxy_invoke(qm_proxy_context *context, const qm_method_desc *method, qm_proxy_thunk thunk,
                               void **argv) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    proxy_manager *manager = context->manager;
    HRESULT hr = manager->check_caller();
    if (FAILED(hr)) return hr;
    stub *target = manager->acquire_target();
    if (!target) return RPC_E_DISCONNECTED;
    // Declared before frame, so the stub reference is dropped after frame is destroyed, on each
    // return path from here.
    struct target_ref {
      stub *s;
      ~target_ref() { s->release(); }
    } held{target};

    apartment *client = manager->client().get();
    call_frame frame(*method, argv, client);
    hr = frame.prepare();
    if (FAILED(hr)) return hr;

    apartment &home = *target->home();
    const IID &iid = context->iid;
    // Captures locals by reference, so run_in must be finished with it before it returns.
    auto at_home = [&] { frame.unpack_and_call(target, iid, thunk, &home); };
    hr = run_in(home, at_home);
    // This is a failure to run the steps at home; a failure of the method itself is in
    // frame.result and goes through deliver.
    if (FAILED(hr)) {
      frame.abandon(frame.count());
      return hr;
    }
    const HRESULT delivered = frame.deliver();
    // The method's own failure comes first, then a failure to pack its results, then one to unpack
    // them. With result S_OK and out_error E_NOINTERFACE the caller gets E_NOINTERFACE, although
    // the method has run; a success code such as S_FALSE is kept when the other two succeeded.
    if (FAILED(frame.out_error) && SUCCEEDED(frame.result)) return frame.out_error;
    if (FAILED(delivered) && SUCCEEDED(frame.result)) return delivered;
    return frame.result;
  });
}
