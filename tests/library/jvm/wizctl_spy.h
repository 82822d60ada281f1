// A spy put in place of the wizard library's control (its CLSID registered
// with CoRegisterClassObject on the apartment thread): it writes one line
// per operation, with its position and the arguments as it received them,
// answers what the suite sets, publishes a wizard event of its own through
// "_EventHandle", keeps the sink it is given, and fires a pad event into it
// for every FireClick, as the real control calls its sink: synchronously, on
// the apartment thread, with "_InEventHandler" true meanwhile. Its font is a
// spy OLE font writing one line per IFont call.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/com/wizard.h"

namespace qmvk_test {

struct wizctl_calls {
  std::mutex lock;
  // One line per control operation, e.g. `16 put_EnableWizardDisplay(-1)`,
  // `26 AddObject(7, "id", VT_I4 5, VT_EMPTY, VT_BSTR null, VT_DISPATCH)`;
  // the named property reads only when `log_property_reads` is set.
  std::vector<std::string> log;
  bool log_property_reads = false;
  // One line per font call, e.g. `put_Size(125000)` (the CY's integer).
  std::vector<std::string> font_log;

  VARIANT_BOOL flag = VARIANT_FALSE;  // positions 14, 15 and 23
  LONG width = 0, height = 0;
  FLOAT zoom = 0.0f;
  VARIANT state{};                    // GetObjectState gives a copy

  HRESULT create_failure = S_OK;       // the class object refuses to create
  HRESULT failure = S_OK;              // every operation but GetProperty fails with it
  std::u16string failure_description;  // and sets an error object with this text
  HRESULT property_failure = S_OK;     // GetProperty fails with it

  // "_EventHandle": nullopt answers VT_UI8 of the spy's own wizard event.
  std::optional<VARIANT> event_handle;
  // "_InEventHandler": nullopt answers VT_BOOL, true while an event is fired.
  std::optional<VARIANT> in_event_handler;

  enum class font_kind { ole, none, not_ole } font = font_kind::ole;

  // What FireClick's event carries besides its id.
  VARIANT click_value{};
  bool click_null_id = false;
  std::vector<HRESULT> invoke_results;  // what the sink answered, per event
  int sinks_given = 0;                  // non-null SetEventHandler calls

  void reset();
  ~wizctl_calls() { reset(); }
};

wizctl_calls &wizctl_spy_calls();

// The spy's wizard event (manual-reset, owned by the suite).
HANDLE wizctl_spy_event();

// Registers the spy's class object on the apartment thread under the
// control's CLSID; the wizard library is loaded as well, for the proxies of
// its interfaces. Once per process.
void put_wizctl_spy_in_place();

// A new spy made on the calling thread (the apartment thread in the suites),
// with one reference for the caller.
QmWizCOMLib::IWizCtl *new_wizctl_spy();

// Fires one event from `spy` with these arguments into its current sink
// (in DISPPARAMS order: the value first); E_UNEXPECTED when it has no sink.
HRESULT fire_from(QmWizCOMLib::IWizCtl *spy, DISPID member, WORD flags, std::vector<VARIANT> args);

// Text of a VARIANT as the log writes it.
std::string variant_text(const VARIANT &v);

}  // namespace qmvk_test
