// A module whose one function calls a function no library defines, so that
// loading it with every symbol bound (RTLD_NOW) fails.
extern "C" void qm_tools_test_function_nobody_defines();

extern "C" __attribute__((visibility("default"))) void qm_tools_test_call() {
  qm_tools_test_function_nobody_defines();
}
