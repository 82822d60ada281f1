// Creation functions of the signature library's classes.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace quillmere::components::signature {

HRESULT create_sig_ctl(REFIID iid, void **out);
HRESULT create_sig_obj(REFIID iid, void **out);
HRESULT create_dynamic_capture(REFIID iid, void **out);
HRESULT create_eseal(REFIID iid, void **out);
HRESULT create_hash(REFIID iid, void **out);
HRESULT create_key(REFIID iid, void **out);

}  // namespace quillmere::components::signature
