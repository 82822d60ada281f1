# The AWT window bridge (library_awt_bridge_tests): real AWT windows on an
# Xvfb display of the suite's own, and a stranger's libjawt.so, kept out of
# the modules' folder, that must never run. Included from the Java VM part
# of CMakeLists.txt.
find_package(X11 REQUIRED)
add_library(library_planted_jawt SHARED support/planted_jawt.cpp)
set_target_properties(library_planted_jawt PROPERTIES
  OUTPUT_NAME jawt LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted-jawt)
add_executable(library_awt_planted_child jvm/awt_planted_child.cpp support/jvm.cpp)
target_include_directories(library_awt_planted_child PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(library_awt_planted_child PRIVATE qmvk_testing ${JAVA_JVM_LIBRARY})
target_compile_definitions(library_awt_planted_child PRIVATE
  QMVK_TEST_JAR="${QMVK_JAR}" QMVK_TEST_NATIVE_LIBRARY="$<TARGET_FILE:qmvk_testing>")
qmvk_add_suite(library_awt_bridge_tests JVM SOURCES jvm/awt_bridge_test.cpp support/x_display.cpp)
target_link_libraries(library_awt_bridge_tests PRIVATE X11::X11)
target_compile_definitions(library_awt_bridge_tests PRIVATE
  QMVK_TEST_PLANTED_JAWT="$<TARGET_FILE:library_planted_jawt>"
  QMVK_TEST_PLANTED_CHILD="$<TARGET_FILE:library_awt_planted_child>")
add_dependencies(library_awt_bridge_tests library_planted_jawt library_awt_planted_child)
