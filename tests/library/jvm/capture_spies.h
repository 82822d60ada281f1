// Spy peers for the SigCtl, DynamicCapture and eSeal natives: objects laid
// out as ISigCtl2, IDynamicCapture2 or IeSeal2 (vtables built at run time,
// the spied operations in the slots of their positions), registered in the
// Global Interface Table from the apartment thread and bound to Java objects
// made without a constructor. They share one record of what they were given
// and what they answer. Each supports error information for its base
// interface only, so a description in a message shows the failure was
// raised for the interface that declares the operation.
#pragma once
#include <jni.h>
#include <windows.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/com/signature.h"
#include "quillmere/jni/com_ptr.h"

namespace qmvk_test {

// One call of a capture operation.
struct capture_call {
  bool control = false;  // a control pointer was given
  LONG number = 0;       // eSeal only
  VARIANT who{}, why{}, hash{}, key{};
  VARIANT window{};      // the control's "hWnd" while the capture ran
};

struct capture_record {
  std::mutex lock;
  // The control.
  int signature_reads = 0;
  quillmere::jni::com_ptr<QmSigCOMLib::ISigObj> signature;  // what the read answers
  std::vector<bool> assigned;                               // each assignment: a pointer given
  int about_boxes = 0;
  int window_reads = 0;
  VARIANT window{};                           // "hWnd" as the control holds it
  HRESULT window_read_failure = S_OK;
  std::vector<VARIANT> window_sets;           // copies of every value set to "hWnd"
  std::deque<HRESULT> window_set_answers;     // answered by the sets in turn (then S_OK)
  // The captures (DynamicCapture and eSeal).
  std::vector<capture_call> captures;
  LONG status = 0;
  // The seal's settings: what each put_ got and what each get_ answers, by
  // position; texts by position as well (nullopt: a null BSTR).
  std::map<int, long long> written;
  std::map<int, long long> answers;
  std::map<int, std::optional<std::u16string>> texts_written;
  std::map<int, std::optional<std::u16string>> text_answers;
  // When set, every operation but the property ones fails with it.
  HRESULT failure = S_OK;
  std::u16string failure_description;

  void reset();
  ~capture_record() { reset(); }
};

capture_record &capture_spy_record();

enum class spied { control, capture, seal };

// A spy of that kind bound to `object` (a Java object of the matching class)
// for the scope; the object's handle is the spy's cookie.
class bound_capture_spy {
 public:
  bound_capture_spy(JNIEnv *env, jobject object, spied kind);
  ~bound_capture_spy();
  bound_capture_spy(const bound_capture_spy &) = delete;
  bound_capture_spy &operator=(const bound_capture_spy &) = delete;

 private:
  JNIEnv *env_;
  jobject object_;
  DWORD cookie_ = 0;
};

// A real signature object of the signature library, made on the apartment
// thread, for the control spy to answer.
quillmere::jni::com_ptr<QmSigCOMLib::ISigObj> new_signature_object();

}  // namespace qmvk_test
