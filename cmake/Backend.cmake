# The window-system backend is one build setting. "none" builds the core, the
# fake backend and the unit tests only, with no toolkit, web engine or print
# system development package.
set(tillora_backends gtk none)
set(TILLORA_BACKEND "gtk" CACHE STRING "Window-system backend: ${tillora_backends}")
set_property(CACHE TILLORA_BACKEND PROPERTY STRINGS ${tillora_backends})
if(NOT TILLORA_BACKEND IN_LIST tillora_backends)
  list(JOIN tillora_backends ", " choices)
  message(FATAL_ERROR "TILLORA_BACKEND must be one of: ${choices}; got '${TILLORA_BACKEND}'")
endif()

# The program loads the backend as a module of this file name, beside itself
# or from the install directory.
if(TILLORA_BACKEND STREQUAL "none")
  set(TILLORA_BACKEND_MODULE "")
else()
  set(TILLORA_BACKEND_MODULE "tillora-${TILLORA_BACKEND}${TILLORA_OS_MODULE_SUFFIX}")
endif()

# Installed, the module lives in the multiarch library directory
# (lib/<triplet>/tillora/) whatever the prefix, and the program finds it by
# the path from its own directory, so a package unpacked anywhere still runs.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
set(TILLORA_BACKEND_LIBDIR "${CMAKE_INSTALL_LIBDIR}/tillora")
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${TILLORA_BACKEND_LIBDIR}")
  set(TILLORA_BACKEND_INSTALL_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/tillora")
else()
  file(RELATIVE_PATH TILLORA_BACKEND_INSTALL_DIR "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TILLORA_BACKEND_LIBDIR}")
endif()
