# The Windows cross build (cmake/toolchain-mingw64.cmake): libraries, tarnshell.dll, shellhost.exe,
# the tray program's back-end host and the Windows tests and benchmarks, run under Wine.
# The tray program's desktop shell is not built: it needs a web view that Windows builds here
# cannot have.
set(TARN_DESKTOP OFF CACHE BOOL "" FORCE)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00)

# GoogleTest from Debian's sources (libgtest-dev ships them), built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(_lib gtest gmock gtest_main)
  if(NOT TARGET GTest::${_lib})
    add_library(GTest::${_lib} ALIAS ${_lib})
  endif()
endforeach()

# RapidJSON is headers only: Debian's copy serves the cross build too, seen through a folder that
# holds nothing else (the rest of /usr/include is the build machine's).
set(_cross_include ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${_cross_include})
file(CREATE_LINK /usr/include/rapidjson ${_cross_include}/rapidjson SYMBOLIC)
include_directories(SYSTEM ${_cross_include})
set(RapidJSON_DIR /usr/share/cmake/RapidJSON CACHE PATH "" FORCE)
