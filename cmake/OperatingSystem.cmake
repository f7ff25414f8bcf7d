# The per-OS layer (os/<name>/) is chosen by the system being built for; its
# os.cmake sets the build facts that differ between systems.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TILLORA_OS linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(TILLORA_OS mac)
else()
  message(FATAL_ERROR "Tillora builds for Linux or macOS; CMAKE_SYSTEM_NAME is '${CMAKE_SYSTEM_NAME}'")
endif()
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/os/${TILLORA_OS}/os.cmake)
  message(FATAL_ERROR "There is no per-OS layer for ${CMAKE_SYSTEM_NAME} yet (os/${TILLORA_OS}/)")
endif()
include(${PROJECT_SOURCE_DIR}/os/${TILLORA_OS}/os.cmake)
