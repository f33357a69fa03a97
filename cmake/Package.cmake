# The Debian package: cpack -G DEB in the build folder writes korvel-connect_<version>_amd64.deb
# with the install layout of cmake/Install.cmake under /usr.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvel-connect")
set(CPACK_PACKAGE_VERSION "${KORVEL_FULL_VERSION}")
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_CONTACT "Korvel Support <support@korvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps KORVEL engineering applications up to date")
set(CPACK_PACKAGE_DESCRIPTION
    "KORVEL Connect waits in the notification area, checks the update servers\n\
on a timer and installs, updates, validates and repairs KORVEL applications\n\
file by file, with a roll-back copy of every file it replaces. It shows\n\
change logs and the maker's news. The package also holds KorvelPublish, the\n\
tool that lays out an update server's folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.korvel.example/")
# Dependencies from the libraries the programs link (dpkg-shlibdeps), and the transfer library,
# which the client loads only while it transfers and so links no longer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85)")
# Owner root and the usual modes, whoever builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's policy asks for the copyright and the change log in the package's documentation
# folder and for manual pages; the change log and the pages are compressed reproducibly (no
# name or time stamp in the gzip header).
set(KORVEL_PACKAGE_DOC share/doc/${CPACK_PACKAGE_NAME})
execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${KORVEL_PACKAGE_DOC})
foreach(page IN ITEMS korvel-updater.1 KorvelPublish.1)
  execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/man/${page}
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz DESTINATION share/man/man1)
endforeach()
include(CPack)
