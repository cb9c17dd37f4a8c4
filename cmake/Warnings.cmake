# Warning flags for project code only (third-party headers come in as SYSTEM).
add_library(cirrane_warnings INTERFACE)
target_compile_options(cirrane_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(CIRRANE_WERROR)
  target_compile_options(cirrane_warnings INTERFACE -Werror)
endif()
