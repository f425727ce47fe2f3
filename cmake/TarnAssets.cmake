# tarn_asset_table(<target> FOLDER <dir> [DEPENDS <files and targets...>])
# Compresses every file under <dir> with Brotli (tools/assetpack) into a generated source that
# defines tarnmenu::compiled_assets(), and adds it to <target>. The source is made again when
# a file of the folder known at configure time changes, or when one of DEPENDS does (pass the
# stamp of the step that fills the folder when its files appear only at build time).
function(tarn_asset_table target)
  cmake_parse_arguments(A "" "FOLDER" "DEPENDS" ${ARGN})
  if(NOT A_FOLDER)
    message(FATAL_ERROR "tarn_asset_table(${target}): FOLDER is required")
  endif()
  get_filename_component(_folder "${A_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${_folder}/*")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.cpp")
  add_custom_command(OUTPUT "${_out}"
    COMMAND tarn_assetpack "${_folder}" "${_out}"
    DEPENDS tarn_assetpack ${_files} ${A_DEPENDS}
    COMMENT "Packing the web assets of ${_folder}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_out}")
endfunction()
