// A spy peer whose vtable is laid out at run time: the object a compiled
// client sees (its first member is the vtable pointer), with IUnknown, the
// IDispatch slots answering E_NOTIMPL, ISupportErrorInfo for one interface,
// and the spied operations in the slots of their positions. The operations
// are free functions taking the object's address first; every slot not
// spied answers E_NOTIMPL.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "quillmere/jni/com_ptr.h"

namespace qmvk_test {

// The slot (counted from 0: IUnknown's three and IDispatch's four first) of
// an interface's own operation at `position` (counted from 1).
constexpr std::size_t slot(std::size_t position) { return 7 + position - 1; }

template <class F> void *entry(F *function) { return reinterpret_cast<void *>(function); }

// What a spy poses as: the interfaces it answers besides IUnknown and
// IDispatch, the one it supports error information for, the number of slots
// in its table and the spied operations.
struct raw_spy_layout {
  std::vector<const IID *> answers;
  const IID *error_info_for;
  std::size_t slots;
  std::vector<std::pair<std::size_t, void *>> operations;
};

// A new spy with one reference, held by the result.
quillmere::jni::com_ptr<IUnknown> make_raw_spy(const raw_spy_layout &layout);

}  // namespace qmvk_test
