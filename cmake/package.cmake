# `make package` (cpack) builds a Debian package of the installed tree under /usr. Its
# dependencies on shared libraries come from the libraries the program really links
# (dpkg-shlibdeps); only what the program loads at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvaroplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${TOLVARO_COMPANY})
set(CPACK_PACKAGE_CONTACT ${TOLVARO_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Player for the Tolvaro radio and TV channels")
set(CPACK_PACKAGE_DESCRIPTION
    "TolvaroPlayer plays the internet radio and TV channels of the Tolvaro broadcaster and the
further stations of its published station lists, shows the title now playing and a level meter,
restarts stalled streams on its own and answers the desktop's media controls (MPRIS).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tolvaroradio.com")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVARO_COMPANY} <${TOLVARO_CONTACT}>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linked library names them: the toolkit's X11 platform plugin is
# needed to show the window at all; the system's video engine saves a download at the first TV
# start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libmpv2")
# Installing needs only the program: the package is made without building the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
