// What both captures do with the signature record they made (DynamicCapture
// from its pen input, eSeal of its image): who and why from the capture's
// arguments, the capture time and the application, the binding to a Hash's
// data at that moment and the seal made with a Key, and a new SigObj
// holding the record put into the control. Errors are reported for the
// capturing class, with descriptions that begin "Capture: ".
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>
#include <string_view>

#include "quillmere/com/sigctl.h"
#include "signature_data.h"

namespace quillmere::components::signature {

// The class an error comes from: its interface and its ProgID.
struct capture_reporter {
  const IID &iid;
  std::u16string_view source;
};

// The capture's own VARIANTs: who and why (text, or empty, null or omitted
// for none), a Hash and a Key (a null or absent object for none).
struct capture_arguments {
  const VARIANT &who;
  const VARIANT &why;
  const VARIANT &hash;
  const VARIANT &key;
};

// Who and why as texts (empty for none), or the error a store would give
// for them: a capture on screen shows them before anything is written.
HRESULT captured_texts(const capture_arguments &arguments, std::u16string &who, std::u16string &why,
                       const capture_reporter &reporter);

// Completes the record (its ink and what the capture adds of its own are
// in it already) and stores it in the control; the control keeps what it
// held when anything fails.
HRESULT store_captured_signature(QmSigCOMLib::ISigCtl *control, const capture_arguments &arguments,
                                 sigdata::signature_record record, const capture_reporter &reporter);

}  // namespace quillmere::components::signature
