# The JSON Schemas as they are installed: each command's schema carries its own copy of
# common.schema.json in its $defs, under common's $id, so that its references
# ("common.schema.json#/$defs/status") resolve from that one file, with any validator given
# only it. Written at configure time into <build>/schema/ from tools/kqvyrbd/schema/, which
# stays the one source of both.
function(kqvyrbd_bundle_schemas source_dir out_dir out_files)
  file(GLOB schemas CONFIGURE_DEPENDS "${source_dir}/*.schema.json")
  # An edited schema is written again by the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${schemas})
  file(READ "${source_dir}/common.schema.json" common)
  set(written "")
  foreach(path IN LISTS schemas)
    get_filename_component(name "${path}" NAME)
    file(READ "${path}" schema)
    string(JSON id ERROR_VARIABLE missing GET "${schema}" "$id")
    if(missing)
      message(FATAL_ERROR "${path} has no $id")
    endif()
    if(NOT name STREQUAL "common.schema.json")
      string(JSON defs ERROR_VARIABLE no_defs GET "${schema}" "$defs")
      if(no_defs)
        string(JSON schema SET "${schema}" "$defs" "{}")
      endif()
      string(JSON schema SET "${schema}" "$defs" "common.schema.json" "${common}")
    endif()
    file(CONFIGURE OUTPUT "${out_dir}/${name}" CONTENT "${schema}\n" @ONLY)
    list(APPEND written "${out_dir}/${name}")
  endforeach()
  set(${out_files} "${written}" PARENT_SCOPE)
endfunction()
