/* Proxies for COM interfaces, declared once per interface (not a Windows
 * header).
 *
 * A component library that defines its own interfaces declares their
 * proxies with one line per method; the marshalling of every parameter is
 * derived from its type:
 *
 *   QM_PROXY_BEGIN(IHash)
 *     QM_PROXY_METHOD(get_Type)
 *     QM_PROXY_METHOD(put_Type)
 *     QM_PROXY_METHOD(Transform, qm::com::inout<1>)
 *   QM_PROXY_END
 *
 * at global namespace scope in one source file of the library. The proxy
 * is registered when the library is loaded and unregistered when it is
 * unloaded. Methods of IUnknown and, for interfaces derived from IDispatch,
 * of IDispatch are provided by the layer and are not listed; every other
 * method of the interface (its own and those of other bases) must be
 * listed, or the proxy does not compile ("abstract class").
 *
 * Parameter rules (index = 0-based position of the parameter):
 *   scalars, structures by value, const T&, BSTR, LPOLESTR, BSTR*, and
 *   pointers to plain data            passed as they are (one process)
 *   I*                                in: a proxy in the callee's apartment
 *   I**                               out (tag inout<index> for in-out)
 *   REFIID riid, void** ppv           out interface of type riid
 *   VARIANT                           in
 *   VARIANT*                          out (tag in<index> or inout<index>)
 *   SAFEARRAY*                        in;  SAFEARRAY** out (or inout)
 *   DISPPARAMS*                       in, VT_BYREF arguments in-out
 *   EXCEPINFO*                        out
 *   IUnknown* aggregation outer       tag outer<index>: must be null
 * Interface pointers inside VARIANTs, SAFEARRAYs and DISPPARAMS are
 * marshalled too. Every method must return HRESULT. */
#pragma once
#include "../objbase.h"

#include <new>
#include <type_traits>
#include <utility>

/* The ABI between generated proxies and the COM runtime of the layer. */
struct qm_proxy_context;
typedef HRESULT (*qm_proxy_thunk)(void *home_interface, void **argv);

enum qm_param_kind : unsigned char {
  QM_PARAM_VALUE,
  QM_PARAM_ITF_IN,
  QM_PARAM_ITF_OUT,
  QM_PARAM_ITF_INOUT,
  QM_PARAM_IID_IS_OUT,
  QM_PARAM_OUTER,
  QM_PARAM_VARIANT_IN,
  QM_PARAM_PVARIANT_IN,
  QM_PARAM_PVARIANT_OUT,
  QM_PARAM_PVARIANT_INOUT,
  QM_PARAM_SAFEARRAY_IN,
  QM_PARAM_PSAFEARRAY_OUT,
  QM_PARAM_PSAFEARRAY_INOUT,
  QM_PARAM_DISPPARAMS,
  QM_PARAM_EXCEPINFO
};

struct qm_param_desc {
  unsigned char kind;
  unsigned char iid_param; /* QM_PARAM_IID_IS_OUT: index of the REFIID */
  const IID *iid;          /* interface parameters */
};

struct qm_method_desc {
  unsigned count;
  const qm_param_desc *params;
};

struct qm_proxy_ops {
  IUnknown *(*create)(qm_proxy_context *context);
  void (*destroy)(IUnknown *proxy);
};

QM_BEGIN_DECLS
QM_API HRESULT qm_proxy_query_interface(qm_proxy_context *context, REFIID riid, void **ppv);
QM_API ULONG qm_proxy_add_ref(qm_proxy_context *context);
QM_API ULONG qm_proxy_release(qm_proxy_context *context);
QM_API HRESULT qm_proxy_invoke(qm_proxy_context *context, const qm_method_desc *method, qm_proxy_thunk thunk,
                               void **argv);
QM_API void *qm_proxy_register(const IID *iid, const qm_proxy_ops *ops);
QM_API void qm_proxy_unregister(void *registration);
QM_END_DECLS

