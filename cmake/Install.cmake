# What `cmake --install` puts where, in two components that become the two
# packages: "tapewell" (the recorder window) and "kestrel-http" (the plug-in,
# kestrel-host and the headers a host is built against). Places are relative
# to CMAKE_INSTALL_PREFIX; cmake/InstallDirs.cmake names the private ones.
include(CMakePackageConfigHelpers)

# The Windows builds ship as zips (scripts/package.sh windows), not through these rules.
if(WIN32)
  return()
endif()

set(KESTREL_PLUGIN_PATH "${CMAKE_INSTALL_PREFIX}/${KESTREL_INSTALL_PLUGINDIR}/libHTTP.so")
set(KESTREL_INCLUDE_PATH "${CMAKE_INSTALL_FULL_INCLUDEDIR}/kestrel")
set(TAPEWELL_RECORDER_PATH "${CMAKE_INSTALL_PREFIX}/${TAPEWELL_INSTALL_LIBDIR}/record")
set(KESTREL_STAGE_DIR "${CMAKE_BINARY_DIR}/install-files")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(KESTREL_GZIP gzip REQUIRED)

# kestrel_install_gzipped(<source> <destination folder> <component> [RENAME <name>])
# Installs <source>.gz, compressed at build time the way Debian wants it
# (best compression, no name or time stamp inside).
function(kestrel_install_gzipped source destination component)
  cmake_parse_arguments(G "" "RENAME" "" ${ARGN})
  get_filename_component(name "${source}" NAME)
  if(G_RENAME)
    set(name "${G_RENAME}")
  endif()
  set(out "${KESTREL_STAGE_DIR}/${component}/${name}.gz")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${KESTREL_GZIP} -9nc "${source}" > "${out}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}")
  set_property(GLOBAL APPEND PROPERTY KESTREL_GZIPPED_FILES "${out}")
  install(FILES "${out}" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# kestrel_install_package_docs(<package> <component>): copyright and changelog.
function(kestrel_install_package_docs package component)
  set(KESTREL_PACKAGE ${package})
  set(dir "${KESTREL_STAGE_DIR}/${component}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in "${dir}/copyright" @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in "${dir}/changelog" @ONLY)
  set(docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}")
  install(FILES "${dir}/copyright" DESTINATION "${docdir}" COMPONENT ${component})
  kestrel_install_gzipped("${dir}/changelog" "${docdir}" ${component})
endfunction()

# kestrel_install_man_page(<name>.1.in <component>)
function(kestrel_install_man_page template component)
  get_filename_component(page "${template}" NAME_WLE)
  configure_file("${template}" "${KESTREL_STAGE_DIR}/${component}/${page}" @ONLY)
  kestrel_install_gzipped("${KESTREL_STAGE_DIR}/${component}/${page}"
                          "${CMAKE_INSTALL_MANDIR}/man1" ${component})
endfunction()

set(pkg ${PROJECT_SOURCE_DIR}/packaging)

# tapewell: the window, its recorder wrapper, menu entry, icon and manual.
if(TARGET Tapewell)
  install(TARGETS Tapewell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tapewell)
  configure_file(${pkg}/tapewell/record.in "${KESTREL_STAGE_DIR}/tapewell/record" @ONLY)
  install(PROGRAMS "${KESTREL_STAGE_DIR}/tapewell/record" DESTINATION ${TAPEWELL_INSTALL_LIBDIR}
          COMPONENT tapewell)
  install(FILES ${pkg}/tapewell/tapewell.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT tapewell)
  install(FILES ${pkg}/tapewell/tapewell.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT tapewell)
  install(FILES ${pkg}/tapewell/tapewell-48.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/48x48/apps RENAME tapewell.png
          COMPONENT tapewell)
  kestrel_install_man_page(${pkg}/man/Tapewell.1.in tapewell)
  kestrel_install_package_docs(tapewell tapewell)
endif()

# kestrel-http: the plug-in, the host, the host headers and how to find them.
if(TARGET HTTP)
  # The plug-in may be a front library with its core beside it (found by $ORIGIN).
  get_target_property(core HTTP KESTREL_PLUGIN_CORE)
  if(NOT core)
    set(core)
  endif()
  install(TARGETS HTTP ${core} LIBRARY DESTINATION ${KESTREL_INSTALL_PLUGINDIR}
          COMPONENT kestrel-http)
endif()
if(TARGET kestrel-host)
  install(TARGETS kestrel-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT kestrel-http)
  kestrel_install_man_page(${pkg}/man/kestrel-host.1.in kestrel-http)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/plugin/include/kestrel/plugin_api.h
              ${PROJECT_SOURCE_DIR}/plugin/include/kestrel/sys_string.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrel COMPONENT kestrel-http)

# The headers hold no compiled code, so both find files are arch-independent.
set(KESTREL_CMAKE_CONFIG_DIR ${CMAKE_INSTALL_DATAROOTDIR}/cmake/KestrelPlugin)
configure_package_config_file(${pkg}/kestrel-http/KestrelPluginConfig.cmake.in
  "${KESTREL_STAGE_DIR}/kestrel-http/KestrelPluginConfig.cmake"
  INSTALL_DESTINATION ${KESTREL_CMAKE_CONFIG_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR KESTREL_INSTALL_PLUGINDIR)
write_basic_package_version_file("${KESTREL_STAGE_DIR}/kestrel-http/KestrelPluginConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
set(KESTREL_PC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/pkgconfig)
file(RELATIVE_PATH KESTREL_PC_TO_PREFIX "/prefix/${KESTREL_PC_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" KESTREL_PC_TO_PREFIX "${KESTREL_PC_TO_PREFIX}")
configure_file(${pkg}/kestrel-http/kestrel-plugin.pc.in
               "${KESTREL_STAGE_DIR}/kestrel-http/kestrel-plugin.pc" @ONLY)
install(FILES "${KESTREL_STAGE_DIR}/kestrel-http/KestrelPluginConfig.cmake"
              "${KESTREL_STAGE_DIR}/kestrel-http/KestrelPluginConfigVersion.cmake"
        DESTINATION ${KESTREL_CMAKE_CONFIG_DIR} COMPONENT kestrel-http)
install(FILES "${KESTREL_STAGE_DIR}/kestrel-http/kestrel-plugin.pc"
        DESTINATION ${KESTREL_PC_DIR} COMPONENT kestrel-http)
kestrel_install_package_docs(kestrel-http kestrel-http)

get_property(gzipped GLOBAL PROPERTY KESTREL_GZIPPED_FILES)
add_custom_target(kestrel_install_files ALL DEPENDS ${gzipped})
