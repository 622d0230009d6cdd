# Helpers shared by every subsystem folder.

set(FV_CORPUS_DIR "${CMAKE_SOURCE_DIR}/../shared/corpus" CACHE PATH "Public test corpora")

# Hang guards of the CTest tests (not performance limits): a unit test is done in seconds; one
# that reads the corpus, asks an outside oracle, runs OCR or a real X server gets minutes. A test of
# a GoogleTest program counts as long when its name matches FV_LONG_TESTS or the program's own
# LONG pattern.
set(FV_TIMEOUT_UNIT 60)
set(FV_TIMEOUT_LONG 600)
set(FV_LONG_TESTS "Corpus|X11|Xvfb|Oracle|Ocr")
# Tests that keep several cores busy (text recognition, browsers): CTest counts each as four
# jobs, so a parallel run does not starve them into their own time-outs. The whole self-test
# runs recognise a page too.
set(FV_HEAVY_TESTS "Ocr|OCR|Tesseract|Chromium|RealPages|GermanRun|RunOutputs|CaseFiles")

# fv_set_timeout(<test> ... [LONG])
#   Gives tests added with add_test their hang guard.
function(fv_set_timeout)
  cmake_parse_arguments(A "LONG" "" "" ${ARGN})
  set(seconds ${FV_TIMEOUT_UNIT})
  if(A_LONG)
    set(seconds ${FV_TIMEOUT_LONG})
  endif()
  set_tests_properties(${A_UNPARSED_ARGUMENTS} PROPERTIES TIMEOUT ${seconds})
endfunction()

