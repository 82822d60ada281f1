# qm_add_module(<target>)
# Makes the shared library <target> a module of the platform layer: it links
# libqmwin and receives the entry shim that gives a DllMain defined in the
# module its DLL_PROCESS_ATTACH / THREAD_* / PROCESS_DETACH notifications
# (docs/dll-entry.md). The shim is added once the calling directory has been
# processed, so that it is the module's last source and its constructor runs
# after the module's own static constructors.
include_guard(GLOBAL)

function(qm_add_module target)
  target_link_libraries(${target} PRIVATE qmwin)
  # Deferred arguments are expanded when the call runs: bake the name in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL _qm_module_add_entry_shim [[${target}]])")
endfunction()

function(_qm_module_add_entry_shim target)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/dllentry/dll_entry_shim.cpp)
endfunction()
