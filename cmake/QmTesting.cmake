# qm_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>])
# One googletest executable, registered with CTest as one test per test case.
find_package(GTest REQUIRED)
include(GoogleTest)

function(qm_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qmwin GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "native;${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