# fv_add_library(<name> [SOURCES ...] [DEPS ...])
#   Static library fv_<name>; includes are relative to the repository root. Without SOURCES,
#   every *.cpp of the folder (not of its subfolders).
function(fv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(fv_${name} STATIC ${A_SOURCES})
  target_include_directories(fv_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(fv_${name} PUBLIC ${A_DEPS})
endfunction()

# fv_add_tests(<name> LABEL <folder> [SOURCES ...] [DEPS ...] [ENVIRONMENT VAR=value ...]
#              [LONG <regex>] [WHOLE <suite> ...])
#   One GoogleTest executable per subsystem, discovered into CTest and labelled. Without
#   SOURCES, every tests/*.cpp of the folder. ENVIRONMENT is set for every test of it. Each test
#   gets the unit hang guard, or the long one when its name matches FV_LONG_TESTS or LONG.
#   A WHOLE suite is one CTest test with the long guard: its tests share one costly set-up
#   (a whole program run) that a process per test would repeat.
function(fv_add_tests name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL;LONG" "SOURCES;DEPS;ENVIRONMENT;WHOLE" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  add_executable(fv_${name}_tests ${A_SOURCES})
  target_link_libraries(fv_${name}_tests PRIVATE ${A_DEPS} fv_testing GTest::gtest GTest::gmock)
  target_compile_definitions(fv_${name}_tests PRIVATE
    FV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FV_CORPUS_DIR="${FV_CORPUS_DIR}"
    FV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props LABELS "${A_LABEL}")
  # The tests' desktop settings and data live in the build folder, never in the user's own.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home/config ${CMAKE_BINARY_DIR}/test-home/data)
  list(PREPEND A_ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
       "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")
  if(A_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  list(APPEND props TIMEOUT ${FV_TIMEOUT_UNIT})
  set(filter)
  if(A_WHOLE)
    list(JOIN A_WHOLE ".*:" whole)
    set(filter TEST_FILTER "-${whole}.*")
  endif()
  gtest_discover_tests(fv_${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    ${filter}
    PROPERTIES ${props})
  foreach(suite IN LISTS A_WHOLE)
    add_test(NAME ${suite} COMMAND fv_${name}_tests --gtest_filter=${suite}.*
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${suite} PROPERTIES LABELS "${A_LABEL}" ENVIRONMENT "${A_ENVIRONMENT}"
                         TIMEOUT ${FV_TIMEOUT_LONG} PROCESSORS 4 COST 100)
  endforeach()
  # Runs in CTest after the discovery, which leaves the test names in fv_<name>_tests_TESTS.
  # The costs order a run without recorded times (a fresh clone): the long tests start first,
  # so that none of them is left to run alone at the end.
  set(long "${FV_LONG_TESTS}")
  if(A_LONG)
    string(APPEND long "|${A_LONG}")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/fv_${name}_tests_timeouts.cmake)
  file(WRITE ${script}
    "foreach(t IN LISTS fv_${name}_tests_TESTS)\n"
    "  if(t MATCHES [==[${long}]==])\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT ${FV_TIMEOUT_LONG} COST 30)\n"
    "  endif()\n"
    "  if(t MATCHES [==[${FV_HEAVY_TESTS}]==])\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES PROCESSORS 4 COST 60)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# fv_add_fuzzer(<name> SOURCE <file> [<file> ...] DEPS ... [KEPT <folder> ...])
#   SOURCE: the harness, then any test code it shares with the unit tests.
#   With clang: a libFuzzer target. Always: a replay executable fv_fuzz_<name>_replay that runs
#   the harness over files given on its command line, and (with testing) the CTest test
#   fuzz_replay.<name> that replays every file of the KEPT folders (relative to the current
#   source folder) through it, labelled with the folder. A harness without kept inputs is still
#   registered, so that it is built and started in every test run.
function(fv_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCE;DEPS;KEPT" ${ARGN})
  add_executable(fv_fuzz_${name}_replay ${A_SOURCE} ${CMAKE_SOURCE_DIR}/platform/testing/FvFuzzReplay.cpp)
  target_link_libraries(fv_fuzz_${name}_replay PRIVATE ${A_DEPS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(fv_fuzz_${name} ${A_SOURCE})
    target_compile_options(fv_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fv_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fv_fuzz_${name} PRIVATE ${A_DEPS})
    if(NOT TARGET fv_fuzzers)
      add_custom_target(fv_fuzzers)
    endif()
    add_dependencies(fv_fuzzers fv_fuzz_${name})
  endif()
  if(FV_FUZZ)
    # A short fuzzing run from the kept inputs, the same every time (fixed seed and run count).
    # New inputs go to a folder of the build, never into the kept folders of the sources.
    set(dirs "")
    foreach(folder IN LISTS A_KEPT)
      list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    endforeach()
    set(work ${CMAKE_BINARY_DIR}/fuzz-runs/${name})
    file(MAKE_DIRECTORY ${work}/new)
    add_test(NAME fuzz_run.${name}
      COMMAND fv_fuzz_${name} -seed=1 -runs=${FV_FUZZ_RUNS} -artifact_prefix=${work}/ ${work}/new ${dirs}
      WORKING_DIRECTORY ${work})
    set_tests_properties(fuzz_run.${name} PROPERTIES LABELS fuzz-run)
  endif()
  if(BUILD_TESTING)
    set(inputs "")
    foreach(folder IN LISTS A_KEPT)
      if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
        message(FATAL_ERROR "fv_add_fuzzer(${name}): no folder ${folder}")
      endif()
      file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*)
      list(SORT files)
      list(APPEND inputs ${files})
    endforeach()
    file(RELATIVE_PATH label ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME fuzz_replay.${name} COMMAND fv_fuzz_${name}_replay ${inputs})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "${label}")
    fv_set_timeout(fuzz_replay.${name})
  endif()
endfunction()

# fv_check_widget_free()
#   Fails the configuration when a library or program of the project other than the window's
#   (fv_app_window, fv_app_panels, fv_app_selftest, fv_controls_*, fv_html_viewer) links Qt Widgets, directly or through another fv_ target:
#   engines and headless layers must run without a display. Call once, after every folder.
#   A window library that declares itself widget-free (target property FV_WIDGET_FREE ON, e.g.
#   the dock layout model) may be linked by headless targets and is itself checked.
function(fv_check_widget_free)
  set(pending ${CMAKE_SOURCE_DIR})
  set(targets "")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${found})
    list(APPEND pending ${subdirs})
  endwhile()
  foreach(target IN LISTS targets)
    if(NOT target MATCHES "^fv_")
      continue()
    endif()
    get_target_property(free ${target} FV_WIDGET_FREE)
    # The viewer's own fuzz harnesses drive its widgets too.
    if(target MATCHES "^fv_(app_window|app_panels|app_selftest|controls_|html_viewer(_tests)?$|fuzz_html_viewer_[a-z_]+$)" AND NOT free)
      continue()
    endif()
    set(walk ${target})
    set(seen "")
    while(walk)
      list(POP_FRONT walk current)
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(libs ${current} LINK_LIBRARIES)
      if(NOT libs)
        continue()
      endif()
      foreach(lib IN LISTS libs)
        set(lib_free FALSE)
        if(TARGET ${lib})
          get_target_property(lib_free ${lib} FV_WIDGET_FREE)
        endif()
        if(lib STREQUAL "Qt6::Widgets" OR (lib MATCHES "^fv_(app_window|app_panels|app_selftest|controls_|html_viewer$)" AND NOT lib_free))
          message(FATAL_ERROR "${target} links ${lib} (through ${current}): only the window may link Qt Widgets")
        endif()
        if(lib MATCHES "^fv_")
          list(APPEND walk ${lib})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
