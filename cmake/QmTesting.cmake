# qm_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#              [WIN32_LIBS <mingw libs...>])
# One googletest executable, registered with CTest as one test per test case.
# Every suite is labelled `native`. A suite labelled `portable` uses only the
# Win32 API, so it is also built with MinGW-w64 and run under Wine (label
# `wine`, see tests/wine); WIN32_LIBS names the import libraries it needs there.
#
# Every test of the build, whoever adds it, runs with QM_REGISTRY_ROOT naming
# the build's own registry (QM_REGISTRY_ROOT, by default <build>/registry),
# unless the test names one of its own: neither the build nor `ctest` run by
# hand touch the user's registry. The test `build.test_properties` fails when
# a test has no label or lacks that registry.
include_guard(GLOBAL)

# The user's environment is not consulted: a QM_REGISTRY_ROOT left exported
# in a shell would otherwise send the build's registrations there.
set(QM_REGISTRY_ROOT ${CMAKE_BINARY_DIR}/registry CACHE PATH
  "The registry the build registers its components into and its tests use")

if(NOT BUILD_TESTING)
  # The product alone: the suites' calls add nothing, and googletest is not needed.
  function(qm_add_gtest)
  endfunction()
  function(qm_add_unavailable_test)
  endfunction()
  return()
endif()
find_package(GTest REQUIRED)
include(GoogleTest)

# CTest reads this file before any test of the build is defined (it is
# included first by the top folder's test file, and its commands stay in
# force for the folders below). It wraps add_test so that each new test gets
# the build's registry and, when it is a case of a googletest suite, that
# suite's labels. The list gtest_discover_tests makes cannot carry them: it
# leaves out every case whose name holds a bracket, and its PROPERTIES keep
# only the first label.
set(QM_TEST_DEFAULTS_FILE ${CMAKE_BINARY_DIR}/qm_test_defaults.cmake)
# Temporary files of the tests stay in the build tree too (TMPDIR, and
# java.io.tmpdir for the JVM tests).
set(QM_TEST_TEMP_DIR ${CMAKE_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${QM_TEST_TEMP_DIR})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${QM_TEST_DEFAULTS_FILE})

function(_qm_write_test_defaults)
  get_property(suites GLOBAL PROPERTY QM_GTEST_LABELS)
  set(text "# Written by cmake/QmTesting.cmake: the defaults of every test of this build.\n")
  string(APPEND text "set(_qm_registry_root [==[${QM_REGISTRY_ROOT}]==])\n")
  string(APPEND text "set(_qm_temp_dir [==[${QM_TEST_TEMP_DIR}]==])\n")
  foreach(entry ${suites})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 suite)
    list(SUBLIST parts 1 -1 labels)
    list(REMOVE_ITEM labels "")
    string(APPEND text "set(_qm_labels_${suite} [==[${labels}]==])\n")
  endforeach()
  string(APPEND text [=[
function(add_test)
  # Forward every argument unchanged: test names may hold brackets and
  # semicolons, which a list would split.
  set(call "_add_test(")
  set(labels "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND call " [===[${ARGV${i}}]===]")
    # A googletest case runs its suite's executable, maybe behind a runner;
    # a suite not built yet shows as <suite>_NOT_BUILT.
    get_filename_component(word "${ARGV${i}}" NAME)
    string(REGEX REPLACE "_NOT_BUILT$" "" word "${word}")
    # (The name is checked before it becomes part of a variable's name.)
    if(NOT labels AND word MATCHES "^[A-Za-z0-9_]+$")
      if(DEFINED _qm_labels_${word})
        set(labels "${_qm_labels_${word}}")
      endif()
    endif()
  endforeach()
  cmake_language(EVAL CODE "${call})")
  # Properties set later append to these, and of two settings of one
  # variable the later wins: a test's own registry overrides this one.
  set_tests_properties("${ARGV0}" PROPERTIES ENVIRONMENT "QM_REGISTRY_ROOT=${_qm_registry_root};TMPDIR=${_qm_temp_dir}")
  # No test shows a window on the user's display: one that wants a display
  # starts an Xvfb of its own.
  set_tests_properties("${ARGV0}" PROPERTIES ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
  if(labels)
    set_tests_properties("${ARGV0}" PROPERTIES LABELS "${labels}")
  endif()
endfunction()
]=])
  file(GENERATE OUTPUT ${QM_TEST_DEFAULTS_FILE} CONTENT "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qm_write_test_defaults)

# The check of the above, run as a test: its own environment, and a listing
# of the tests that carry no label at all (`ctest -LE .` keeps exactly those).
add_test(NAME build.test_properties
  COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DREGISTRY=${QM_REGISTRY_ROOT} -P ${CMAKE_CURRENT_LIST_DIR}/check_test_properties.cmake)
set_tests_properties(build.test_properties PROPERTIES LABELS native)

function(qm_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;WIN32_LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qmwin GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  string(REPLACE ";" "|" labels "${name};native;${ARG_LABELS}")
  set_property(GLOBAL APPEND PROPERTY QM_GTEST_LABELS "${labels}")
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

# qm_add_unavailable_test(<test> LABELS <labels...> WHAT <text> MISSING <tools...> [HINT <text>])
# Stands for a suite the build promises but cannot set up here: a test that
# fails naming what is missing, so that the run selecting the suite's labels
# fails instead of passing with the suite silently left out.
function(qm_add_unavailable_test test)
  cmake_parse_arguments(ARG "" "WHAT;HINT" "LABELS;MISSING" ${ARGN})
  list(JOIN ARG_MISSING ", " missing)
  if(NOT ARG_HINT)
    set(ARG_HINT "or configure with -DQM_WINE_TESTS=OFF")
  endif()
  set(text "${ARG_WHAT} cannot run: missing ${missing}. Install them (scripts/setup.sh) ${ARG_HINT}.")
  message(WARNING "${text}")
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E env "QM_MISSING=${text}" sh -c "echo \"$QM_MISSING\" >&2; exit 1")
  set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
