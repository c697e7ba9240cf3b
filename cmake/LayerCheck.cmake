# The layers of the tree, read from the includes: the engine's folders never include from the
# windows' folders (app/, ui/, editor/) or the screenshot program (shots/), and the windows never
# include the screenshot program. The configuration fails with the offending lines.
#
# Included by the top-level CMakeLists (checks the source tree), or run alone on another tree:
#   cmake -DZDR_LAYER_ROOT=DIR -P cmake/LayerCheck.cmake
set(ZDR_ENGINE_FOLDERS xml graph dvd demux filters encode profiles titles titlegraph convert preview cli)
set(ZDR_WINDOW_FOLDERS app ui editor)

# Appends to `out` every line of the C++ files under root/folder that includes from one of
# `above` ("root/convert/X.h:12: #include "app/Y.h"").
function(_zdr_includes_from root folder above out)
  string(REPLACE ";" "|" _alternatives "${above}")
  set(_found ${${out}})
  file(GLOB_RECURSE _files ${root}/${folder}/*.h ${root}/${folder}/*.hpp ${root}/${folder}/*.cpp ${root}/${folder}/*.cc)
  foreach(_file ${_files})
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_alternatives})/")
    foreach(_line ${_lines})
      file(RELATIVE_PATH _name ${root} ${_file})
      list(APPEND _found "${_name}: ${_line}")
    endforeach()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

function(zdr_check_layers root)
  set(_problems "")
  foreach(folder ${ZDR_ENGINE_FOLDERS})
    _zdr_includes_from(${root} ${folder} "${ZDR_WINDOW_FOLDERS};shots" _problems)
  endforeach()
  foreach(folder ${ZDR_WINDOW_FOLDERS})
    _zdr_includes_from(${root} ${folder} "shots" _problems)
  endforeach()
  if(_problems)
    list(JOIN _problems "\n  " _text)
    message(FATAL_ERROR "The engine's folders must not include from app/, ui/, editor/ or shots/, "
      "nor the windows from shots/; move what is needed down into the engine:\n  ${_text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT ZDR_LAYER_ROOT)
    message(FATAL_ERROR "usage: cmake -DZDR_LAYER_ROOT=DIR -P LayerCheck.cmake")
  endif()
  zdr_check_layers(${ZDR_LAYER_ROOT})
endif()
