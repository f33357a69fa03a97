# Install layout (cmake --install, honouring CMAKE_INSTALL_PREFIX and DESTDIR) and the Debian
# package built from it (cpack -G DEB).
#
#   <prefix>/lib/korvel-connect/   KorvelUpdater, FileSwapper, the news view module and locale/,
#                                  side by side: each finds the others and its catalogues beside
#                                  the running executable, and the self-update replaces the
#                                  client in that folder
#   <prefix>/bin/korvel-updater    a link to the client, for the menu entry and the PATH
#   <prefix>/bin/KorvelPublish     the publishing tool
#   <prefix>/share/applications, share/metainfo, share/icons/hicolor   menu entry, AppStream, icon

set(KORVEL_APP_ID "example.korvel.Connect")
set(KORVEL_PROGRAM_DIR "lib/korvel-connect")
set(KORVEL_FULL_VERSION "${PROJECT_VERSION}.0")
set(KORVEL_ICON_SIZES 16 22 24 32 48 64 128 256)

# The client looks for its icon in icons/ beside itself when it runs from the build tree.
foreach(size IN LISTS KORVEL_ICON_SIZES)
  foreach(folder IN ITEMS ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/tests)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/icons/korvel-connect-${size}.png
                   ${folder}/icons/korvel-connect-${size}.png COPYONLY)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/korvel-connect-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${KORVEL_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/korvel-connect.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${KORVEL_APP_ID}.svg)

configure_file(${CMAKE_SOURCE_DIR}/packaging/${KORVEL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${KORVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KORVEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${KORVEL_APP_ID}.desktop DESTINATION share/applications)

if(TARGET KorvelUpdater)
  install(TARGETS KorvelUpdater FileSwapper RUNTIME DESTINATION ${KORVEL_PROGRAM_DIR})
  if(TARGET korvel_news_view)
    install(TARGETS korvel_news_view LIBRARY DESTINATION ${KORVEL_PROGRAM_DIR})
  endif()
  install(DIRECTORY ${CMAKE_BINARY_DIR}/locale DESTINATION ${KORVEL_PROGRAM_DIR})
  # A relative link: it stays right under any prefix and inside the package. The client reads
  # its own folder through the link's target, so it still finds FileSwapper and locale/.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
  file(CREATE_LINK ../${KORVEL_PROGRAM_DIR}/KorvelUpdater ${CMAKE_BINARY_DIR}/packaging/bin/korvel-updater SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/bin/korvel-updater DESTINATION bin)
endif()
if(TARGET KorvelPublish)
  install(TARGETS KorvelPublish RUNTIME DESTINATION bin)
endif()

include(cmake/Package.cmake)
