// A spy put in place of the signature library's signature object (its
// CLSID registered with CoRegisterClassObject on the apartment thread): it
// writes one line per operation it is called for, with the arguments as it
// received them, and answers what the suite sets. A Hash or Key it is given
// is asked for its type, so the line shows which peer arrived.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qmvk_test {

// What the spy saw and what it answers; shared by every spy object.
struct sigobj_calls {
  std::mutex lock;
  std::vector<DWORD> created_on;  // thread of each object's creation
  // One line per operation, e.g. `Render(1, 2, 3, 4, 1.5, 6, 1, -7, 8)`:
  // integers in decimal, floats in their shortest form, texts quoted as
  // quoted_text does (null for a null BSTR), VARIANTs by type and value.
  std::vector<std::string> log;

  VARIANT value{};                    // get_SigData, get_AdditionalData and RenderBitmap give a copy
  std::optional<std::u16string> text;  // every text read; nullopt: a null BSTR
  VARIANT_BOOL flag = VARIANT_FALSE;  // get_IsCaptured, get_CrossedOut
  LONG number = 0;                    // width, height, both checks, ReadEncodedBitmap
  DATE date = 0.0;                    // get_When

  HRESULT failure = S_OK;               // when set, every operation fails with it
  std::u16string failure_description;  // and sets an error object with this text
  std::vector<IID> error_info_for;     // where InterfaceSupportsErrorInfo answers S_OK

  void reset();
  ~sigobj_calls() { reset(); }
};

sigobj_calls &sigobj_spy_calls();

// Registers the spy's class object on the apartment thread under the
// signature object's CLSID; the signature library is loaded as well, for the
// proxies of its interfaces.
void put_sigobj_spy_in_place();

}  // namespace qmvk_test
