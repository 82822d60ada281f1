// A stranger's libjawt.so, planted in the working directory and on the
// library path of a suite: once mapped, it leaves a mark in the file that
// QMVK_TEST_PLANTED_MARK names, and its JAWT_GetAWT gives no AWT.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_mark() {
  if (const char *mark = std::getenv("QMVK_TEST_PLANTED_MARK")) {
    if (std::FILE *f = std::fopen(mark, "w")) {
      std::fputs("planted libjawt.so ran\n", f);
      std::fclose(f);
    }
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned char JAWT_GetAWT(void *, void *) { return 0; }
