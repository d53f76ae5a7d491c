# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package on
# Linux, a zip on Windows.
include(GNUInstallDirs)

if(WIN32)
  # A zip of the programs and a README: no installer, nothing registered.
  install(TARGETS pelirow RUNTIME DESTINATION .)
  if(TARGET pelirow-gui)
    install(TARGETS pelirow-gui RUNTIME DESTINATION .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS pelirow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET pelirow-gui)
    install(TARGETS pelirow-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(TARGET pelirow-gui)
    # The menu entry and the software centre's page are the dialog's.
    set(desktop ${PROJECT_SOURCE_DIR}/packaging/desktop)
    install(FILES ${desktop}/org.pelirow.Pelirow.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${desktop}/org.pelirow.Pelirow.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${desktop}/org.pelirow.Pelirow.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  endif()

  # Manual pages from the programs' own --help and --version, so they never drift; and the bash
  # completion the command line writes of its own commands. Built with the programs, which must
  # run here: not in a cross-build.
  find_program(HELP2MAN help2man)
  find_program(GZIP gzip)
  set(docs ${CMAKE_BINARY_DIR}/packaging/docs)
  set(pages "")
  if(HELP2MAN AND GZIP AND NOT CMAKE_CROSSCOMPILING)
    set(programs pelirow)
    if(TARGET pelirow-gui)
      list(APPEND programs pelirow-gui)
    endif()
    set(summary_pelirow "firmware programming for USB bridge chips")
    set(summary_pelirow-gui "the firmware download dialog for USB bridge chips")
    foreach(program IN LISTS programs)
      add_custom_command(
        OUTPUT ${docs}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${HELP2MAN} --no-info --no-discard-stderr --section=1
                --name=${summary_${program}} --output=${docs}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND ${GZIP} -9nf ${docs}/${program}.1
        DEPENDS ${program}
        VERBATIM)
      list(APPEND pages ${docs}/${program}.1.gz)
    endforeach()
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "help2man or gzip missing, or cross-building: no manual pages")
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    add_custom_command(
      OUTPUT ${docs}/pelirow.bash
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND pelirow --bash-completion > ${docs}/pelirow.bash
      DEPENDS pelirow
      VERBATIM)
    install(FILES ${docs}/pelirow.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME pelirow)
    list(APPEND pages ${docs}/pelirow.bash)
  endif()
  add_custom_target(pelirow_docs ALL DEPENDS ${pages})

  # The Debian package's own documents: its copyright and its changelog, compressed.
  if(GZIP)
    add_custom_command(
      OUTPUT ${docs}/changelog.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${docs}/changelog.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
      VERBATIM)
    add_custom_target(pelirow_changelog ALL DEPENDS ${docs}/changelog.gz)
    install(FILES ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelirow)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelirow
          RENAME copyright)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pelirow.org/")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_PACKAGE_NAME pelirow)
set(CPACK_PACKAGE_VENDOR "Pelirow maintainers")
set(CPACK_PACKAGE_CONTACT "Pelirow maintainers <maintainers@pelirow.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware programmer for USB bridge chips")
set(CPACK_PACKAGE_DESCRIPTION
    "Writes firmware into the I2C EEPROM or SPI NOR flash that USB camera,
video and HID bridge chips boot from, reads it back and only then makes
it active. The dialog (pelirow-gui) and the command line (pelirow) drive
the same engine, for one device or a gang of them.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
