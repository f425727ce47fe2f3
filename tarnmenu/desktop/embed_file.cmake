# cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<qualified name> -DHEADER=<header> -P embed_file.cmake
# Writes a source defining `const std::span<const std::uint8_t> SYMBOL` over the file's bytes
# (an empty span when the file does not exist).
set(_bytes "")
set(_size 0)
if(EXISTS "${INPUT}")
  file(READ "${INPUT}" _hex HEX)
  string(LENGTH "${_hex}" _len)
  math(EXPR _size "${_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
endif()
string(REGEX REPLACE "::[^:]+$" "" _namespace "${SYMBOL}")
string(REGEX REPLACE "^.*::" "" _name "${SYMBOL}")
if(_size EQUAL 0)
  set(_array "")
  set(_span "{}")
else()
  set(_array "static const std::uint8_t data[] = {${_bytes}};\n")
  set(_span "{data, ${_size}}")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}.\n#include \"${HEADER}\"\n\nnamespace ${_namespace} {\nnamespace {\n${_array}}\n"
  "const std::span<const std::uint8_t> ${_name} = ${_span};\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
