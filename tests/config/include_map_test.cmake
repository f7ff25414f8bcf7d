cmake_minimum_required(VERSION 3.25)
# Runs the include-map check on small trees of its own: one that keeps the
# map, and, for each kind of break, one that holds a single include breaking
# it, which the check must name.
set(root ${WORK_DIR}/include-map-trees)
file(REMOVE_RECURSE ${root})

function(make_tree name)
  set(tree ${root}/${name})
  file(WRITE ${tree}/base/result.hpp "#pragma once\n")
  file(WRITE ${tree}/os/os.hpp "#pragma once\n#include \"base/result.hpp\"\n")
  file(WRITE ${tree}/platform/app.hpp "#pragma once\n#include \"os/os.hpp\"\n")
  file(WRITE ${tree}/platform/gtk/gtk_backend.cpp "#include \"platform/app.hpp\"\n#include <gtk/gtk.h>\n")
  file(WRITE ${tree}/src/lib/main.cpp "#include \"platform/gtk/gtk_backend.hpp\"\n")
  set(tree ${tree} PARENT_SCOPE)
endfunction()

set(faults "")
make_tree(kept)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK} RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  list(APPEND faults "refused a tree that keeps the map: ${said}")
endif()

# Each: the file, the include it gains, which break it is.
set(breaks
  "os/linux/thread.cpp|platform/app.hpp|the system layer reaching up into the core"
  "platform/window.cpp|platform/gtk/gtk_backend.hpp|the core naming a backend"
  "base/expected.hpp|os/os.hpp|the base reaching up"
  "shell/menu/menu_bar.cpp|bridge/bridge.hpp|an extension reaching into the bridge")
foreach(break IN LISTS breaks)
  string(REPLACE "|" ";" break "${break}")
  list(GET break 0 file)
  list(GET break 1 header)
  list(GET break 2 what)
  make_tree(broken-${file})
  file(WRITE ${tree}/${file} "#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK} RESULT_VARIABLE status ERROR_VARIABLE said)
  if(status EQUAL 0)
    list(APPEND faults "let ${what} through")
  elseif(NOT said MATCHES "${file} \\([^)]*\\) includes \"${header}\"")
    list(APPEND faults "did not name ${file} including ${header}: ${said}")
  endif()
endforeach()

file(REMOVE_RECURSE ${root})
if(faults)
  message(FATAL_ERROR "the include-map check ${faults}")
endif()
