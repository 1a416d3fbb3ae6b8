# Installation: `cmake --install` and the Debian package lay the program out as a Linux desktop
# expects. The program finds its read-only files from its own folder (see TOLVARO_INSTALLED_DATA),
# so the tree works under any prefix and after being moved.
set(TOLVARO_APP_ID "com.tolvaroradio.TolvaroPlayer")

install(PROGRAMS $<TARGET_FILE:TolvaroPlayer> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tolvaroplayer)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Languages/ DESTINATION ${TOLVARO_INSTALL_DATA}/Languages
        FILES_MATCHING PATTERN "*.lng")
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${TOLVARO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The window's own icon, for the menu at every size.
install(FILES ${CMAKE_SOURCE_DIR}/resources/pictures/radioico.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TOLVARO_APP_ID}.svg)
configure_file(${CMAKE_SOURCE_DIR}/desktop/${TOLVARO_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/generated/${TOLVARO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/${TOLVARO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
