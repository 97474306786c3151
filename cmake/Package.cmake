# The Debian package of the native build (cpack -G DEB), from the install
# rules. packaging/debian/build-deb.sh builds it with Debian's hardening flags.
if(NOT CORVANE_NATIVE)
  return()
endif()

set(CORVANE_MAINTAINER "Corvane maintainers <maintainers@users.noreply.c-seed-e85f1d20.example>"
  CACHE STRING "The Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CORVANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(corvane_description "keyword content filter for web pages
Corvane searches web pages for the words of a keyword list kept in an
Access (.mdb) database and replaces a page that holds one by a warning
page. This package holds the filter library, corvane-filter, which runs
files through the filter, and corvane-keywords, which writes and lists
keyword databases. A sample database is installed as
/etc/corvane/KeyWordsData.mdb unless one exists.")
if(TARGET srv_corvane)
  string(APPEND corvane_description "
The c-icap service module srv_corvane.so filters the pages of a whole
network behind squid; example configurations are in
/usr/share/doc/corvane/examples/icap.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${corvane_description}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
