# CPack: one Debian package per deliverable, built by scripts/package.sh.
#   tapewell      Tapewell, its recorder wrapper (needs streamripper), menu entry, icon, manual
#   kestrel-http  libHTTP.so, kestrel-host and the host headers
# Library dependencies come from dpkg-shlibdeps; the version is the project's.
if(WIN32)
  return()  # the Windows builds ship as zips (scripts/package.sh windows)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KESTREL_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${KESTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL tapewell kestrel-http)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TAPEWELL_PACKAGE_NAME tapewell)
set(CPACK_DEBIAN_TAPEWELL_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TAPEWELL_PACKAGE_DEPENDS streamripper)
set(CPACK_DEBIAN_TAPEWELL_PACKAGE_RECOMMENDS xdg-utils)  # the folder button
set(CPACK_COMPONENT_TAPEWELL_DESCRIPTION
    "window that records internet radio streams
Tapewell runs a console stream recorder as a hidden child process and shows
what it reports in a small fixed window: the stream and server names, the
bitrate, the meta interval, one row per track with its size, and the size
recorded so far. Start and Stop buttons control the recorder, a folder
button opens the recording folder, and another program can restart the
recorder with new parameters.
.
The package runs Debian's streamripper as the recorder.")

set(CPACK_DEBIAN_KESTREL-HTTP_PACKAGE_NAME kestrel-http)
set(CPACK_DEBIAN_KESTREL-HTTP_PACKAGE_SECTION net)
set(CPACK_COMPONENT_KESTREL-HTTP_DESCRIPTION
    "HTTP/HTTPS client plug-in for the Kestrel host
libHTTP.so is a plug-in for hosts of the Kestrel plug-in interface: six C
exports, 32 commands that configure an HTTP session, send GET, POST and
HEAD requests (multipart file uploads included), inspect the response and
download its body into memory or a file with progress notifications.
.
The package also holds kestrel-host, which loads a plug-in and runs its
commands from the command line or a script, and the headers a host is
built against (with pkg-config and CMake files).")

include(CPack)
