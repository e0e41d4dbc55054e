# ostrel_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [GUI])
# One GoogleTest executable; each test case becomes a ctest test.
# GUI suites carry the "gui" label; their main() selects Qt's offscreen
# platform, so no test needs a display. Suites that call standard tools
# (ImageMagick, PIL, numpy, libtiff's tools) carry the "oracle" label.
function(ostrel_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_GUI AND NOT OSTREL_BUILD_GUI)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ostrel_testsupport GTest::gtest GTest::gtest_main)
  if(T_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(labels)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# ostrel_add_subdirectories([dir ...]): adds the given folders, or without
# arguments every folder below the current one, that has a CMakeLists.txt.
# OSTREL_SKIP_DIRS (paths relative to the source root) leaves folders out
# of a developer's build while they are being written.
set(OSTREL_SKIP_DIRS "" CACHE STRING "Folders (relative to the source root) to leave out of the build")
function(ostrel_add_subdirectories)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
  endif()
  foreach(dir ${dirs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    set(skipped FALSE)
    foreach(skip ${OSTREL_SKIP_DIRS})
      if(rel STREQUAL skip OR rel MATCHES "^${skip}/")
        set(skipped TRUE)
      endif()
    endforeach()
    if(NOT skipped AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# ostrel_fuzz_available(var): sets var to ON when clang and its libFuzzer
# runtime can build fuzz targets (Debian: clang, libclang-rt-14-dev); the
# compiler is in OSTREL_FUZZ_CXX. Probed once per build tree.
function(ostrel_fuzz_available var)
  find_program(OSTREL_FUZZ_CXX NAMES clang++-14 clang++)
  if(OSTREL_FUZZ_CXX AND NOT DEFINED OSTREL_FUZZ_WORKS)
    set(probe ${CMAKE_BINARY_DIR}/fuzz_probe)
    file(WRITE ${probe}.cpp
         "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(COMMAND ${OSTREL_FUZZ_CXX} -fsanitize=fuzzer ${probe}.cpp -o ${probe}
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(OSTREL_FUZZ_WORKS ON CACHE INTERNAL "clang can build libFuzzer targets")
    else()
      set(OSTREL_FUZZ_WORKS OFF CACHE INTERNAL "clang can build libFuzzer targets")
    endif()
  endif()
  if(OSTREL_FUZZ_CXX AND OSTREL_FUZZ_WORKS)
    set(${var} ON PARENT_SCOPE)
  else()
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()
