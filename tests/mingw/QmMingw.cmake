# Hooks the Windows build of the library into CTest under the label `wine`
# (CI installs MinGW-w64 together with Wine): tests/mingw/dlls builds qmvk.dll
# and the component servers with MinGW-w64 against the real Windows headers,
# then checks what each DLL exports.
#   mingw.configure   configures tests/mingw/dlls in <build>/mingw
#   mingw.qmvk        qmvk.dll compiles, links, and exports exactly the
#                     natives of the compiled classes of qmvk.jar
#   mingw.components  qmsig.dll and qmwiz.dll link and export the four
#                     in-process server entries only
#   mingw.servers_under_wine  qmsig.dll registers and digests under Wine, in
#                     a Wine prefix of its own (needs wine)
# Without MinGW-w64 or the JDK, the test mingw.setup fails in their place.
if(DEFINED QM_WINE_TESTS AND NOT QM_WINE_TESTS)
  return()
endif()
find_program(QM_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(QM_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
find_package(Java 17 QUIET COMPONENTS Runtime Development)
set(qm_mingw_jdk_include "")
if(Java_JAVAC_EXECUTABLE)
  get_filename_component(qm_mingw_javac ${Java_JAVAC_EXECUTABLE} REALPATH)
  get_filename_component(qm_mingw_jdk ${qm_mingw_javac} DIRECTORY)
  get_filename_component(qm_mingw_jdk ${qm_mingw_jdk} DIRECTORY)
  set(qm_mingw_jdk_include ${qm_mingw_jdk}/include)
endif()
find_path(QM_MINGW_JNI_INCLUDE_DIR jni.h PATHS ${qm_mingw_jdk_include} NO_DEFAULT_PATH)
set(qm_mingw_missing "")
if(NOT QM_MINGW_CXX OR NOT QM_MINGW_OBJDUMP)
  list(APPEND qm_mingw_missing "MinGW-w64 (package g++-mingw-w64-x86-64)")
endif()
if(NOT Java_JAVAC_EXECUTABLE OR NOT QM_MINGW_JNI_INCLUDE_DIR)
  list(APPEND qm_mingw_missing "the JDK 17 (package openjdk-17-jdk)")
endif()
if(NOT QMVK_JAR)
  # Its export table is checked against the compiled classes of qmvk.jar.
  list(APPEND qm_mingw_missing "the Java half (configure with -DQM_BUILD_JAVA=ON)")
endif()
if(qm_mingw_missing)
  qm_add_unavailable_test(mingw.setup LABELS wine WHAT "The MinGW-w64 build of the library" MISSING ${qm_mingw_missing})
  return()
endif()

set(qm_mingw_build ${CMAKE_BINARY_DIR}/mingw)
add_test(NAME mingw.configure
  COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX
    ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/tests/mingw/dlls -B ${qm_mingw_build} -G Ninja
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DQM_SOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DQM_JNI_INCLUDE_DIR=${QM_MINGW_JNI_INCLUDE_DIR}
      -DQM_JAVA=${Java_JAVA_EXECUTABLE}
      -DQM_JAR=${QMVK_JAR}
      -DQM_OBJDUMP=${QM_MINGW_OBJDUMP})
set_tests_properties(mingw.configure PROPERTIES
  LABELS wine FIXTURES_SETUP mingw_tree RESOURCE_LOCK mingw_tree TIMEOUT 300)
foreach(module qmvk components)
  add_test(NAME mingw.${module}
    COMMAND ${CMAKE_COMMAND} --build ${qm_mingw_build} --target ${module}_checked -- -k 0)
  set_tests_properties(mingw.${module} PROPERTIES
    LABELS wine FIXTURES_REQUIRED mingw_tree RESOURCE_LOCK mingw_tree TIMEOUT 1800)
endforeach()
find_program(QM_WINE wine)
if(QM_WINE)
  add_test(NAME mingw.servers_under_wine
    COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/run-suite.sh ${QM_WINE} ${qm_mingw_build}/server_call.exe ${qm_mingw_build}/wine-prefix)
  set_tests_properties(mingw.servers_under_wine PROPERTIES
    LABELS wine FIXTURES_REQUIRED mingw_tree DEPENDS mingw.components RESOURCE_LOCK mingw_tree TIMEOUT 600)
else()
  qm_add_unavailable_test(mingw.servers_under_wine.setup LABELS wine WHAT "The Windows servers under Wine" MISSING "wine (package wine)")
endif()
