# Hooks the portable suites into CTest under the label `wine`: one test
# builds them with MinGW-w64, then one test per suite runs it under Wine.
# Without Wine, MinGW-w64 or the googletest sources the suites cannot run,
# and the test wine.setup fails in their place. QM_WINE names the wine
# program (found on PATH by default).
find_program(QM_WINE wine)
find_program(QM_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(qm_wine_missing "")
if(NOT QM_WINE OR NOT EXISTS "${QM_WINE}")
  list(APPEND qm_wine_missing "wine (package wine)")
endif()
if(NOT QM_MINGW_CXX OR NOT EXISTS "${QM_MINGW_CXX}")
  list(APPEND qm_wine_missing "x86_64-w64-mingw32-g++-posix (package g++-mingw-w64-x86-64)")
endif()
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  list(APPEND qm_wine_missing "/usr/src/googletest (package googletest)")
endif()
if(qm_wine_missing)
  qm_add_unavailable_test(wine.setup LABELS wine WHAT "The Win32 suites under Wine" MISSING ${qm_wine_missing})
  return()
endif()
get_property(qm_suites GLOBAL PROPERTY QM_PORTABLE_SUITES)
set(wine_dir ${CMAKE_BINARY_DIR}/wine)
string(REPLACE ";" "\n" suites_text "${qm_suites}")
file(WRITE ${wine_dir}/suites.txt "${suites_text}\n")
add_test(NAME wine.build
  COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX sh -c
    "${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/tests/wine -B ${wine_dir}/build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake -DQM_SUITES_FILE=${wine_dir}/suites.txt >/dev/null && ${CMAKE_COMMAND} --build ${wine_dir}/build")
set_tests_properties(wine.build PROPERTIES LABELS wine FIXTURES_SETUP wine_suites TIMEOUT 1800)
foreach(entry ${qm_suites})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  add_test(NAME wine.${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/run-suite.sh ${QM_WINE} ${wine_dir}/build/${name}.exe ${wine_dir}/prefix)
  set_tests_properties(wine.${name} PROPERTIES LABELS wine FIXTURES_REQUIRED wine_suites TIMEOUT 900 RESOURCE_LOCK wine_prefix)
endforeach()
