# Install rules and the Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   (cd build/release && cpack -G DEB)
#
# tessix goes to bin/, its manual page to share/man/man1/ and the README,
# which the usage screen points at, to share/doc/tessix/.

include(GNUInstallDirs)

install(TARGETS tessix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/tessix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tessix")
# The package carries the version the program itself reports.
set(CPACK_PACKAGE_VERSION "${TESSIX_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list, export and replace the images in BFA game archives")
set(CPACK_PACKAGE_DESCRIPTION
    "tessix lists the images kept in a game's BFA archives (.bfa files), writes\n\
any or all of them out as BMP or PCX files for editing in an ordinary image\n\
editor, and puts edited files of the same size and depth back into the\n\
archive in place. No byte outside the image being replaced is changed.\n\
A full-screen text menu picks images one at a time; the -a option\n\
processes all of them in one batch run.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tessix developers <tessix@example.org>")
# The architecture is the build host's (dpkg --print-architecture), and the
# dependencies are what dpkg-shlibdeps finds the binary linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
