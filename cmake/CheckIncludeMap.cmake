# The include map: which part of the program may include which part's
# headers. A file belongs to the longest part whose folder holds it, and so
# does an included header; a file may include only the headers of the parts
# its own part lists. The core (platform's own files) knows no backend, the
# operating-system layer knows only the base below it, and only the program's
# assembly (src/lib) and the tests see everything.
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P CheckIncludeMap.cmake
# Fails naming every include that breaks the map; writes STAMP when none does.
cmake_policy(SET CMP0057 NEW)
set(parts base os platform platform/fake platform/gtk printing config bridge shell src/print src/lib tests bench)
set(may_include_base base)
set(may_include_os base os)
set(may_include_platform base os platform)
set(may_include_platform/fake base os platform platform/fake)
set(may_include_platform/gtk base os platform platform/gtk printing)
set(may_include_printing base os platform printing)
set(may_include_config base os platform config)
set(may_include_bridge base os platform bridge)
set(may_include_shell base os platform config shell)
set(may_include_src/print base os platform src/print)
set(may_include_src/lib ALL)
set(may_include_tests ALL)
set(may_include_bench ALL)

# The part a path relative to the tree belongs to, or "" for none.
function(part_of path out)
  set(found "")
  foreach(part IN LISTS parts)
    string(LENGTH "${part}" length)
    string(LENGTH "${found}" found_length)
    if(path MATCHES "^${part}/" AND length GREATER found_length)
      set(found "${part}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(sources "")
foreach(part IN LISTS parts)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${part}/*.cpp ${SOURCE_DIR}/${part}/*.hpp ${SOURCE_DIR}/${part}/*.hpp.in
       ${SOURCE_DIR}/${part}/*.h ${SOURCE_DIR}/${part}/*.c ${SOURCE_DIR}/${part}/*.mm)
  list(APPEND sources ${found})
endforeach()
list(REMOVE_DUPLICATES sources)

set(broken "")
foreach(source IN LISTS sources)
  part_of("${source}" own)
  set(allowed ${may_include_${own}})
  if(allowed STREQUAL "ALL")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    part_of("${header}" theirs)
    # A header named by no part (a sibling included by its plain name) is the file's own part's.
    if(theirs STREQUAL "")
      continue()
    endif()
    if(NOT theirs IN_LIST allowed)
      list(APPEND broken "${source} (${own}) includes \"${header}\" (${theirs})")
    endif()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " shown)
  message(FATAL_ERROR "includes that break the include map (cmake/CheckIncludeMap.cmake):\n  ${shown}")
endif()
if(STAMP)
  file(WRITE ${STAMP} "")
endif()
