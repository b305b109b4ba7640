# Installing the client and building its Debian package with CPack.
#   cmake --install build --prefix /usr      installs the client, its desktop entry, icons,
#                                            metainfo, and the network helper with its bus,
#                                            systemd and polkit files (helper/CMakeLists.txt)
#   cpack --config build/CPackConfig.cmake   builds qvclient_<version>_<arch>.deb
# The package's library dependencies come from what the installed binaries link (dpkg-shlibdeps);
# the programs the client and the helper start at run time are added by hand below.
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
# Opening the service's pages in the user's browser; adduser for the helper's group (postinst).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, adduser")
# The real dialer's programs, the bus that starts the helper and polkit that authorises its
# callers (without polkit the members of the group qvnet may call), and a Chinese font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "dbus, polkitd, ppp, pptp-linux, xl2tpd, fonts-wqy-microhei | fonts-noto-cjk")
# postinst creates the system group qvnet; both scripts tell systemd about the helper's unit.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "strongswan")
set(CPACK_STRIP_FILES ON)
include(CPack)
