# qm_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
# One fuzz target: a file defining LLVMFuzzerTestOneInput, its corpus inputs in
# corpus/<name>/ beside the calling CMakeLists.
# - QM_FUZZ=ON (clang): a libFuzzer program, and the CTest test fuzz.<name>
#   (label `fuzz`) that fuzzes for QM_FUZZ_SECONDS from a copy of the corpus.
# - Otherwise: the same entry linked with a replay runner; the test
#   fuzz.<name>.replay (label `native`) feeds it every corpus input, so the normal and
#   sanitizer builds keep every corpus input and every found crash as a regression case.
include_guard(GLOBAL)

set(QM_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the fuzz test")

function(qm_add_fuzzer name)
  if(NOT BUILD_TESTING)
    return()  # a replay is a test
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qmwin ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
  if(QM_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    add_test(NAME fuzz.${name}
      COMMAND sh -c "rm -rf '${work}' && mkdir -p '${work}' && cp -r '${corpus}/.' '${work}/' && \
exec '$<TARGET_FILE:${name}>' -max_total_time=${QM_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 \
-artifact_prefix='${CMAKE_CURRENT_BINARY_DIR}/${name}-' -print_final_stats=1 '${work}'")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  else()
    # (This file's folder: a variable set beside the guard above would be
    # seen only in the folder that included it first.)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fuzz_replay_main.cpp)
    add_test(NAME fuzz.${name}.replay COMMAND ${name} ${corpus})
    set_tests_properties(fuzz.${name}.replay PROPERTIES LABELS native TIMEOUT 300)
  endif()
endfunction()