namespace qm::com {

/* Direction tags for parameters whose type does not say it. */
template <int Index> struct in {};
template <int Index> struct out {};
template <int Index> struct inout {};
template <int Index> struct outer {};
template <int Index, int IidIndex> struct iid_is {};
template <class... Tags> struct tags {};

template <class Interface> struct proxy_declaration;

namespace detail {

enum class direction { unspecified, in, out, inout, outer, iid_is };

template <int Index, class Tag> struct tag_direction {
  static constexpr direction value = direction::unspecified;
  static constexpr int iid_index = -1;
};
template <int Index> struct tag_direction<Index, in<Index>> { static constexpr direction value = direction::in; static constexpr int iid_index = -1; };
template <int Index> struct tag_direction<Index, out<Index>> { static constexpr direction value = direction::out; static constexpr int iid_index = -1; };
template <int Index> struct tag_direction<Index, inout<Index>> { static constexpr direction value = direction::inout; static constexpr int iid_index = -1; };
template <int Index> struct tag_direction<Index, outer<Index>> { static constexpr direction value = direction::outer; static constexpr int iid_index = -1; };
template <int Index, int IidIndex> struct tag_direction<Index, iid_is<Index, IidIndex>> {
  static constexpr direction value = direction::iid_is;
  static constexpr int iid_index = IidIndex;
};

template <int Index, class Tags> struct param_tag;
template <int Index, class... Tags> struct param_tag<Index, tags<Tags...>> {
  static constexpr direction value = [] {
    direction d = direction::unspecified;
    ((d = tag_direction<Index, Tags>::value != direction::unspecified ? tag_direction<Index, Tags>::value : d), ...);
    return d;
  }();
  static constexpr int iid_index = [] {
    int i = -1;
    ((i = tag_direction<Index, Tags>::iid_index >= 0 ? tag_direction<Index, Tags>::iid_index : i), ...);
    return i;
  }();
};

template <class T> using bare = std::remove_cv_t<T>;
// A pointer to a type declared but not defined (TEXTMETRICOLE*) is plain data.
template <class T, class = void> struct is_complete : std::false_type {};
template <class T> struct is_complete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};
template <class T> constexpr bool is_interface_v = [] {
  if constexpr (std::is_class_v<bare<T>> && is_complete<bare<T>>::value) return std::is_base_of_v<IUnknown, bare<T>>;
  else return false;
}();
template <class T> constexpr bool is_interface_pointer_v = std::is_pointer_v<T> && is_interface_v<std::remove_pointer_t<T>>;
template <class T>
constexpr bool is_interface_pointer_pointer_v = std::is_pointer_v<T> && is_interface_pointer_v<bare<std::remove_pointer_t<T>>>;
template <class T> constexpr bool is_refiid_v = std::is_same_v<T, const GUID &>;

template <class T> struct interface_of { using type = void; };
template <class I> struct interface_of<I *> { using type = bare<I>; };
template <class I> struct interface_of<I **> { using type = bare<I>; };
template <class I> struct interface_of<I *const *> { using type = bare<I>; };

template <class T> constexpr const IID *iid_pointer() {
  using I = typename interface_of<T>::type;
  if constexpr (std::is_same_v<I, IUnknown>) return &IID_IUnknown;
  else return &__uuidof(I);
}

template <class T, int Index, class Tags, class Previous> constexpr qm_param_desc describe() {
  constexpr direction tagged = param_tag<Index, Tags>::value;
  using U = bare<T>;
  if constexpr (tagged == direction::outer) {
    static_assert(is_interface_pointer_v<U>, "outer<> marks an IUnknown* parameter");
    return {QM_PARAM_OUTER, 0, nullptr};
  } else if constexpr (tagged == direction::iid_is) {
    static_assert(std::is_same_v<U, void **>, "iid_is<> marks a void** parameter");
    return {QM_PARAM_IID_IS_OUT, static_cast<unsigned char>(param_tag<Index, Tags>::iid_index), nullptr};
  } else if constexpr (std::is_same_v<U, VARIANT>) {
    return {QM_PARAM_VARIANT_IN, 0, nullptr};
  } else if constexpr (std::is_same_v<U, const VARIANT *>) {
    return {QM_PARAM_PVARIANT_IN, 0, nullptr};
  } else if constexpr (std::is_same_v<U, VARIANT *>) {
    return {tagged == direction::in      ? QM_PARAM_PVARIANT_IN
            : tagged == direction::inout ? QM_PARAM_PVARIANT_INOUT
                                         : QM_PARAM_PVARIANT_OUT,
            0, nullptr};
  } else if constexpr (std::is_same_v<U, SAFEARRAY *>) {
    return {QM_PARAM_SAFEARRAY_IN, 0, nullptr};
  } else if constexpr (std::is_same_v<U, SAFEARRAY **>) {
    return {tagged == direction::inout ? QM_PARAM_PSAFEARRAY_INOUT : QM_PARAM_PSAFEARRAY_OUT, 0, nullptr};
  } else if constexpr (std::is_same_v<U, DISPPARAMS *>) {
    return {QM_PARAM_DISPPARAMS, 0, nullptr};
  } else if constexpr (std::is_same_v<U, EXCEPINFO *>) {
    return {QM_PARAM_EXCEPINFO, 0, nullptr};
  } else if constexpr (is_interface_pointer_v<U>) {
    return {QM_PARAM_ITF_IN, 0, iid_pointer<U>()};
  } else if constexpr (is_interface_pointer_pointer_v<U>) {
    return {tagged == direction::inout ? QM_PARAM_ITF_INOUT : QM_PARAM_ITF_OUT, 0, iid_pointer<U>()};
  } else if constexpr (std::is_same_v<U, void **>) {
    static_assert(is_refiid_v<Previous>, "a void** parameter needs a REFIID before it, or an iid_is<> tag");
    return {QM_PARAM_IID_IS_OUT, static_cast<unsigned char>(Index - 1), nullptr};
  } else {
    return {QM_PARAM_VALUE, 0, nullptr};
  }
}

template <int Index, class... A> struct previous_param { using type = void; };
template <int Index, class First, class... Rest> struct previous_param<Index, First, Rest...> {
  using type = typename previous_param<Index - 1, Rest...>::type;
};
template <class First, class Second, class... Rest> struct previous_param<1, First, Second, Rest...> { using type = First; };
template <class First> struct previous_param<1, First> { using type = First; };

template <class Interface, auto Method, class Tags, class Signature = decltype(Method)> struct method_traits;

template <class Interface, auto Method, class Tags, class R, class C, class... A>
struct method_traits<Interface, Method, Tags, R (C::*)(A...)> {
  static_assert(std::is_same_v<R, HRESULT>, "proxied methods return HRESULT");

