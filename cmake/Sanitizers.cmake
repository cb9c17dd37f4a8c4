# Applies the requested sanitizers to everything built in this tree.
if(CIRRANE_SANITIZE)
  set(_san "-fsanitize=${CIRRANE_SANITIZE}" -fno-omit-frame-pointer)
  if(CIRRANE_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
