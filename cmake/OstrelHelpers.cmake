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
