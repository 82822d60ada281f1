# cmake -DNM=<nm> -DLIBRARY=<libqmvk.so> -DHEADERS=<JNI header folder> -P check_exports.cmake
# The library exports native methods only, each one a native of the Java
# classes (as javac declares them in the JNI headers), with every native of
# the classes this library completes; and nothing that would keep it from
# being unloaded (a GNU unique symbol makes a module impossible to unload).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

file(GLOB headers ${HEADERS}/*.h)
set(declared "")
foreach(header ${headers})
  file(STRINGS ${header} lines REGEX "JNICALL Java_")
  foreach(line ${lines})
    string(REGEX MATCH "Java_[A-Za-z0-9_]+" name "${line}")
    list(APPEND declared ${name})
  endforeach()
endforeach()

# The short name of DynamicCapture.capture is no declaration of javac's (the
# method is overloaded) but an export of the table: a VM looks it up first.
list(APPEND declared Java_com_quillmere_signature_DynamicCapture_capture)

set(problems "")
set(exported "")
string(REPLACE "\n" ";" entries "${listing}")
foreach(entry ${entries})
  if(entry MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(kind STREQUAL "u")
      list(APPEND problems "unique symbol ${name}")
    elseif(NOT name IN_LIST declared)
      list(APPEND problems "export ${name} is no native method")
    endif()
    list(APPEND exported ${name})
  endif()
endforeach()

foreach(name ${declared})
  # Every class's natives are built: each declared one must be exported.
  if(name MATCHES "^Java_com_quillmere_signature_")
    if(NOT name IN_LIST exported)
      list(APPEND problems "missing export ${name}")
    endif()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${text}")
endif()
list(LENGTH exported count)
message(STATUS "${count} exports, all native methods")
