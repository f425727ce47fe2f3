# Compiler warnings and sanitizers shared by every target of the project.
add_library(tarn_options INTERFACE)
target_compile_options(tarn_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports std::string concatenations in libstdc++ as overlapping copies.
  target_compile_options(tarn_options INTERFACE -Wno-restrict)
endif()
if(TARN_WERROR)
  target_compile_options(tarn_options INTERFACE -Werror)
endif()

if(TARN_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${TARN_SANITIZE}")
  set(_flags -fno-omit-frame-pointer -fno-sanitize-recover=all)
  foreach(s IN LISTS _sanitizers)
    list(APPEND _flags -fsanitize=${s})
  endforeach()
  add_compile_options(${_flags})
  add_link_options(${_flags})
endif()

if(TARN_FUZZ)
  # Libraries get coverage instrumentation; fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
