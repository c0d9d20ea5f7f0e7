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
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnovela lets a customer of the Tarnovela mailbox service see packages and quotes, read the mailbox address, request shipping quotes and vehicle imports, track parcels and edit the profile. Its texts are in Spanish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# Fonts for the scripts the embedded ones lack: Chinese and Japanese, Devanagari, Thai.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-droid-fallback, fonts-lohit-deva, fonts-tlwg-loma-otf")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnovela <${TARNOVELA_SUPPORT_EMAIL}>")
include(CPack)
