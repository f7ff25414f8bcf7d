# What `cmake --install` puts where (GNUInstallDirs), and the Debian package
# CPack makes from it. Only a build with a window-system backend has a program
# to install.
if(TILLORA_BACKEND STREQUAL "none")
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(TILLORA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TILLORA_GZIP gzip REQUIRED)

set(tillora_app_id com.tillora.desktop)
set(tillora_packaging ${PROJECT_SOURCE_DIR}/packaging)

# Every icon is drawn from the one picture by the project's icon script.
set(tillora_icons ${CMAKE_BINARY_DIR}/icons)
set(tillora_hicolor_sizes 32x32 128x128 256x256)
set(tillora_bundle_icons 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico)
set(tillora_icon_outputs ${tillora_icons}/hicolor/scalable/apps/${tillora_app_id}.svg)
foreach(size IN LISTS tillora_hicolor_sizes)
  list(APPEND tillora_icon_outputs ${tillora_icons}/hicolor/${size}/apps/${tillora_app_id}.png)
endforeach()
foreach(file IN LISTS tillora_bundle_icons)
  list(APPEND tillora_icon_outputs ${tillora_icons}/icons/${file})
endforeach()
add_custom_command(OUTPUT ${tillora_icon_outputs}
  COMMAND ${Python3_EXECUTABLE} ${tillora_packaging}/make-icons ${tillora_icons}
  DEPENDS ${tillora_packaging}/make-icons ${tillora_packaging}/icons/tillora.svg
  COMMENT "Drawing the icons from packaging/icons/tillora.svg" VERBATIM)

# Debian keeps documentation compressed, reproducibly (no name, no time).
set(tillora_docs ${CMAKE_BINARY_DIR}/package-docs)
add_custom_command(OUTPUT ${tillora_docs}/changelog.gz ${tillora_docs}/tillora.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tillora_docs}
  COMMAND sh -c "\"$1\" -9n -c \"$2\" >\"$3\"" sh ${TILLORA_GZIP} ${tillora_packaging}/debian/changelog ${tillora_docs}/changelog.gz
  COMMAND sh -c "\"$1\" -9n -c \"$2\" >\"$3\"" sh ${TILLORA_GZIP} ${tillora_packaging}/tillora.1 ${tillora_docs}/tillora.1.gz
  DEPENDS ${tillora_packaging}/debian/changelog ${tillora_packaging}/tillora.1 VERBATIM)
add_custom_target(tillora_install_files ALL DEPENDS ${tillora_icon_outputs} ${tillora_docs}/changelog.gz
  ${tillora_docs}/tillora.1.gz)

install(TARGETS tillora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tillora_${TILLORA_BACKEND} LIBRARY DESTINATION ${TILLORA_BACKEND_LIBDIR})
# The web-process module keeps its own folder beside the backend module, where
# the backend looks for it.
if(TARGET tillora_web_process)
  install(TARGETS tillora_web_process LIBRARY DESTINATION ${TILLORA_BACKEND_LIBDIR}/${TILLORA_WEB_PROCESS_FOLDER})
endif()
install(FILES ${tillora_packaging}/${tillora_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tillora_packaging}/${tillora_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${tillora_icons}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(DIRECTORY ${tillora_icons}/icons DESTINATION ${CMAKE_INSTALL_DATADIR}/tillora)
install(FILES ${tillora_docs}/tillora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tillora_packaging}/debian/copyright ${tillora_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The kiosk session: the display manager's session entry, the script it runs,
# that script's window manager settings, and the user service running the shell.
install(FILES ${tillora_packaging}/kiosk/tillora-kiosk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions)
install(PROGRAMS ${tillora_packaging}/kiosk/tillora-kiosk-session DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tillora)
install(FILES ${tillora_packaging}/kiosk/kiosk-openbox.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/tillora)
install(FILES ${tillora_packaging}/kiosk/tillora-kiosk.service DESTINATION lib/systemd/user)

# The Debian package: tillora_<version>_<arch>.deb, its Depends read by
# dpkg-shlibdeps from the program and the module.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE tillora_deb_arch
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE tillora_dpkg_result ERROR_QUIET)
if(tillora_dpkg_result EQUAL 0)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tillora)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "Tillora developers <developers@tillora.example>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "till window of the hosted Tillora point-of-sale application")
  # CPack puts the summary above this as the synopsis line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The till program of the Tillora point-of-sale service: one window showing
the hosted Tillora application. It prints the receipt on screen straight to
the default printer, remembers where its window stood and keeps to one
running copy. A kiosk session for the display manager runs it full screen
as a user service that restarts it should it fail.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${tillora_deb_arch})
  set(CPACK_DEBIAN_FILE_NAME tillora_${PROJECT_VERSION}_${tillora_deb_arch}.deb)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The kiosk session's window manager; dpkg-shlibdeps adds the libraries.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "openbox")
  # The module takes the core's symbols from the program, which no library provides.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src/lib)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tillora.example/)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  include(CPack)
endif()