  template <std::size_t... K> static constexpr auto make_params(std::index_sequence<K...>) {
    struct table {
      qm_param_desc items[sizeof...(A) + 1];
    };
    return table{{describe<A, static_cast<int>(K), Tags, typename previous_param<static_cast<int>(K), A...>::type>()...,
                  {QM_PARAM_VALUE, 0, nullptr}}};
  }
  static constexpr auto params = make_params(std::index_sequence_for<A...>{});
  static constexpr qm_method_desc desc = {sizeof...(A), params.items};

  template <std::size_t... K> static HRESULT call(void *home, void **argv, std::index_sequence<K...>) {
    (void)argv;
    return (static_cast<Interface *>(home)->*Method)(*static_cast<std::remove_reference_t<A> *>(argv[K])...);
  }
  static HRESULT thunk(void *home, void **argv) { return call(home, argv, std::index_sequence_for<A...>{}); }
};

template <class T> void *address_of(T &value) { return const_cast<void *>(static_cast<const void *>(&value)); }

}  // namespace detail

/* The part every interface proxy shares: IUnknown, delegated to the
 * runtime (identity, reference count, QueryInterface on the home thread),
 * and the forwarding of one call. */
template <class Interface> class proxy_core : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    return qm_proxy_query_interface(context_, riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return qm_proxy_add_ref(context_); }
  ULONG STDMETHODCALLTYPE Release() override { return qm_proxy_release(context_); }
  virtual ~proxy_core() = default;

 protected:
  template <auto Method, class Tags, class... Args> HRESULT forward(Args &...args) {
    using traits = detail::method_traits<Interface, Method, Tags>;
    void *argv[sizeof...(Args) + 1] = {detail::address_of(args)..., nullptr};
    return qm_proxy_invoke(context_, &traits::desc, &traits::thunk, argv);
  }
  void attach(qm_proxy_context *context) { context_ = context; }

 private:
  qm_proxy_context *context_ = nullptr;
};

