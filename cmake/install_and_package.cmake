# Install rules and the Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   (cd build/release && cpack -G DEB)
#
# tessix goes to bin/; its manual page, gzipped, to share/man/man1/; the
# README (which the usage screen and the manual page point at), the
# copyright file and the changelog (gzipped) to share/doc/tessix/; the bash
# completion to share/bash-completion/completions/. The package is made by
# these same rules, so what `cmake --install` puts in place is what the
# package holds, md5sums included.

include(GNUInstallDirs)

install(TARGETS tessix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/completion/tessix.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tessix)

# The manual page names the README where this install puts it, and the
# prefix is known only when installing (a configure defaults to /usr/local,
# the package is made for /usr), so the page is written then, into the
# build folder, and installed from there. Gzipped files carry no name or
# time (gzip -n), so the same sources give the same package.
find_program(TESSIX_GZIP gzip)
set(TESSIX_DOC_STAGE ${PROJECT_BINARY_DIR}/doc-stage)
install(CODE "
  set(tessix_source_dir [[${PROJECT_SOURCE_DIR}]])
  set(tessix_stage_dir [[${TESSIX_DOC_STAGE}]])
  set(tessix_gzip [[${TESSIX_GZIP}]])
  set(tessix_docdir [[${CMAKE_INSTALL_DOCDIR}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/stage_docs.cmake]])")
install(FILES ${TESSIX_DOC_STAGE}/tessix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TESSIX_DOC_STAGE}/copyright ${TESSIX_DOC_STAGE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tessix")
# The package carries the version the program itself reports.
set(CPACK_PACKAGE_VERSION "${TESSIX_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list, export and replace the images in BFA game archives")
set(CPACK_PACKAGE_DESCRIPTION
    "tessix lists the images kept in a game's BFA archives (.bfa files), writes\n\
any or all of them out as BMP, PCX or PNG files for editing in an ordinary\n\
image editor, and puts edited files of the same size and depth back into\n\
the archive in place. No byte outside the image being replaced is changed.\n\
A full-screen text menu picks images one at a time; the -a option\n\
processes all of them in one batch run.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tessix developers <devel@tessix.org>")
# The architecture is the build host's (dpkg --print-architecture), and the
# dependencies are what dpkg-shlibdeps finds the binary linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
