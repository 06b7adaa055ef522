# Embeds files into a static library with the assembler's .incbin and registers
# each under its catalogue name.
#
# The manifest has one entry per line: NAME<TAB>PATH. PATH is relative to the
# manifest's folder or absolute (the TrueType font comes from a Debian package).
# Blank lines and lines starting with '#' are ignored. NAME is written exactly as
# the game opens it after "incbin::", backslashes included.
function(zx_add_embedded_library target manifest)
  get_filename_component(base "${manifest}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  set(asm "")
  set(table "")
  set(deps "")
  set(index 0)
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" lines ENCODING UTF-8)
  else()
    set(lines "")
  endif()
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([^\t]+)\t+([^\t]+)$")
      message(FATAL_ERROR "${manifest}: expected NAME<TAB>PATH, got: ${line}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${base}/${path}")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${manifest}: '${name}' names a missing file: ${path} "
                          "(run scripts/install-deps.sh for packaged files)")
    endif()
    string(REPLACE "\\" "\\\\" asm_name "${name}")
    string(REPLACE "\"" "\\\"" asm_name "${asm_name}")
    string(APPEND asm
      "    .section .rodata.zx_embed,\"a\"\n"
      "    .balign 16\n"
      "zx_embed_data_${index}:\n"
      "    .incbin \"${path}\"\n"
      "zx_embed_end_${index}:\n"
      "    .byte 0\n"
      "    .section .rodata.zx_embed_names,\"a\"\n"
      "zx_embed_name_${index}:\n"
      "    .asciz \"${asm_name}\"\n")
    string(APPEND table
      "    .quad zx_embed_name_${index}, zx_embed_data_${index}, zx_embed_end_${index} - zx_embed_data_${index}\n")
    list(APPEND deps "${path}")
    math(EXPR index "${index} + 1")
  endforeach()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.S")
  set(text "${asm}"
    "    .section .data.rel.ro,\"aw\"\n"
    "    .balign 8\n"
    "    .globl zx_embedded_table\n"
    "zx_embedded_table:\n"
    "${table}"
    "    .quad 0, 0, 0\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  string(JOIN "" text ${text})
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
  add_library(${target} STATIC "${out}" "${CMAKE_SOURCE_DIR}/src/embedded/register_embedded.cpp")
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${deps}")
endfunction()
