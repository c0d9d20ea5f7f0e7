# The Debian package of the app, built by CPack (scripts/package.sh): what `cmake --install`
# installs, under /usr. Its dependencies are the Debian 12 runtime packages that dpkg-shlibdeps
# finds for the executable, and the Qt plugins it loads at run time: the platform plugins (X11,
# Wayland); the SVG icon engine comes with Qt SVG, which the executable links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnovela)
set(CPACK_PACKAGE_VENDOR "Tarnovela")
set(CPACK_PACKAGE_CONTACT "${TARNOVELA_SUPPORT_EMAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Customer app of the Tarnovela parcel-forwarding service")
# Lines of the extended description stay within 80 columns, as Debian's policy asks.
set(CPACK_PACKAGE_DESCRIPTION [=[
Tarnovela lets a customer of the Tarnovela mailbox service see packages and
quotes, read the mailbox address, request shipping quotes and vehicle imports,
track parcels and edit the profile. Its texts are in Spanish.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# Fonts for the scripts the embedded ones lack: Chinese and Japanese, Devanagari, Thai.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-droid-fallback, fonts-lohit-deva, fonts-tlwg-loma-otf")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnovela <${TARNOVELA_SUPPORT_EMAIL}>")

include(GNUInstallDirs)
# What Debian's policy asks of every package: the copyright file in the machine-readable format,
# the changelog and a manual page, the last two compressed with gzip -9n (no name, no time).
set(_tarnovela_package_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${_tarnovela_package_dir}/copyright
               @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${_tarnovela_package_dir}/changelog
               @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tarnovela.1 ${_tarnovela_package_dir}/tarnovela.1
               @ONLY)
find_program(TARNOVELA_GZIP gzip REQUIRED)
set(_tarnovela_gzipped)
foreach(file changelog tarnovela.1)
    add_custom_command(OUTPUT ${_tarnovela_package_dir}/${file}.gz
        COMMAND ${TARNOVELA_GZIP} -9nf -k ${_tarnovela_package_dir}/${file}
        DEPENDS ${_tarnovela_package_dir}/${file}
        COMMENT "Compressing ${file} for the package")
    list(APPEND _tarnovela_gzipped ${_tarnovela_package_dir}/${file}.gz)
endforeach()
add_custom_target(tarnovela_package_docs ALL DEPENDS ${_tarnovela_gzipped})
install(FILES ${_tarnovela_package_dir}/copyright ${_tarnovela_package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnovela)
install(FILES ${_tarnovela_package_dir}/tarnovela.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
