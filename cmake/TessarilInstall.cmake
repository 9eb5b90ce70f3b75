# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs Tessaril with the usual layout under CMAKE_INSTALL_PREFIX:
#   bin/tessaril, bin/tessaril-gui                 the programs
#   lib/tessaril/plug_ins/                         the plug-in module of the desktop program
#   share/tessaril/help/                           the HTML user manual
#   share/applications/tessaril.desktop            the desktop entry
#   share/kio/servicemenus/tessaril-secure.desktop "Secure with Tessaril" in Dolphin
#   share/nautilus-python/extensions/tessaril-nautilus.py  and in Nautilus (python3-nautilus)
#   share/icons/hicolor/*/apps/tessaril.{png,svg}  the application icon
#   share/man/man1, share/man/man5                 the manual pages (made by docs/man/make-man.py)
#   share/bash-completion/completions/tessaril     bash completion
# The programs find the plug-in and the manual relative to their own location, so the tree
# works under any prefix. Included after the targets exist: the desktop program's targets are
# installed once they are there.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessaril RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tessaril-gui)
    install(TARGETS tessaril-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tessaril_plugin)
    # A private module, not a library for others: lib/tessaril, not the multiarch library folder.
    install(TARGETS tessaril_plugin LIBRARY DESTINATION lib/tessaril/plug_ins)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaril/help)
install(FILES ${PROJECT_SOURCE_DIR}/data/tessaril.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/file-managers/tessaril-secure.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
install(FILES ${PROJECT_SOURCE_DIR}/data/file-managers/tessaril-nautilus.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nautilus-python/extensions)
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/tessaril
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The icon: drawn as SVG, rendered at the usual sizes when rsvg-convert (librsvg2-bin) is there.
set(_icon_svg ${PROJECT_SOURCE_DIR}/data/icons/tessaril.svg)
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(TESSARIL_RSVG_CONVERT rsvg-convert)
if(TESSARIL_RSVG_CONVERT)
    set(_icon_pngs)
    foreach(_size 16 22 24 32 48 64 128 256)
        set(_png ${PROJECT_BINARY_DIR}/icons/${_size}x${_size}/tessaril.png)
        add_custom_command(OUTPUT ${_png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${_size}x${_size}
            COMMAND ${TESSARIL_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${_icon_svg}
            DEPENDS ${_icon_svg} VERBATIM)
        list(APPEND _icon_pngs ${_png})
        install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
    endforeach()
    add_custom_target(tessaril_icons ALL DEPENDS ${_icon_pngs})
else()
    message(STATUS "rsvg-convert not found: the icon is installed as SVG only (run scripts/setup)")
endif()

# Manual pages: the options and settings keys come from the built program itself.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    set(_man_source ${PROJECT_SOURCE_DIR}/docs/man)
    set(TESSARIL_MAN_DIR ${PROJECT_BINARY_DIR}/man)
    set(_man_pages tessaril.1 tessaril-settings.5 tessaril-gui.1)
    set(_man_outputs)
    foreach(_page ${_man_pages})
        list(APPEND _man_outputs ${TESSARIL_MAN_DIR}/${_page} ${TESSARIL_MAN_DIR}/${_page}.gz)
    endforeach()
    # The date honours SOURCE_DATE_EPOCH, for reproducible packages.
    string(TIMESTAMP _man_date "%Y-%m-%d" UTC)
    # tessaril-gui(1) takes its options from the desktop program's --help once it is built.
    set(_man_gui)
    if(TARGET tessaril-gui)
        set(_man_gui --gui $<TARGET_FILE:tessaril-gui>)
    endif()
    add_custom_command(OUTPUT ${_man_outputs}
        COMMAND Python3::Interpreter ${_man_source}/make-man.py --program $<TARGET_FILE:tessaril>
                --source ${_man_source} --out ${TESSARIL_MAN_DIR} --version ${PROJECT_VERSION}
                --date ${_man_date} --prefix ${CMAKE_INSTALL_PREFIX} ${_man_gui}
        DEPENDS tessaril $<TARGET_NAME_IF_EXISTS:tessaril-gui> ${_man_source}/make-man.py ${_man_source}/tessaril.1.in
                ${_man_source}/tessaril-settings.5.in ${_man_source}/tessaril-gui.1.in
                ${_man_source}/settings-keys.txt
        COMMENT "Writing the manual pages from the program's --help" VERBATIM)
    add_custom_target(tessaril_man ALL DEPENDS ${_man_outputs})
    # The pages name the installed manual and plug-in folder: their prefix is the one installed
    # to, which `cmake --install --prefix` may change after the build. It is filled in here.
    set(_man_installed ${TESSARIL_MAN_DIR}/installed)
    install(CODE "
        execute_process(COMMAND \"${Python3_EXECUTABLE}\" \"${_man_source}/make-man.py\"
                                --finish \"${TESSARIL_MAN_DIR}/templates\"
                                --prefix \"\${CMAKE_INSTALL_PREFIX}\" --out \"${_man_installed}\"
                        RESULT_VARIABLE _man_result)
        if(NOT _man_result EQUAL 0)
            message(FATAL_ERROR \"Cannot write the manual pages for \${CMAKE_INSTALL_PREFIX}\")
        endif()")
    install(FILES ${_man_installed}/tessaril.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${_man_installed}/tessaril-settings.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
    if(TARGET tessaril-gui)
        install(FILES ${_man_installed}/tessaril-gui.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
else()
    message(STATUS "Python 3 not found: the manual pages are not made (run scripts/setup)")
endif()
