# tarn_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL]
#               [LOCKS <resources...>])
# Builds one GoogleTest program and registers its cases with CTest. LOCKS names resources that
# no two of the cases (of any program) use at once, such as one system-wide pipe name.
# Labels: "root" (needs root), "fuse" (mounts the file server), "x11" (needs a display),
# "tsan" (also run under ThreadSanitizer by scripts/test).
include(GoogleTest)
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
enable_testing()

function(tarn_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tarn_options)
  # gtest_discover_tests loses the list of several labels on its way to the discovered tests,
  # so they travel as one label joined by commas; ctest's -L and -LE match label text by
  # regular expression, so "-L tsan" still selects a test labelled "fuse,tsan".
  string(REPLACE ";" "," _labels "${T_LABELS}")
  set(_serial)
  if(T_SERIAL)
    set(_serial RUN_SERIAL TRUE)
  endif()
  set(_label_property)
  if(_labels)
    set(_label_property LABELS "${_labels}")
  endif()
  set(_lock_property)
  if(T_LOCKS)
    string(REPLACE ";" "," _locks "${T_LOCKS}")
    set(_lock_property RESOURCE_LOCK "${_locks}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ${_label_property} ${_lock_property} TIMEOUT 300 ${_serial})
endfunction()
