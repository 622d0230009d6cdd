# The layers of the tree, lowest first. A file may include from its own layer and the layers
# below it, never from one above: the ground floor (platform/) builds and tests without any
# document engine, the engines without the application, the application's headless part
# without a widget. Folders of one layer may include each other.
#
#   0  platform/*
#   1  pdf/core
#   2  pdf/* and html/*
#   3  einvoice/*
#   4  app/shell, app/document, app/commands, app/certs (certificates and trust, headless),
#      app/report (report output and printing, headless), app/help (the help chat, headless)
#   5  controls/*
#   6  app/window
#   7  app/panels (docked into the window, so above it)
#   8  app/selftest (drives the window and its panels)
#
# Files outside these folders (app/Folvane.Main.cpp, langpack/, bench/, tools/) are above
# every layer and unchecked. The check covers sources, headers and tests alike.
#
# Use: include() this file and call fv_check_layers(<root>) at configure time, or run it as a
# script: cmake -DFV_LAYERS_ROOT=<root> -P FvLayers.cmake. Either fails on the first pass with
# every upward include listed.

# The layer number of a path relative to the root; -1 for a path outside every layer.
function(fv_layer_of path out)
  set(layer -1)
  if(path MATCHES "^platform/")
    set(layer 0)
  elseif(path MATCHES "^pdf/core/")
    set(layer 1)
  elseif(path MATCHES "^(pdf|html)/")
    set(layer 2)
  elseif(path MATCHES "^einvoice/")
    set(layer 3)
  elseif(path MATCHES "^app/(shell|document|commands|certs|report|help)/")
    set(layer 4)
  elseif(path MATCHES "^controls/")
    set(layer 5)
  elseif(path MATCHES "^app/window/")
    set(layer 6)
  elseif(path MATCHES "^app/panels/")
    set(layer 7)
  elseif(path MATCHES "^app/selftest/")
    set(layer 8)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

function(fv_check_layers root)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root}
       ${root}/platform/* ${root}/pdf/* ${root}/html/* ${root}/einvoice/* ${root}/app/* ${root}/controls/*)
  list(FILTER files INCLUDE REGEX "\\.(h|hpp|c|cc|cpp|inc)$")
  list(SORT files)
  set(upward "")
  foreach(file IN LISTS files)
    fv_layer_of(${file} own)
    if(own LESS 0)
      continue()
    endif()
    file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      fv_layer_of(${target} theirs)
      if(theirs GREATER own)
        string(APPEND upward "\n  ${file} includes ${target}")
      endif()
    endforeach()
  endforeach()
  if(upward)
    message(FATAL_ERROR "A lower layer includes a higher one (see cmake/FvLayers.cmake):${upward}")
  endif()
endfunction()

# Run as a script of its own (not included by another): check the folder given.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT FV_LAYERS_ROOT)
    message(FATAL_ERROR "cmake -DFV_LAYERS_ROOT=<folder> -P FvLayers.cmake")
  endif()
  fv_check_layers(${FV_LAYERS_ROOT})
endif()
