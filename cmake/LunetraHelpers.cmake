# lunetra_add_gtest(NAME <target> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>] [OWN_MAIN]
#                   [PER_CASE] [SHARDS <n>])
# One GoogleTest program. A unit-test program runs whole, shuffled, as one CTest test (or as <n>
# shards that CTest runs in parallel): a process per case costs about twenty times as much.
# Programs labelled `process` (real processes, pipes, ptys), and those marked PER_CASE, get a CTest
# test per case, discovered when ctest runs, so that one hung case cannot take the others with it.
# Without OWN_MAIN the program runs under a QCoreApplication (tests/common/TestMain.cpp).
function(lunetra_add_gtest)
  cmake_parse_arguments(T "OWN_MAIN;PER_CASE" "NAME;SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  set(_main)
  if(NOT T_OWN_MAIN)
    set(_main ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
  endif()
  # TsanSpawnGuard.cpp is empty except under ThreadSanitizer.
  add_executable(${T_NAME} ${T_SOURCES} ${_main} ${CMAKE_SOURCE_DIR}/tests/common/TsanSpawnGuard.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} PlatformTesting GTest::gtest GTest::gmock Qt5::Core Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # LeakSanitizer's tracer now and then crashes at a passing program's exit; such a run is made
  # again (nothing else is).
  if(LUNETRA_SANITIZE MATCHES "address")
    set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/common/rerun-on-tracer-crash)
  endif()
  # A test never reaches the session bus of the desktop it runs on (a notification would show
  # there): tests that need one start their own, as on CI, which has none.
  set(_no_session_bus "DBUS_SESSION_BUS_ADDRESS=unset:")
  # What the check of the test labels (cmake/CheckTestLabels.cmake) expects of each case.
  file(WRITE ${CMAKE_BINARY_DIR}/test-labels/${T_NAME} "${T_LABELS}")
  if("process" IN_LIST T_LABELS OR T_PER_CASE)
    gtest_discover_tests(${T_NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_LIST ${T_NAME}_TESTS)
    # The discovery splits a list given in its PROPERTIES at each ';' (a case kept only its first
    # label), so the lists are set on the cases found, after ctest has read them.
    set(_properties ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
    file(WRITE ${_properties} "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES\n"
                              "    LABELS [==[${T_LABELS}]==] ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen]==]\n"
                              "    ENVIRONMENT_MODIFICATION [==[${_no_session_bus}]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_properties})
    return()
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  if(T_SHARDS EQUAL 1)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_shuffle)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "${_no_session_bus}")
    return()
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    add_test(NAME ${T_NAME}.${_i} COMMAND ${T_NAME} --gtest_shuffle)
    set_tests_properties(${T_NAME}.${_i} PROPERTIES
      LABELS "${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_i}"
      ENVIRONMENT_MODIFICATION "${_no_session_bus}")
  endforeach()
endfunction()

# A module the client program loads by name at run time (a plug-in core, the operator library):
# whatever builds the client builds the module as well, so a partial build never starts a client
# that cannot find its parts.
function(lunetra_client_loads module)
  if(TARGET LunetraInternet)
    add_dependencies(LunetraInternet ${module})
  endif()
endfunction()

# lunetra_path_definitions(<target> NAME="path" ...)
# A path of this clone (a program under test, a folder of fixtures) given to test code as a macro.
# Each macro goes only to the sources that name it, or that include a header of their folder that
# does, and those are compiled outside the unity batches: every other file of the target then
# compiles to the same object in every clone, and the compiler cache serves it there.
function(lunetra_path_definitions target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_def ${ARGN})
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" _name "${_def}")
    set(_word "(^|[^A-Za-z0-9_])${_name}([^A-Za-z0-9_]|$)")
    set(_pattern "${_word}")
    file(GLOB _headers ${_dir}/*.h)
    foreach(_h ${_headers})
      file(STRINGS ${_h} _hit REGEX "${_word}")
      if(_hit)
        get_filename_component(_hname ${_h} NAME)
        string(REPLACE "." "\\." _hname "${_hname}")
        string(APPEND _pattern "|#include \"${_hname}\"")
      endif()
    endforeach()
    set(_users)
    foreach(_s ${_srcs})
      get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${_dir})
      if(_abs MATCHES "\\.(cpp|c)$" AND EXISTS ${_abs})
        file(STRINGS ${_abs} _hit REGEX "${_pattern}")
        if(_hit)
          list(APPEND _users ${_abs})
        endif()
      endif()
    endforeach()
    if(NOT _users)
      message(FATAL_ERROR "lunetra_path_definitions: no source of ${target} names ${_name}")
    endif()
    set_property(SOURCE ${_users} APPEND PROPERTY COMPILE_DEFINITIONS "${_def}")
    set_property(SOURCE ${_users} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
