# cmake --install <build dir> [--prefix DIR]: the program, its menu entry and its icon.
# cpack --config <build dir>/CPackConfig.cmake: the same as a Debian package (make package).
include(GNUInstallDirs)

install(TARGETS kundora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kundora.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kundora.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Debian wants the manual page and the changelog compressed, and the copyright beside them.
function(kundora_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
        COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()
set(kundora_manpage ${CMAKE_CURRENT_BINARY_DIR}/packaging/kundora.1.gz)
set(kundora_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
kundora_gzip(${PROJECT_SOURCE_DIR}/packaging/kundora.1 ${kundora_manpage})
kundora_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${kundora_changelog})
add_custom_target(kundora_packaging_files ALL DEPENDS ${kundora_manpage} ${kundora_changelog})
add_dependencies(kundora kundora_packaging_files)
install(FILES ${kundora_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${kundora_changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kundora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kundora)
set(CPACK_PACKAGE_VENDOR Kundora)
set(CPACK_PACKAGE_CONTACT "Kundora <kundora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "customers, articles and orders of a small business")
set(CPACK_PACKAGE_DESCRIPTION
    "Kundora keeps the customers, articles and orders of a small business
in an embedded SQLite file or in a PostgreSQL database. It is a desktop
program with a German user interface.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library of the program names: Qt's database drivers and its German texts (qtbase_de),
# all loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-translations-l10n")
# pg_dump, for backups of a PostgreSQL database.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
