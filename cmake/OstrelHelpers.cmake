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
  # Every suite runs in its environment's locale, as the program does.
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/UserLocale.cpp)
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

# ostrel_target_sources(target out_sources out_headers): the target's own
# source list as absolute paths, split into what is compiled and the
# headers, for builds outside CMake's targets (the clang fuzz targets).
function(ostrel_target_sources target out_sources out_headers)
  get_target_property(files ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(sources "")
  set(headers "")
  foreach(file ${files})
    if(NOT IS_ABSOLUTE ${file})
      set(file ${dir}/${file})
    endif()
    if(file MATCHES "\\.h$")
      list(APPEND headers ${file})
    else()
      list(APPEND sources ${file})
    endif()
  endforeach()
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_headers} ${headers} PARENT_SCOPE)
endfunction()
