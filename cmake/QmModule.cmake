# qm_add_module(<target>)
# Makes the shared library <target> a module of the platform layer: it links
# libqmwin and receives the entry shim that gives a DllMain defined in the
# module its DLL_PROCESS_ATTACH / THREAD_* / PROCESS_DETACH notifications
# (docs/dll-entry.md). The shim is linked, whole, once the calling directory
# has been processed, as the last library of the module's link line: its
# constructor, which runs DllMain, then comes after every static constructor
# of the module, those of static libraries linked into it included.
include_guard(GLOBAL)

function(qm_add_module target)
  if(NOT TARGET qm_dll_entry_shim)
    add_library(qm_dll_entry_shim STATIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/dllentry/dll_entry_shim.cpp)
    target_link_libraries(qm_dll_entry_shim PRIVATE qmwin)
  endif()
  target_link_libraries(${target} PRIVATE qmwin)
  # Deferred arguments are expanded when the call runs: bake the name in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL _qm_module_link_entry_shim [[${target}]])")
endfunction()

function(_qm_module_link_entry_shim target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qm_dll_entry_shim>")
endfunction()
