# Version resources of the Windows binaries, generated from the project's
# version: HTTP.dll, kestrel-host.exe and Tapewell.exe each carry the version
# and their description (packaging/windows/version.rc.in).

# kestrel_version_rc(<out-var> FILE <file name> DESCRIPTION <text> PRODUCT <name> TYPE DLL|APP)
# Writes the resource script for one binary and names it in <out-var>.
function(kestrel_version_rc out)
  cmake_parse_arguments(R "" "FILE;DESCRIPTION;PRODUCT;TYPE" "" ${ARGN})
  set(KESTREL_RC_ORIGINAL "${R_FILE}")
  get_filename_component(KESTREL_RC_INTERNAL "${R_FILE}" NAME_WE)
  set(KESTREL_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(KESTREL_RC_PRODUCT "${R_PRODUCT}")
  set(KESTREL_RC_FILETYPE VFT_${R_TYPE})
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
            ${PROJECT_VERSION_TWEAK})
  list(TRANSFORM parts REPLACE "^$" "0")
  list(LENGTH parts n)
  while(n LESS 4)
    list(APPEND parts 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(JOIN parts "," KESTREL_RC_VERSION_COMMAS)
  set(rc "${CMAKE_BINARY_DIR}/version-resources/${KESTREL_RC_INTERNAL}.rc")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in "${rc}" @ONLY)
  set(${out} "${rc}" PARENT_SCOPE)
endfunction()

# The three binaries: target, file name, description, product, type.
set(KESTREL_WINDOWS_BINARIES
    "HTTP|HTTP.dll|${KESTREL_HTTP_DESCRIPTION}|HTTP|DLL"
    "kestrel-host|kestrel-host.exe|${KESTREL_HOST_DESCRIPTION}|Kestrel HTTP plug-in|APP"
    "Tapewell|Tapewell.exe|${TAPEWELL_DESCRIPTION}|Tapewell|APP")

# kestrel_windows_binary(<entry> <target-var> <file-var> <description-var> <product-var> <type-var>)
macro(kestrel_windows_binary entry target file description product type)
  string(REPLACE "|" ";" _fields "${entry}")
  list(GET _fields 0 ${target})
  list(GET _fields 1 ${file})
  list(GET _fields 2 ${description})
  list(GET _fields 3 ${product})
  list(GET _fields 4 ${type})
endmacro()

if(WIN32)
  foreach(entry IN LISTS KESTREL_WINDOWS_BINARIES)
    kestrel_windows_binary("${entry}" target file description product type)
    if(TARGET ${target})
      kestrel_version_rc(rc FILE ${file} DESCRIPTION "${description}" PRODUCT "${product}"
                         TYPE ${type})
      target_sources(${target} PRIVATE "${rc}")
    endif()
  endforeach()
endif()

# For scripts/package.sh windows, which checks the built binaries against
# these before it packs them: one "file|description" line each.
if(NOT CMAKE_CROSSCOMPILING)
  set(lines "")
  foreach(entry IN LISTS KESTREL_WINDOWS_BINARIES)
    kestrel_windows_binary("${entry}" target file description product type)
    string(APPEND lines "${file}|${description}\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/windows-binaries.txt" "${PROJECT_VERSION}\n${lines}")
endif()
