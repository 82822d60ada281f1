# qm_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#              [WIN32_LIBS <mingw libs...>])
# One googletest executable, registered with CTest as one test per test case.
# Every suite is labelled `native`. A suite labelled `portable` uses only the
# Win32 API, so it is also built with MinGW-w64 and run under Wine (label
# `wine`, see tests/wine); WIN32_LIBS names the import libraries it needs there.
find_package(GTest REQUIRED)
include(GoogleTest)

function(qm_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;WIN32_LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qmwin GTest::gtest GTest::gtest_main ${ARG_LIBS})
  # Labels are set by a script CTest runs after the discovered tests are
  # defined (discovery would split a list of labels into separate properties).
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
  set(labels native ${ARG_LABELS})
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  if("portable" IN_LIST ARG_LABELS)
    set(sources "")
    foreach(src ${ARG_SOURCES})
      get_filename_component(abs ${src} ABSOLUTE)
      list(APPEND sources ${abs})
    endforeach()
    string(REPLACE ";" "," sources "${sources}")
    string(REPLACE ";" "," win32_libs "${ARG_WIN32_LIBS}")
    set_property(GLOBAL APPEND PROPERTY QM_PORTABLE_SUITES "${name}|${sources}|${win32_libs}")
  endif()
endfunction()
