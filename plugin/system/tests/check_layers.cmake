# Checks that every folder of the plug-in includes only headers of its own
# layer and of the layers below it. Run as
#   cmake -DPLUGIN_DIR=<plugin folder> -P check_layers.cmake
# Layers from the bottom: kestrel (public headers), platform, support, system,
# then engine and framework (which know each other: the registry holds
# sessions, the engine's command bodies take the call context), then commands.
cmake_minimum_required(VERSION 3.16)

if(NOT PLUGIN_DIR)
  message(FATAL_ERROR "PLUGIN_DIR is not set")
endif()

# <folder>: the include prefixes its sources must not use.
set(_above_platform support system engine framework commands)
set(_above_support system engine framework commands)
set(_above_system engine framework commands)
set(_above_engine commands)
set(_above_framework commands)

set(_faults "")
foreach(layer platform support system engine framework)
  file(GLOB_RECURSE _sources "${PLUGIN_DIR}/${layer}/*.h" "${PLUGIN_DIR}/${layer}/*.cc")
  foreach(source ${_sources})
    file(STRINGS "${source}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${_includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" prefix "${header}")
      if(prefix IN_LIST _above_${layer})
        file(RELATIVE_PATH _rel "${PLUGIN_DIR}" "${source}")
        list(APPEND _faults "plugin/${_rel} includes \"${header}\" from the ${prefix} layer above ${layer}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "Layer violations (move the code down or the include up):\n  ${_text}")
endif()
message(STATUS "Every folder includes only its own layer and those below it")
