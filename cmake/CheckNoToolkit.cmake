# Fails when any object of the build tree in BUILD_DIR included a header of
# GTK, GDK, WebKitGTK, libsoup or CUPS, or when anything links one of them.
# Ninja records every header each object read, so the check covers headers
# included on the way, not only the sources' own lines.
set(forbidden "/(gtk-3\\.0|gdk-pixbuf-2\\.0|webkitgtk-[0-9.]+|libsoup-[0-9.]+|cups)/")

execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t deps
  OUTPUT_VARIABLE deps RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t deps failed: ${errors}")
endif()
if(NOT deps MATCHES "\\.cpp\\.o:")
  message(FATAL_ERROR "the build tree holds no recorded dependencies; build it first")
endif()
string(REGEX MATCHALL "[^\n ]*${forbidden}[^\n ]*" included "${deps}")
if(included)
  list(REMOVE_DUPLICATES included)
  list(SUBLIST included 0 5 shown)
  message(FATAL_ERROR "objects include toolkit or print-system headers, among them: ${shown}")
endif()

file(READ ${BUILD_DIR}/build.ninja rules)
set(libraries "(gtk-3|gdk-3|webkit2gtk-[0-9.]+|javascriptcoregtk-[0-9.]+|soup-[0-9.]+|cups)")
string(REGEX MATCHALL "(-l${libraries}[ \n]|lib${libraries}\\.so|-I[^ ]*${forbidden})"
  linked "${rules}")
if(linked)
  list(REMOVE_DUPLICATES linked)
  message(FATAL_ERROR "the build uses toolkit or print-system flags: ${linked}")
endif()
message(STATUS "no toolkit, web engine or print-system headers or libraries in ${BUILD_DIR}")
