# What makes the app installable: the executable, its desktop entry, its icon (the "tarnova_logo"
# artwork, scalable and in the icon theme's PNG sizes) and its AppStream metainfo, in the
# standard folders under the install prefix.
include(GNUInstallDirs)

set(TARNOVELA_APP_ID "com.tarnovela.Tarnovela")
set(TARNOVELA_HOMEPAGE "https://tarnovela.com/" CACHE STRING "Homepage named in the metainfo")
# Where the screenshot tour's pictures (scripts/tour.sh, at scale 2) are published; the metainfo
# names five of its states there, by their file names.
set(TARNOVELA_SCREENSHOTS_URL "${TARNOVELA_HOMEPAGE}screenshots/" CACHE STRING
    "Folder URL of the tour's screenshots named in the metainfo")
set(_tarnovela_icon_sizes 16 24 32 48 64 128 256 512)
set(_tarnovela_icons_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(_tarnovela_logo ${CMAKE_CURRENT_SOURCE_DIR}/assets/tarnova_logo.svg)
set(_tarnovela_pngs)
foreach(size IN LISTS _tarnovela_icon_sizes)
    list(APPEND _tarnovela_pngs ${_tarnovela_icons_dir}/${size}x${size}/apps/${TARNOVELA_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${_tarnovela_pngs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tarnovela_icons>
            ${_tarnovela_logo} ${_tarnovela_icons_dir} ${TARNOVELA_APP_ID} ${_tarnovela_icon_sizes}
    DEPENDS tarnovela_icons ${_tarnovela_logo}
    COMMENT "Rendering the app's icons")
add_custom_target(tarnovela_icon_pngs ALL DEPENDS ${_tarnovela_pngs})

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/${TARNOVELA_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${TARNOVELA_APP_ID}.metainfo.xml @ONLY)

install(TARGETS tarnovela RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/${TARNOVELA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TARNOVELA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_tarnovela_logo} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TARNOVELA_APP_ID}.svg)
install(DIRECTORY ${_tarnovela_icons_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
