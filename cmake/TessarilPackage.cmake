# SPDX-License-Identifier: AGPL-3.0-or-later
# The Debian package, built by scripts/package with `cpack -G DEB`: the install tree of
# TessarilInstall.cmake under /usr, dependencies worked out by dpkg-shlibdeps from the linked
# libraries, and the copyright and changelog files that Debian asks for.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaril)
if(TESSARIL_DEB_PACKAGE)
    configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in
                   ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
    # gzip -n: no name or time stamp, so the package is reproducible.
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
        COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
        DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
    add_custom_target(tessaril_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaril)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaril)
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmark <tessaril@quillmark.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "secure batches of PDF documents with passwords")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaril gives every PDF document of a batch an open password, a permissions\n"
    "password or both, applies standard PDF password security with the chosen\n"
    "permissions and cipher (RC4-128, AES-128 or AES-256), saves the secured copies\n"
    "under the configured names and records the passwords in a CSV or XML password\n"
    "log. The passwords are generated at random, looked up by file name, looked up\n"
    "by a keyword found on the first page, or found in the document's own text by a\n"
    "regular expression.\n"
    "\n"
    "This package holds the command-line program, which also runs unattended from\n")
if(TARGET tessaril-gui)
    list(APPEND CPACK_PACKAGE_DESCRIPTION "scripts, the desktop program and the HTML user manual.")
else()
    list(APPEND CPACK_PACKAGE_DESCRIPTION "scripts, and the HTML user manual.")
endif()
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open shows the user manual and the processing log.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# The Nautilus extension offering "Secure with Tessaril" runs under python3-nautilus; desktop
# notifications of batches that end in the background go through notify-send.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
