# What `cmake --install` and the .deb from CPack put where: the programs in
# bin/, our ROM images in share/kavor/roms/ (found from bin/ by the programs,
# see files/Paths.h), the menu entry with its icon, and the AppStream
# description.

set(kavor_app_id hr.kavor.Emulator)
set(kavor_desktop ${CMAKE_SOURCE_DIR}/desktop)

install(TARGETS kavor-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(kavor_rom_files CHRGEN.rom BAS01.rom BAS02.rom BAS03.rom BAS04.rom EXMD.rom Velmon.rom)
list(TRANSFORM kavor_rom_files PREPEND ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/)
install(FILES ${kavor_rom_files} DESTINATION ${KAVOR_ROM_INSTALL_DIR})
# The firmware's symbol file, when the build writes one beside the images.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ DESTINATION ${KAVOR_ROM_INSTALL_DIR}
        FILES_MATCHING PATTERN "*.lbl")

if(TARGET kavor)
  install(TARGETS kavor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${kavor_desktop}/${kavor_app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${kavor_desktop}/${kavor_app_id}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  configure_file(${kavor_desktop}/${kavor_app_id}.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/${kavor_app_id}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${kavor_app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The .deb: `cpack -G DEB` in the build folder. Its dependencies are the
# packages of the shared libraries the programs link, as dpkg-shlibdeps
# finds them (Qt 6, SDL2, the C and C++ run times).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavor)
set(CPACK_PACKAGE_VENDOR "Kavor emulator developers")
set(CPACK_PACKAGE_CONTACT "Kavor emulator developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of the Kavor, an 8-bit 6502 home computer")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The Kavor's 6502, its 48 x 16 text screen, memory-mapped keyboard and"
  "one-bit speaker, with a firmware of its own, memory snapshots and a"
  "Croatian user interface. kavor-headless runs the machine without a"
  "window, for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Used when present: the Tahoma of fonts-wine for the windows, and Qt's own
# Croatian texts for its dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
