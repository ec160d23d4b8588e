# The installable program: what `cmake --install` places under /usr and the
# Debian package CPack makes of it (`cmake --build build --target package`
# writes build/vantreo_<version>_amd64.deb). Only the program and its desktop
# files are installed: no test, fuzzer or build tool.

# The version comes from the product's own definition, so the two never differ.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/lib/product.h version_line REGEX "kProductVersion = \"[0-9.]+\"")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" VANTREO_VERSION "${version_line}")

set(packaging ${CMAKE_SOURCE_DIR}/packaging/linux)
set(generated ${CMAKE_BINARY_DIR}/generated/package)
configure_file(${packaging}/com.brelvin.vantreo.metainfo.xml.in ${generated}/com.brelvin.vantreo.metainfo.xml @ONLY)
configure_file(${packaging}/vantreo.1.in ${generated}/vantreo.1 @ONLY)
# Debian keeps manual pages compressed, without a name or time in the header.
add_custom_command(
  OUTPUT ${generated}/vantreo.1.gz
  COMMAND gzip -9 -n -c ${generated}/vantreo.1 > ${generated}/vantreo.1.gz
  DEPENDS ${generated}/vantreo.1
  VERBATIM)
add_custom_target(manual_page ALL DEPENDS ${generated}/vantreo.1.gz)

install(TARGETS vantreo RUNTIME DESTINATION bin)
install(FILES ${packaging}/vantreo.desktop DESTINATION share/applications)
install(FILES ${generated}/com.brelvin.vantreo.metainfo.xml DESTINATION share/metainfo)
install(FILES ${generated}/vantreo.1.gz DESTINATION share/man/man1)
install(DIRECTORY ${VANTREO_ICON_THEME} DESTINATION share/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantreo)
set(CPACK_PACKAGE_VERSION ${VANTREO_VERSION})
set(CPACK_PACKAGE_VENDOR Vantreo)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "preview Flash content and build an embeddable web player")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantreo previews SWF movies, FLV and F4V video, web video and HLS streams, and builds an embeddable web player package from them that plays on any web server and straight from disk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantreo developers <developers@vantreo.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vantreo.app/)
# The libraries the program links (WebKitGTK 4.1, GTK 3 and the rest) come
# from dpkg-shlibdeps; the media back end is loaded at run time, so its
# plugins are named: demuxers and HLS (good, bad), H.264 and AAC (libav).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, xdg-utils")
include(CPack)
