# What `cmake --install` puts where, and the Debian package that `make package` builds from it.
# Debian names the documentation folder after the package, in lower case.
set(CMAKE_INSTALL_DOCDIR share/doc/memvela)
include(GNUInstallDirs)

set(dist ${CMAKE_CURRENT_LIST_DIR})
install(TARGETS memvela RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The late-loaded modules, in the program's private folder (found from the program's folder).
get_property(late_modules GLOBAL PROPERTY MEMVELA_LATE_MODULES)
install(TARGETS ${late_modules} LIBRARY DESTINATION ${MEMVELA_MODULE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${dist}/${MEMVELA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist}/${MEMVELA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dist}/icons/memvela.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${MEMVELA_APP_ID}.svg)
foreach(size ${MEMVELA_ICON_SIZES})
    install(FILES ${dist}/icons/memvela-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${MEMVELA_APP_ID}.png)
endforeach()
install(FILES ${dist}/memvela.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dist}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its own conventions (compressed manual and changelog) are applied to the staged
# files by PackageFixup.cmake, so that a plain install keeps the manual as memvela.1.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME memvela)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Memvela developers <memvela@memvela.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reminder of birthdays, anniversaries and festivals")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://memvela.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its window-system plugins at run time, so no library check can see that they are needed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
file(READ ${dist}/package-description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PRE_BUILD_SCRIPTS ${dist}/PackageFixup.cmake)
set(CPACK_MEMVELA_CHANGELOG ${dist}/changelog)
set(CPACK_MEMVELA_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_MEMVELA_MANDIR ${CMAKE_INSTALL_MANDIR})
include(CPack)
