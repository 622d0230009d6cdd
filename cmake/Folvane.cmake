# Helpers shared by every subsystem folder.

set(FV_CORPUS_DIR "${CMAKE_SOURCE_DIR}/../shared/corpus" CACHE PATH "Public test corpora")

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

# fv_add_tests(<name> LABEL <folder> [SOURCES ...] [DEPS ...])
#   One GoogleTest executable per subsystem, discovered into CTest and labelled. Without
#   SOURCES, every tests/*.cpp of the folder.
function(fv_add_tests name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  add_executable(fv_${name}_tests ${A_SOURCES})
  target_link_libraries(fv_${name}_tests PRIVATE ${A_DEPS} fv_testing GTest::gtest GTest::gmock)
  target_compile_definitions(fv_${name}_tests PRIVATE
    FV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FV_CORPUS_DIR="${FV_CORPUS_DIR}"
    FV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(fv_${name}_tests
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${A_LABEL}")
endfunction()

# fv_add_fuzzer(<name> SOURCE <file> DEPS ...)
#   With clang: a libFuzzer target. Always: a replay executable fv_fuzz_<name>_replay that runs
#   the harness over files given on its command line (used by the tests on kept crash inputs).
function(fv_add_fuzzer name)
  cmake_parse_arguments(A "" "SOURCE" "DEPS" ${ARGN})
  add_executable(fv_fuzz_${name}_replay ${A_SOURCE} ${CMAKE_SOURCE_DIR}/platform/testing/FvFuzzReplay.cpp)
  target_link_libraries(fv_fuzz_${name}_replay PRIVATE ${A_DEPS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(fv_fuzz_${name} ${A_SOURCE})
    target_compile_options(fv_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fv_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fv_fuzz_${name} PRIVATE ${A_DEPS})
  endif()
endfunction()
