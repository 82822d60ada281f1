// The classes of the COM suites' in-process server: one per threading
// model. Their objects answer Invoke member 0 with the thread they were
// made on and member 1 with the apartment type they were made in.
#pragma once
#include <windows.h>

namespace comtest::server {

// {A1B2C3D4-5E6F-4A7B-8C9D-0E1F2A3B4C01} ... 05
inline constexpr CLSID apartment_class = {0xa1b2c3d4, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x01}};
inline constexpr CLSID free_class = {0xa1b2c3d4, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x02}};
inline constexpr CLSID both_class = {0xa1b2c3d4, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x03}};
inline constexpr CLSID unspecified_class = {0xa1b2c3d4, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x04}};
inline constexpr CLSID neutral_class = {0xa1b2c3d4, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x05}};

inline constexpr DISPID made_on_thread = 0;
inline constexpr DISPID made_in_apartment = 1;

// DllRegisterServer fails (SELFREG_E_CLASS) while this variable is set.
inline constexpr char fail_registration_variable[] = "QM_TEST_SERVER_FAIL";

}  // namespace comtest::server
