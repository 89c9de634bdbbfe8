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
  # Parameterised cases are named by their suites' name generators; the printed parameter values
  # (byte dumps of whole structs) stay out of ctest's names.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES LABELS "${ZT_LABELS}")
endfunction()

# The engine folders: their code never includes Qt, app/ or ui/ and their libraries never link
# Qt or an app/ui library. The build enforces both: every engine library depends on
# `layer_check`, which scans the engine folders' includes whenever one of their files changes,
# and zemyo_check_layers() refuses a forbidden link when the build is configured.
set(ZEMYO_ENGINE_FOLDERS vexil platform settings store net audio media download)

# True when `source_dir` lies in an engine folder.
function(zemyo_is_engine_dir source_dir out)
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${source_dir}")
  string(REGEX REPLACE "/.*" "" top "${rel}")
  if(top IN_LIST ZEMYO_ENGINE_FOLDERS)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(zemyo_add_layer_check)
  set(globs "")
  foreach(dir ${ZEMYO_ENGINE_FOLDERS})
    foreach(ext h hpp cpp cc inc)
      list(APPEND globs "${CMAKE_SOURCE_DIR}/${dir}/*.${ext}")
    endforeach()
  endforeach()
  file(GLOB_RECURSE engine_files CONFIGURE_DEPENDS ${globs})
  string(REPLACE ";" "|" folders "${ZEMYO_ENGINE_FOLDERS}")
  set(stamp "${CMAKE_BINARY_DIR}/layer-check.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DFOLDERS=${folders}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${engine_files} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking that engine code includes no Qt, app/ or ui/ header" VERBATIM)
  add_custom_target(layer_check ALL DEPENDS "${stamp}")
endfunction()
zemyo_add_layer_check()

# zemyo_library(NAME SOURCES... [DEPS libs...]) — a static library rooted at the source tree.
function(zemyo_library name)
  cmake_parse_arguments(ZL "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ZL_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ZL_DEPS})
  zemyo_is_engine_dir("${CMAKE_CURRENT_SOURCE_DIR}" engine)
  if(engine)
    add_dependencies(${name} layer_check)
    set_property(GLOBAL APPEND PROPERTY ZEMYO_ENGINE_TARGETS ${name})
  endif()
endfunction()

# Fails the configuration when an engine library links (directly or through other libraries) Qt
# or a library of app/ or ui/.
function(zemyo_check_layers)
  get_property(engine_targets GLOBAL PROPERTY ZEMYO_ENGINE_TARGETS)
  set(problems "")
  foreach(target ${engine_targets})
    set(seen "")
    set(todo ${target})
    while(todo)
      list(POP_FRONT todo current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${current} ${prop})
        if(NOT libs)
          continue()
        endif()
        foreach(lib ${libs})
          if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "(^|/)libQt[0-9]")
            list(APPEND problems "${target} links ${lib} (through ${current})")
          elseif(TARGET ${lib})
            get_target_property(lib_dir ${lib} SOURCE_DIR)
            if(lib_dir MATCHES "^${CMAKE_SOURCE_DIR}/(app|ui)(/|$)")
              list(APPEND problems "${target} links ${lib} of ${lib_dir} (through ${current})")
            endif()
            list(APPEND todo ${lib})
          endif()
        endforeach()
      endforeach()
    endwhile()
  endforeach()
  if(problems)
    list(REMOVE_DUPLICATES problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "engine libraries must not link Qt, app/ or ui/ libraries:\n  ${text}")
  endif()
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
