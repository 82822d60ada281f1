# Compares the export table of a DLL with a list of names, one a line.
#   cmake -DDLL=<dll> -DOBJDUMP=<objdump> -DNAMES=<file> -DMODE=<subset|exact> -P check_exports.cmake
# subset: the DLL exports at least one of the names and nothing else.
# exact:  the DLL exports the names and nothing else.
cmake_minimum_required(VERSION 3.25)
foreach(var DLL OBJDUMP NAMES MODE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${dump_error}")
endif()

# objdump lists the names under "[Ordinal/Name Pointer] Table", one
# "\t[  n] name" line each, up to the next empty line. A DLL without an
# export directory has no such table. The rest of the dump is cut off before
# it becomes a list: its unbalanced brackets would bend CMake's list rules.
set(exports "")
set(header "[Ordinal/Name Pointer] Table")
string(FIND "${dump}" "${header}" table_start)
if(table_start GREATER_EQUAL 0)
  string(LENGTH "${header}" header_length)
  math(EXPR table_start "${table_start} + ${header_length}")
  string(SUBSTRING "${dump}" ${table_start} -1 table)
  string(FIND "${table}" "\n\n" table_end)
  string(SUBSTRING "${table}" 0 ${table_end} table)
  string(REGEX REPLACE "\t\\[ *[0-9]+\\] " "" table "${table}")
  string(STRIP "${table}" table)
  if(table)
    string(REPLACE "\n" ";" exports "${table}")
  endif()
endif()

file(STRINGS ${NAMES} names)
set(unexpected ${exports})
list(REMOVE_ITEM unexpected ${names})
set(missing ${names})
if(exports)
  list(REMOVE_ITEM missing ${exports})
endif()
list(LENGTH exports export_count)
list(LENGTH names name_count)
get_filename_component(dll_name ${DLL} NAME)

set(problems "")
if(unexpected)
  list(JOIN unexpected "\n  " text)
  string(APPEND problems "${dll_name} exports names not in ${NAMES}:\n  ${text}\n")
endif()
if(MODE STREQUAL "exact" AND missing)
  list(JOIN missing "\n  " text)
  string(APPEND problems "${dll_name} does not export:\n  ${text}\n")
elseif(MODE STREQUAL "subset" AND export_count EQUAL 0)
  string(APPEND problems "${dll_name} exports none of the names in ${NAMES}\n")
elseif(NOT MODE MATCHES "^(subset|exact)$")
  message(FATAL_ERROR "MODE must be subset or exact, not '${MODE}'")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "${dll_name} exports ${export_count} of the ${name_count} names and nothing else")
