# Installing the client and building its Debian package with CPack.
#   cmake --install build --prefix /usr      installs the client, its desktop entry, icons, metainfo
#   cpack --config build/CPackConfig.cmake   builds qvclient_<version>_<arch>.deb
# The package's library dependencies come from what the installed binaries link (dpkg-shlibdeps);
# the programs the client starts at run time are added by hand below.
include(GNUInstallDirs)

install(TARGETS qvclient RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qvclient")
set(CPACK_PACKAGE_VENDOR "The qvclient developers")
set(CPACK_PACKAGE_CONTACT "qvclient developers <packaging@qivora.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VPN client that changes its public address on demand")
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop client of a subscription VPN service that sells changing exit
addresses: sign in, pick a line by its latency, dial it over PPTP or L2TP,
redial after a drop and rotate to the next line on a timer or a hot key.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opening the service's pages in the user's browser, and the real dialer's programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ppp, pptp-linux, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xl2tpd, strongswan")
set(CPACK_STRIP_FILES ON)
include(CPack)
