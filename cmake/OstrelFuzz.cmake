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

# ostrel_add_fuzzer(NAME target SOURCE fuzzer.cpp
#                   [LIBRARIES target ...]      compiled from their source lists
#                   [SOURCES file ...] [HEADERS file ...]   further sources, and the headers they read
#                   [FLAGS clang-flag ...]      defines, include folders, libraries
#                   [SEEDS folder ...]          read as they are, never written
#                   [SEED_PROGRAM target]       writes seeds into the fresh corpus it is given
#                   [CORPUS folder]             the kept, minimised corpus (default
#                                               fuzz/corpus/<target> beside the harness)
#                   [COVERS file ...]           the parser's own files, for the coverage report
#                   [TEST name] [LABEL label]   the ctest (default: NAME, label "fuzz")
#                   [MAX_LEN bytes] [RUNS n] [SECONDS s] [SECONDS_VARIABLE variable]
#                   [DEPENDS target ...])
# Builds ${CMAKE_CURRENT_BINARY_DIR}/fuzz/<target> with clang under the
# fuzzer, AddressSanitizer and UBSan, and adds the ctest that fuzzes it from
# a fresh corpus (tests/support/run_fuzzer.sh). The short run stops after
# RUNS inputs and/or SECONDS seconds (15 seconds when neither is given);
# setting the variable SECONDS_VARIABLE (default OSTREL_FUZZ_SECONDS) makes a
# long run of that many seconds. The kept corpus is read like the seeds.
# With OSTREL_FUZZ_COVERAGE on (a build folder of its own), <target>_coverage
# builds the same sources under clang's source-based coverage and a
# manifest beside the target tells tools/fuzz-coverage.sh what to run and
# which files to report. Nothing is added where clang cannot fuzz, nor in a
# tree built under the sanitizers.
option(OSTREL_FUZZ_COVERAGE "Also build the fuzz targets under source-based coverage" OFF)

function(ostrel_add_fuzzer)
  # The targets carry their own sanitizers and are built and run by the
  # plain build already; a sanitized tree would only build and run them again.
  if(OSTREL_SANITIZE)
    return()
  endif()
  ostrel_fuzz_compiler(fuzz_cxx)
  if(NOT fuzz_cxx)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;SOURCE;SEED_PROGRAM;TEST;LABEL;MAX_LEN;RUNS;SECONDS;SECONDS_VARIABLE;CORPUS"
                        "LIBRARIES;SOURCES;HEADERS;FLAGS;SEEDS;DEPENDS;COVERS" ${ARGN})
  foreach(default "TEST;${F_NAME}" "LABEL;fuzz" "MAX_LEN;65536" "SECONDS_VARIABLE;OSTREL_FUZZ_SECONDS")
    list(GET default 0 key)
    list(GET default 1 value)
    if(NOT F_${key})
      set(F_${key} ${value})
    endif()
  endforeach()
  if(NOT F_CORPUS)
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/fuzz$")
      set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
    else()
      set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
    endif()
  endif()
  get_filename_component(F_CORPUS ${F_CORPUS} ABSOLUTE)
  if(NOT F_RUNS AND NOT F_SECONDS)
    set(F_SECONDS 15)
  endif()
  set(bound "")
  if(F_RUNS)
    string(APPEND bound "-runs=${F_RUNS}")
  endif()
  if(F_SECONDS)
    string(APPEND bound " -max_total_time=${F_SECONDS}")
  endif()
  string(STRIP "${bound}" bound)

  get_filename_component(source ${F_SOURCE} ABSOLUTE)
  set(sources ${source})
  set(headers ${F_HEADERS} ${CMAKE_SOURCE_DIR}/tests/support/FuzzInput.h
      ${CMAKE_SOURCE_DIR}/tests/support/FuzzMessages.h)
  foreach(library ${F_LIBRARIES})
    ostrel_target_sources(${library} library_sources library_headers)
    list(APPEND sources ${library_sources})
    list(APPEND headers ${library_headers})
  endforeach()
  foreach(file ${F_SOURCES})
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND sources ${file})
  endforeach()

  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${F_NAME})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  # -Wno-psabi: the codec kernels' vector types never cross a file (as in
  # their own library's flags).
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${fuzz_cxx} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -Wno-psabi -I${CMAKE_SOURCE_DIR} ${sources} ${F_FLAGS} -o ${fuzzer}
    DEPENDS ${sources} ${headers}
    COMMENT "Building the fuzz target ${F_NAME} with clang"
    VERBATIM)
  add_custom_target(${F_NAME} ALL DEPENDS ${fuzzer})
  if(F_DEPENDS)
    add_dependencies(${F_NAME} ${F_DEPENDS})
  endif()

  if(OSTREL_FUZZ_COVERAGE)
    # No sanitizers here: the corpus is replayed once, for the counts.
    add_custom_command(OUTPUT ${fuzzer}-coverage
      COMMAND ${fuzz_cxx} -std=c++20 -O1 -g -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping
              -Wno-psabi -I${CMAKE_SOURCE_DIR} ${sources} ${F_FLAGS} -o ${fuzzer}-coverage
      DEPENDS ${sources} ${headers}
      COMMENT "Building the fuzz target ${F_NAME} under coverage"
      VERBATIM)
    add_custom_target(${F_NAME}_coverage DEPENDS ${fuzzer}-coverage)
    if(F_SEED_PROGRAM)
      add_dependencies(${F_NAME}_coverage ${F_SEED_PROGRAM})
    endif()
    set(covers "")
    foreach(file ${F_COVERS})
      get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      list(APPEND covers ${file})
    endforeach()
    set(program "")
    if(F_SEED_PROGRAM)
      set(program $<TARGET_FILE:${F_SEED_PROGRAM}>)
    endif()
    list(JOIN F_SEEDS " " seed_folders)
    list(JOIN covers " " cover_files)
    file(GENERATE OUTPUT ${fuzzer}.manifest CONTENT
"fuzzer='${fuzzer}'
coverage='${fuzzer}-coverage'
max_len='${F_MAX_LEN}'
corpus='${F_CORPUS}'
seed_folders='${seed_folders}'
seed_program='${program}'
covers='${cover_files}'
")
  endif()

  set(seeds ${F_SEEDS})
  if(EXISTS ${F_CORPUS})
    list(APPEND seeds ${F_CORPUS})
  endif()
  if(F_SEED_PROGRAM)
    list(APPEND seeds $<TARGET_FILE:${F_SEED_PROGRAM}>)
  endif()
  add_test(NAME ${F_TEST}
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/run_fuzzer.sh ${fuzzer}
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${F_NAME} ${F_MAX_LEN} "${bound}" ${F_SECONDS_VARIABLE} ${seeds})
  set_tests_properties(${F_TEST} PROPERTIES LABELS "${F_LABEL}" TIMEOUT 900)
endfunction()
