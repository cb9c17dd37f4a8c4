# Include roots per layer. Sources include headers by their path from the
# repository root ("framework/IEffectBase.h"); a target sees only the folders
# of its own layer and of the targets it links, because each of them is
# published through a root of its own in the build tree that mirrors just
# those folders. An include across layers that the design forbids then fails
# to build.
#
# cirrane_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder> [EXCLUDE <subfolder>...])
#   folder: a path below the repository root (engine/hrtf). Without EXCLUDE the
#   folder is linked whole; with it, each entry but the excluded ones is.
function(cirrane_include_root target scope folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target}/${name})
  set(source ${PROJECT_SOURCE_DIR}/${folder})
  file(REMOVE_RECURSE ${root})
  if(NOT ARG_EXCLUDE)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  else()
    file(MAKE_DIRECTORY ${root}/${folder})
    # Entries added later appear at the next configure, which adding a source forces anyway.
    file(GLOB entries RELATIVE ${source} CONFIGURE_DEPENDS ${source}/*)
    foreach(entry IN LISTS entries)
      if(NOT entry IN_LIST ARG_EXCLUDE)
        file(CREATE_LINK ${source}/${entry} ${root}/${folder}/${entry} SYMBOLIC)
      endif()
    endforeach()
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
