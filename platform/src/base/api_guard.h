// No C++ exception leaves a Win32 function of the layer: a function whose
// body can throw (an allocation sized by its caller, a standard container)
// runs it inside one of these guards, which turn the exception into the
// function's own failure, as Windows reports running out of memory.
#pragma once
#include <windows.h>

#include <new>
#include <stdexcept>

namespace qm {

// For functions that fail with a value and SetLastError: answers `failure`
// with ERROR_NOT_ENOUGH_MEMORY (or ERROR_INVALID_PARAMETER for a logic
// error such as a length past a container's maximum).
template <class R, class Body> R win32_guard(R failure, Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::length_error &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return failure;
}

// For functions that answer an HRESULT.
template <class Body> HRESULT hresult_guard(Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// For functions that answer a Win32 error code (LSTATUS, DWORD).
template <class Body> LONG status_guard(Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace qm
