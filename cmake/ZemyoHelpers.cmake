# zemyo_test(NAME SOURCES... LIBS libs... [LABELS labels...])
# One GoogleTest executable per folder of tests; cases are discovered when ctest runs so the build
# never executes test binaries.
function(zemyo_test name)
  cmake_parse_arguments(ZT "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE ${ZT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZEMYO_BUILD_DIR="${CMAKE_BINARY_DIR}" ZEMYO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZEMYO_VERSION="${ZEMYO_VERSION}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ZT_LABELS}")
endfunction()

# zemyo_library(NAME SOURCES... [DEPS libs...]) — a static library rooted at the source tree.
function(zemyo_library name)
  cmake_parse_arguments(ZL "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ZL_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ZL_DEPS})
endfunction()

# True when the top-level folder `dir` is part of this build (see ZEMYO_DIRS).
function(zemyo_folder_wanted dir out)
  if(ZEMYO_DIRS STREQUAL "" OR dir IN_LIST ZEMYO_DIRS OR dir STREQUAL "support")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

macro(zemyo_add_folder dir)
  zemyo_folder_wanted(${dir} _zemyo_wanted)
  if(_zemyo_wanted AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, so feature
# and test folders join without editing their parent. With FILTERED, the subfolders are named
# after top-level folders (tests/, bench/, fuzz/) and ZEMYO_DIRS chooses among them.
function(zemyo_add_subfolders)
  cmake_parse_arguments(ZS "FILTERED" "" "" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      continue()
    endif()
    if(ZS_FILTERED)
      zemyo_add_folder(${child})
    elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
