# cmake -DCTEST=<ctest> -DBUILD_DIR=<build> -DREGISTRY=<registry> -P check_test_properties.cmake
# Run as a test of the build: fails when the tests do not get the build's
# registry (this test is one of them) or when any test carries no label,
# since the label selections of CI (native, threaded, wine, ...) would then
# skip it without a word.
cmake_minimum_required(VERSION 3.25)
foreach(var CTEST BUILD_DIR REGISTRY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_test_properties.cmake needs -D${var}=...")
  endif()
endforeach()

set(problems "")
if(NOT "$ENV{QM_REGISTRY_ROOT}" STREQUAL "${REGISTRY}")
  string(APPEND problems "The tests run with QM_REGISTRY_ROOT=\"$ENV{QM_REGISTRY_ROOT}\", not the build's ${REGISTRY}\n")
endif()

# A label exclusion keeps the tests that have no label at all.
execute_process(COMMAND ${CTEST} --show-only -LE .
  WORKING_DIRECTORY ${BUILD_DIR} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CTEST} --show-only failed in ${BUILD_DIR}:\n${listing}")
endif()
if(NOT listing MATCHES "Total Tests: 0\n")
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" unlabelled "${listing}")
  string(REPLACE ";" "\n  " unlabelled "${unlabelled}")
  string(APPEND problems "Tests without a label:\n  ${unlabelled}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "Every test is labelled and uses ${REGISTRY}")
