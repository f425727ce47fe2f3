# tarn_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL])
# Builds one GoogleTest program and registers its cases with CTest.
# Labels: "root" (needs root), "fuse" (mounts the file server), "x11" (needs a display),
# "tsan" (also run under ThreadSanitizer by scripts/test).
include(GoogleTest)
find_package(GTest REQUIRED)
enable_testing()

function(tarn_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tarn_options)
  set(_props LABELS "${T_LABELS}" TIMEOUT 300)
  if(T_SERIAL)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_props})
endfunction()