/* IDispatch's methods, shared by the proxies of every dual interface. */
template <class Interface> struct dispatch_methods : virtual proxy_core<Interface> {
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override {
    return this->template forward<&IDispatch::GetTypeInfoCount, tags<>>(pctinfo);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override {
    return this->template forward<&IDispatch::GetTypeInfo, tags<>>(iTInfo, lcid, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                          DISPID *rgDispId) override {
    return this->template forward<&IDispatch::GetIDsOfNames, tags<>>(riid, rgszNames, cNames, lcid, rgDispId);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
                                   VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override {
    return this->template forward<&IDispatch::Invoke, tags<>>(dispIdMember, riid, lcid, wFlags, pDispParams,
                                                              pVarResult, pExcepInfo, puArgErr);
  }
};

namespace detail {

template <class... T> struct type_list {};

template <class List, class T> struct push_unless_void;
template <class... L, class T> struct push_unless_void<type_list<L...>, T> { using type = type_list<L..., T>; };
template <class... L> struct push_unless_void<type_list<L...>, void> { using type = type_list<L...>; };

template <class List, class... T> struct without_void { using type = List; };
template <class List, class First, class... Rest> struct without_void<List, First, Rest...> {
  using type = typename without_void<typename push_unless_void<List, First>::type, Rest...>::type;
};

template <class Declaration, int... K>
auto declared_slots(std::integer_sequence<int, K...>) ->
    typename without_void<type_list<>, typename Declaration::template slot<Declaration::first + 1 + K>::type...>::type;

template <class Interface> using slots_of = decltype(declared_slots<proxy_declaration<Interface>>(
    std::make_integer_sequence<int, proxy_declaration<Interface>::last - proxy_declaration<Interface>::first - 1>{}));

template <class Interface, class List> struct with_dispatch { using type = List; };
template <class Interface, class... S>
  requires std::is_base_of_v<IDispatch, Interface>
struct with_dispatch<Interface, type_list<S...>> {
  using type = type_list<S..., dispatch_methods<Interface>>;
};

template <class Interface, class List> class proxy_object;
template <class Interface, class... S> class proxy_object<Interface, type_list<S...>> final : public S... {
 public:
  explicit proxy_object(qm_proxy_context *context) { this->attach(context); }
};

template <class Interface>
using proxy_of = proxy_object<Interface, typename with_dispatch<Interface, slots_of<Interface>>::type>;

template <class Interface> struct proxy_factory {
  static IUnknown *create(qm_proxy_context *context) {
    proxy_of<Interface> *proxy = new (std::nothrow) proxy_of<Interface>(context);
    return proxy ? static_cast<Interface *>(proxy) : nullptr;
  }
  static void destroy(IUnknown *proxy) {
    delete static_cast<proxy_core<Interface> *>(static_cast<Interface *>(proxy));
  }
  static constexpr qm_proxy_ops ops = {&create, &destroy};
};

}  // namespace detail

/* Registers the proxy of Interface for the life of the loaded module. */
template <class Interface> class proxy_registrar {
 public:
  proxy_registrar() : registration_(qm_proxy_register(&__uuidof(Interface), &detail::proxy_factory<Interface>::ops)) {}
  ~proxy_registrar() { qm_proxy_unregister(registration_); }
  proxy_registrar(const proxy_registrar &) = delete;
  proxy_registrar &operator=(const proxy_registrar &) = delete;

 private:
  void *registration_;
};

}  // namespace qm::com

#define QM_PROXY_BEGIN(Interface)                                             \
  template <> struct qm::com::proxy_declaration<Interface> {                  \
    using proxied = Interface;                                                \
    using core = ::qm::com::proxy_core<Interface>;                            \
    template <int N, class D = void> struct slot { using type = void; };      \
    static constexpr int first = __COUNTER__;

#define QM_PROXY_METHOD(name, ...) QM_PROXY_METHOD_AT_(name, __COUNTER__, __VA_ARGS__)

#define QM_PROXY_METHOD_AT_(name, n, ...)                                                          \
  template <class Signature> struct method_##name;                                                 \
  template <class R, class C, class... A> struct method_##name<R (C::*)(A...)> : virtual core {    \
    R STDMETHODCALLTYPE name(A... args) override {                                                 \
      return this->template forward<&proxied::name, ::qm::com::tags<__VA_ARGS__>>(args...);        \
    }                                                                                              \
  };                                                                                               \
  template <class D> struct slot<n, D> { using type = method_##name<decltype(&proxied::name)>; };

#define QM_PROXY_END                                                              \
  static constexpr int last = __COUNTER__;                                        \
  static inline const ::qm::com::proxy_registrar<proxied> registrar{};            \
  };
