// Spy components put in place of the signature library's Hash and Key (the
// same CLSIDs, registered with CoRegisterClassObject on the apartment
// thread): they record what each operation receives and answer what the
// suite sets.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "quillmere/com/signature.h"
#include "quillmere/jni/com_ptr.h"
#include "support/com_object.h"
#include "support/variant_copy.h"

namespace qmvk_test {

// What the spies saw and what they answer; shared by every spy object.
struct spy_record {
  std::mutex lock;
  std::vector<DWORD> created_on;         // thread of each object's creation
  std::vector<VARIANT> added;            // copies of every value given to Add
  std::vector<LONG> types_set;           // put_Type and Set types
  std::vector<VARIANT> key_material;     // the VARIANT of each Set
  int clears = 0;
  LONG type = 4;                         // get_Type's answer
  std::u16string digest;                 // get_Hash's answer, unit by unit
  bool null_digest = false;
  HRESULT failure = S_OK;                // when set, every operation fails with it
  std::u16string failure_description;    // and sets an error object with this text
  bool supports_error_info = true;

  void reset();
  ~spy_record() { reset(); }
};

spy_record &spies();

// Registers the spy class objects on the apartment thread under the real
// CLSIDs of Hash and Key; the signature library is loaded as well, for the
// proxies of its interfaces.
void put_spies_in_place();

}  // namespace qmvk_test
