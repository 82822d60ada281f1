// A spy peer for the named-property natives: an object laid out as any one
// of the seven interfaces with named properties (its vtable built at run
// time, with the read and set operations in the slots of their positions),
// registered in the Global Interface Table from the apartment thread and
// bound to a Java object without a constructor. It records each name and
// value it is given and answers what the suite sets.
#pragma once
#include <jni.h>
#include <windows.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qmvk_test {

// What the spy saw and what it answers.
struct property_calls {
  std::mutex lock;
  std::vector<std::optional<std::u16string>> names;  // nullopt: a null BSTR
  std::vector<VARIANT> values;                       // copies of every value set
  std::vector<VARIANT_BOOL> flags;                   // the flag as each set found it
  int reads = 0;
  VARIANT answer{};                                  // what a read gives back
  HRESULT failure = S_OK;                            // when set, both operations fail with it
  std::u16string failure_description;               // and set an error object with this text

  void reset();
  ~property_calls() { reset(); }
};

property_calls &property_spy_calls();

// Where an interface keeps its two operations: the slots (counted from 0,
// IUnknown's three and IDispatch's four first) of the read and the set
// operation; a read slot of 0 for an interface whose read the suite does not
// spy on.
struct property_slots {
  const IID *iid;
  std::size_t read_slot;
  std::size_t set_slot;
};

// A spy with the given slots bound to `object` (a Java object of a peer
// class, its handle set to the spy's cookie) for the scope.
class bound_property_spy {
 public:
  bound_property_spy(JNIEnv *env, jobject object, const property_slots &slots);
  ~bound_property_spy();
  bound_property_spy(const bound_property_spy &) = delete;
  bound_property_spy &operator=(const bound_property_spy &) = delete;

 private:
  JNIEnv *env_;
  jobject object_;
  DWORD cookie_ = 0;
};

}  // namespace qmvk_test
