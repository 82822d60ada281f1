// A spy put in place of the wizard library's input object (its CLSID
// registered with CoRegisterClassObject on the apartment thread): it writes
// one line per operation with the arguments as it received them, and
// answers what the suite sets.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qmvk_test {

// What the spy saw and what it answers; shared by every spy object.
struct inputobj_calls {
  std::mutex lock;
  // One line per operation, e.g. `put_MaxLength(0xffff)`: lengths as the
  // 16 bits received, in hexadecimal; VARIANTs by type and value.
  std::vector<std::string> log;

  SHORT length = 0;                    // both length reads
  std::optional<std::u16string> text;  // get_Text; nullopt: a null BSTR
  VARIANT data{};                      // get_Data gives a copy
  LONG encryption = 0;                 // get_EncryptionType

  HRESULT failure = S_OK;              // when set, every operation fails with it
  std::u16string failure_description;  // and sets an error object with this text

  void reset();
  ~inputobj_calls() { reset(); }
};

inputobj_calls &inputobj_spy_calls();

// Registers the spy's class object on the apartment thread under the input
// object's CLSID; the wizard library is loaded as well, for the proxies of
// its interfaces.
void put_inputobj_spy_in_place();

}  // namespace qmvk_test
