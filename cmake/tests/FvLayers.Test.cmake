# The layer check against planted includes: each case configures a scratch copy of the ground
# floor (platform/ and pdf/core/ of the real tree) with one file added, and the configuration
# must fail exactly when that file includes upwards. Last, the real tree must pass.
#
# cmake -DFV_SOURCE_DIR=<tree> -DFV_SCRATCH=<empty folder> -P FvLayers.Test.cmake

set(layers ${FV_SOURCE_DIR}/cmake/FvLayers.cmake)
set(failures "")

# case: <name> <file planted> <header it includes> <PASS|FAIL>
set(cases
  "platform_includes_pdf_core|platform/rtl/Planted.h|pdf/core/Folvane.Document.h|FAIL"
  "platform_test_includes_einvoice|platform/zip/tests/Planted.Test.cpp|einvoice/model/ombEInvoice.Invoice.h|FAIL"
  "pdf_core_includes_renderer|pdf/core/Planted.cpp|pdf/render/Folvane.Renderer.h|FAIL"
  "pdf_includes_einvoice|pdf/annot/Planted.cpp|einvoice/model/ombEInvoice.Invoice.h|FAIL"
  "html_includes_app|html/Planted.cpp|app/shell/FolvaneApp.Settings.h|FAIL"
  "einvoice_includes_app|einvoice/xml/Planted.cpp|app/document/FolvaneApp.Document.h|FAIL"
  "shell_includes_control|app/shell/Planted.cpp|controls/ribbon/Planted.h|FAIL"
  "certs_includes_window|app/certs/Planted.cpp|app/window/FolvaneApp.MainForm.h|FAIL"
  "control_includes_window|controls/dock/Planted.cpp|app/window/FolvaneApp.MainForm.h|FAIL"
  "window_includes_panel|app/window/Planted.cpp|app/panels/Planted.h|FAIL"
  "pdf_includes_pdf|pdf/annot/Planted.cpp|pdf/render/Folvane.Renderer.h|PASS"
  "html_includes_pdf|html/Planted.cpp|pdf/text/Folvane.Text.h|PASS"
  "einvoice_includes_platform|einvoice/xml/Planted.cpp|platform/rtl/FvRtl.Files.h|PASS"
  "panel_includes_window|app/panels/Planted.cpp|app/window/FolvaneApp.MainForm.h|PASS"
  "main_includes_everything|app/Planted.cpp|app/panels/Planted.h|PASS"
)

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 planted)
  list(GET row 2 included)
  list(GET row 3 expected)
  set(tree ${FV_SCRATCH}/${name})
  file(REMOVE_RECURSE ${tree})
  file(COPY ${FV_SOURCE_DIR}/platform ${FV_SOURCE_DIR}/pdf/core DESTINATION ${tree}
       FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
  file(RENAME ${tree}/core ${tree}/pdf_core)
  file(MAKE_DIRECTORY ${tree}/pdf)
  file(RENAME ${tree}/pdf_core ${tree}/pdf/core)
  file(WRITE ${tree}/${planted} "#pragma once\n#include \"${included}\"\n")
  file(WRITE ${tree}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(Planted NONE)\n"
       "include(${layers})\nfv_check_layers(\${CMAKE_SOURCE_DIR})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "FAIL")
    if(rc EQUAL 0)
      list(APPEND failures "${name}: configured although ${planted} includes ${included}")
    elseif(NOT err MATCHES "${planted} includes ${included}")
      list(APPEND failures "${name}: failed without naming the include:\n${err}")
    endif()
  elseif(NOT rc EQUAL 0)
    list(APPEND failures "${name}: refused an allowed include:\n${err}")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DFV_LAYERS_ROOT=${FV_SOURCE_DIR} -P ${layers}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  list(APPEND failures "the tree itself:\n${err}")
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layer check: all cases as expected")
