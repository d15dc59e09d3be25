# What an installed program has beside itself (the program and its guide are
# installed in app/), and the Debian package: bash scripts/package.sh.
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/korvina.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/korvina.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# the manual page names the project's version; kept compressed, as Debian
# does (-n: the same bytes every build)
configure_file(${_pkg}/korvina.1.in ${CMAKE_BINARY_DIR}/korvina.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/korvina.1.gz
  COMMAND sh -c "gzip -9n -c '${CMAKE_BINARY_DIR}/korvina.1' > '${CMAKE_BINARY_DIR}/korvina.1.gz'"
  DEPENDS ${CMAKE_BINARY_DIR}/korvina.1 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/korvina.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/korvina.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# the README links into docs/: both go together
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvina)
file(GLOB _notes ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${_notes} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvina/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "information system for pawn shops (ИС Корвина)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ИС Корвина <korvina@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# the summary is the package's first line; this follows it
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Clients, pawn contracts with interest and fees computed day by day,
payments, prolongations, redemptions and defaults, obtained goods and their
sale, consumer credits, the cash book, printed documents and the exchange of
branch data with a head office. Runs on an embedded Firebird database in the
user's data folder, or on a Firebird server.")
# Debian 12 package names: each library the program links, the embedded
# engine (a plugin, so no linker sees it) and the picture plugin of the icons.
# scripts/package-check.sh fails when a linked library's package is missing here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6xml6 (>= 6.4), libqt6printsupport6 (>= 6.4), libqt6charts6 (>= 6.4), libqt6svg6 (>= 6.4), libfbclient2 (>= 3.0), firebird3.0-server-core (>= 3.0), libzint2.11, libsodium23, libzip4, libcurl4, zlib1g")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
include(CPack)
