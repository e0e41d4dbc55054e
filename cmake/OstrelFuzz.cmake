# libFuzzer targets need clang, whatever compiles the rest of the tree, so
# they are built by clang directly from their sources and join only when
# clang and its fuzzer runtime work (Debian: clang, libclang-rt-14-dev).
#
# ostrel_fuzz_compiler(out): out receives clang++ when it can build libFuzzer
# targets, else stays empty. The probe runs once per build folder.
function(ostrel_fuzz_compiler out)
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
  if(OSTREL_FUZZ_CXX AND OSTREL_FUZZ_WORKS)
    set(${out} ${OSTREL_FUZZ_CXX} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# ostrel_add_fuzzer(NAME target COMPILER cxx SOURCES files... HEADERS files...
#                   [LIBS flags...]): builds
# ${CMAKE_CURRENT_BINARY_DIR}/fuzz/<target> with clang under the address and
# undefined-behaviour sanitizers; sets <target>_PATH in the caller.
function(ostrel_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;COMPILER" "SOURCES;HEADERS;LIBS" ${ARGN})
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${F_NAME})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${F_COMPILER} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${F_SOURCES} ${F_LIBS} -o ${fuzzer}
    DEPENDS ${F_SOURCES} ${F_HEADERS}
    COMMENT "Building the fuzz target ${F_NAME} with clang")
  add_custom_target(${F_NAME} ALL DEPENDS ${fuzzer})
  set(${F_NAME}_PATH ${fuzzer} PARENT_SCOPE)
endfunction()

# ostrel_library_sources(OUT target ...): the compiled sources of the
# targets, as absolute paths (ostrel_target_sources, cmake/OstrelHelpers.cmake).
function(ostrel_library_sources out)
  set(result "")
  foreach(target ${ARGN})
    ostrel_target_sources(${target} sources headers)
    list(APPEND result ${sources})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ostrel_add_seeded_fuzzer(NAME name SOURCE fuzzer.cpp LIBRARIES target ...
#                   [FLAGS clang-flag ...] SEEDS folder ... [MAX_LEN bytes] [DEPENDS target ...])
# Builds the target with clang (fuzzer, AddressSanitizer, UBSan) and adds the
# ctest "name" that fuzzes from a fresh corpus seeded with the folders.
function(ostrel_add_seeded_fuzzer)
  ostrel_fuzz_compiler(fuzz_cxx)
  if(NOT fuzz_cxx)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;SOURCE;MAX_LEN" "LIBRARIES;FLAGS;SEEDS;DEPENDS" ${ARGN})
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 65536)
  endif()
  get_filename_component(source ${F_SOURCE} ABSOLUTE)
  ostrel_library_sources(library_sources ${F_LIBRARIES})
  file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/imaging/*.h
       ${CMAKE_SOURCE_DIR}/toolkit/*.h ${CMAKE_SOURCE_DIR}/tests/support/*.h)
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${F_NAME})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${fuzz_cxx} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${source} ${library_sources}
            ${F_FLAGS} -o ${fuzzer}
    DEPENDS ${source} ${library_sources} ${headers}
    COMMENT "Building the fuzz target ${F_NAME} with clang"
    VERBATIM)
  add_custom_target(${F_NAME} ALL DEPENDS ${fuzzer})
  if(F_DEPENDS)
    add_dependencies(${F_NAME} ${F_DEPENDS})
  endif()
  add_test(NAME ${F_NAME}
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/run_fuzzer.sh ${fuzzer} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${F_NAME}
            ${F_MAX_LEN} ${F_SEEDS})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
