// The Global Interface Table: one free-threaded object per process.
#pragma once
#include <windows.h>

namespace qm::com {

IGlobalInterfaceTable *global_interface_table();  // not referenced
IClassFactory *global_interface_table_factory();  // not referenced

}  // namespace qm::com
