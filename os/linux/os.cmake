# Build facts of the Linux layer, read by the top-level build.
set(TILLORA_OS_MODULE_SUFFIX ".so")
set(TILLORA_OS_LIBRARIES ${CMAKE_DL_LIBS})
