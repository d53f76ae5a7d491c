# pelirow_layer(NAME DIRS dir... DEPS target...)
# One static library per architectural layer; its sources are every .cc under its folders, so
# adding a module needs no edit here, and its DEPS say which layers it may use.
function(pelirow_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  set(_srcs)
  foreach(d IN LISTS L_DIRS)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cc)
    list(APPEND _srcs ${_found})
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_link_libraries(${name} PUBLIC pelirow_options ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pelirow_options ${L_DEPS})
  endif()
endfunction()

# pelirow_test(NAME DIRS dir... DEPS target...): one GoogleTest binary for a folder of tests.
function(pelirow_test name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  set(_srcs)
  foreach(d IN LISTS L_DIRS)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cc)
    list(APPEND _srcs ${_found})
  endforeach()
  pelirow_drop_other_os_sources(_srcs)
  if(WIN32)
    pelirow_drop_posix_tests(_srcs)
  endif()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${L_DEPS} pelirow_test_support GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  # The programs the tests start keep their job history in the build, not in the user's.
  set(_env "PELIROW_BIN_DIR=${CMAKE_BINARY_DIR}/src/cli"
           "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")
  if(CMAKE_CROSSCOMPILING)
    # One run per binary: each start of the emulator costs far more than the tests themselves.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  else()
    # The discovered tests' properties pass through a script that splits a list value, so each
    # property carries one variable.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "PELIROW_BIN_DIR=${CMAKE_BINARY_DIR}/src/cli"
                         ENVIRONMENT_MODIFICATION "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-state")
  endif()
endfunction()

# Removes from the list variable the tests that only a POSIX system can build: those of the Linux
# backends and those named in PELIROW_POSIX_ONLY_TESTS (paths relative to tests/).
function(pelirow_drop_posix_tests var)
  set(_kept)
  foreach(f IN LISTS ${var})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${f})
    file(STRINGS ${f} _linux REGEX "#include \"platform/linux/")
    if(NOT _linux AND NOT _rel IN_LIST PELIROW_POSIX_ONLY_TESTS)
      list(APPEND _kept ${f})
    endif()
  endforeach()
  set(${var} ${_kept} PARENT_SCOPE)
endfunction()

# Test sources named *_win32.cc build only for Windows, *_posix.cc only elsewhere.
function(pelirow_drop_other_os_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_posix\\.cc$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_win32\\.cc$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()
