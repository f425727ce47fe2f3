# tarn_asset_table(<target> FOLDER <dir> [DEPENDS <files and targets...>])
# Compresses every file under <dir> with Brotli (tools/assetpack) into a generated source that
# defines tarnmenu::compiled_assets(), and adds it to <target>. Without DEPENDS the source is
# made again when a file of the folder changes (the folder is listed at configure time and
# checked again at every build); with DEPENDS (the stamp and target of the step that fills the
# folder at build time) when one of those changes.
function(tarn_asset_table target)
  cmake_parse_arguments(A "" "FOLDER" "DEPENDS" ${ARGN})
  if(NOT A_FOLDER)
    message(FATAL_ERROR "tarn_asset_table(${target}): FOLDER is required")
  endif()
  get_filename_component(_folder "${A_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(_files)
  if(NOT A_DEPENDS)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${_folder}/*")
  endif()
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.cpp")
  add_custom_command(OUTPUT "${_out}"
    COMMAND tarn_assetpack "${_folder}" "${_out}"
    DEPENDS tarn_assetpack ${_files} ${A_DEPENDS}
    COMMENT "Packing the web assets of ${_folder}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_out}")
endfunction()
