// The child of the planted-library cases: started in the folder of a
// planted libjawt.so with that folder as its library path, it loads jawt as
// its mode says and exits 0 when that worked.
//   awt_planted_child bridge     jawt_data, from the VM's own folder
//   awt_planted_child bare-name  LoadLibraryW("jawt.dll"), a search by name
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "quillmere/jni/jawt_data.h"
#include "support/jvm.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "bare-name") == 0) return LoadLibraryW(u"jawt.dll") ? 0 : 1;
  if (std::strcmp(argv[1], "bridge") != 0) return 2;
  quillmere::jni::jawt_data jawt(qmvk_test::jni());
  if (!jawt.module || !jawt.get_awt) {
    std::fprintf(stderr, "jawt did not load from the VM's folder\n");
    return 1;
  }
  return 0;
}
