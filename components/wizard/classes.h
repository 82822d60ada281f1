// Creation functions of the wizard library's classes.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace quillmere::components::wizard {

HRESULT create_wiz_ctl(REFIID iid, void **out);
HRESULT create_input_obj(REFIID iid, void **out);
HRESULT create_object_options(REFIID iid, void **out);

}  // namespace quillmere::components::wizard
