// The elements of a SAFEARRAY, locked in place (SafeArrayAccessData) for as
// long as the holder lives, so that they are read or filled without a copy.
// The array stays its owner's; only the access is held here.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <utility>

namespace quillmere::components {

class safearray_data {
 public:
  // Empty (false) when the array is null or refuses the access.
  explicit safearray_data(SAFEARRAY *array) {
    if (array && SUCCEEDED(SafeArrayAccessData(array, &data_))) array_ = array;
    else data_ = nullptr;
  }
  safearray_data(const safearray_data &) = delete;
  safearray_data &operator=(const safearray_data &) = delete;
  safearray_data(safearray_data &&o) noexcept : array_(std::exchange(o.array_, nullptr)), data_(std::exchange(o.data_, nullptr)) {}
  ~safearray_data() {
    if (array_) SafeArrayUnaccessData(array_);
  }

  explicit operator bool() const { return array_ != nullptr; }
  void *get() const { return data_; }

 private:
  SAFEARRAY *array_ = nullptr;
  void *data_ = nullptr;
};

}  // namespace quillmere::components
