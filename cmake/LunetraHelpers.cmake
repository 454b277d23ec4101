# lunetra_add_gtest(NAME <target> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>] [OWN_MAIN])
# One GoogleTest program; its cases are discovered when ctest runs, not while building.
# Without OWN_MAIN the program runs under a QCoreApplication (tests/common/TestMain.cpp).
function(lunetra_add_gtest)
  cmake_parse_arguments(T "OWN_MAIN" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  set(_main)
  if(NOT T_OWN_MAIN)
    set(_main ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${_main})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt5::Core Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
