# tarn_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL]
#               [LOCK <resource>] [TIMEOUT <seconds>])
# Builds one GoogleTest program and registers its cases with CTest. LOCK names a resource that
# no two cases (of any program) use at once, such as one system-wide pipe name; one name only,
# since lists do not survive gtest_discover_tests' properties. TIMEOUT is each case's limit
# (300 s unless given).
# Labels: "root" (needs root), "fuse" (mounts the file server), "x11" (needs a display),
# "tsan" (also run under ThreadSanitizer by scripts/test); the Windows build adds "wine" to every
# test, as its programs run under Wine (scripts/wine-test).
include(GoogleTest)
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
enable_testing()

# The lock of the tests that use the pipe TarnClient or the mapped file server, as tarn_add_test's
# arguments. On Windows the pipe's name is system-wide and the tests against the mapped file
# server share its scenario file: the two are one resource, "wine-parties". On Linux each test
# has a private runtime folder and file server: no lock.
if(WIN32)
  set(TARN_PARTIES_LOCK LOCK wine-parties)
else()
  set(TARN_PARTIES_LOCK)
endif()

function(tarn_add_test name)
  cmake_parse_arguments(T "SERIAL" "LOCK;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(WIN32)
    list(APPEND T_LABELS wine)
  endif()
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
  if(T_LOCK)
    set(_lock_property RESOURCE_LOCK ${T_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ${_label_property} ${_lock_property} TIMEOUT ${T_TIMEOUT} ${_serial})
endfunction()
