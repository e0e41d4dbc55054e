# ostrel_add_fuzz_test(NAME name SOURCES a.cpp ... SEEDS seeds-target LABEL label
#                      SECONDS_VARIABLE env-var RUNS n [FLAGS flag ...])
# A libFuzzer target built by clang directly from its sources (libFuzzer
# needs clang, whatever compiles the rest of the tree), with a ctest test
# that seeds a fresh corpus with the seeds program and fuzzes for RUNS
# inputs, or for $<env-var> seconds when that is set. It joins only when
# clang and its fuzzer runtime work (Debian: clang, libclang-rt-14-dev).
find_program(OSTREL_FUZZ_CXX NAMES clang++-14 clang++)
if(OSTREL_FUZZ_CXX AND NOT DEFINED OSTREL_FUZZ_WORKS)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_probe.cpp
       "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${OSTREL_FUZZ_CXX} -fsanitize=fuzzer ${CMAKE_BINARY_DIR}/fuzz_probe.cpp
                          -o ${CMAKE_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(OSTREL_FUZZ_WORKS ON CACHE INTERNAL "clang can build libFuzzer targets")
  else()
    set(OSTREL_FUZZ_WORKS OFF CACHE INTERNAL "clang can build libFuzzer targets")
  endif()
endif()

function(ostrel_add_fuzz_test)
  cmake_parse_arguments(F "" "NAME;SEEDS;LABEL;SECONDS_VARIABLE;RUNS" "SOURCES;FLAGS" ${ARGN})
  if(NOT OSTREL_FUZZ_CXX OR NOT OSTREL_FUZZ_WORKS)
    return()
  endif()
  file(GLOB headers ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/imaging/*.h)
  foreach(source ${F_SOURCES})
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB more ${folder}/*.h)
    list(APPEND headers ${more})
  endforeach()
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${F_NAME})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${OSTREL_FUZZ_CXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${F_SOURCES} ${F_FLAGS} -o ${fuzzer}
    DEPENDS ${F_SOURCES} ${headers}
    COMMENT "Building the fuzz target ${F_NAME} with clang")
  add_custom_target(${F_NAME} ALL DEPENDS ${fuzzer})
  add_test(NAME ${F_NAME}
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/run_fuzz.sh ${fuzzer} $<TARGET_FILE:${F_SEEDS}>
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work ${F_RUNS} ${F_SECONDS_VARIABLE})
  set_tests_properties(${F_NAME} PROPERTIES LABELS ${F_LABEL})
endfunction()
