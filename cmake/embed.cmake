# Files compiled into the executable.
#
# varnik_embed_text(<out.cpp> <namespace> <function> <file>)
#   Writes a source that defines `std::string_view <namespace>::<function>()` returning the
#   file's text. Regenerated when the file changes.
#
# varnik_embed_dir(<out.cpp> <dir> <fallback dir>)
#   Writes (at build time) a source with every file under <dir> (or, when <dir> has no
#   index.html, under <fallback dir>) as `varnik::platform::embedded::app_files()`, each
#   included with .incbin. The file list is globbed again on every build, and the source is
#   written again whenever a file changes, so a rebuilt front end is picked up.

set(VARNIK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_dir.cmake)

function(varnik_embed_text out namespace function file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  set(delimiter "VARNIK_EMBED")
  set(content "// Generated from ${file}; do not edit.\n#include <string_view>\n\nnamespace ${namespace} {\n\nstd::string_view ${function}() {\n  static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";\n  return text;\n}\n\n}  // namespace ${namespace}\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
endfunction()

function(varnik_embed_dir out dir fallback)
  set(source_dir ${dir})
  if(NOT EXISTS ${dir}/index.html)
    set(source_dir ${fallback})
  endif()
  # Watch the front end's folder even while it does not exist, so that building it switches
  # the program from the stand-in page to the real one.
  file(GLOB_RECURSE watched CONFIGURE_DEPENDS ${dir}/*)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${source_dir}/*)
  list(SORT files)
  set(list_file ${out}.files)
  string(REPLACE ";" "\n" lines "${files}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}\n" @ONLY)
  set(fallback_flag 0)
  if(NOT source_dir STREQUAL dir)
    set(fallback_flag 1)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DROOT=${source_dir} -DLIST=${list_file} -DOUT=${out}
            -DFALLBACK=${fallback_flag} -P ${VARNIK_EMBED_SCRIPT}
    DEPENDS ${files} ${list_file} ${VARNIK_EMBED_SCRIPT}
    COMMENT "Embedding the front end from ${source_dir}"
    VERBATIM)
endfunction()
