# The AAX SDK as a dependency: CIRRANE_AAX_SDK names its folder (cache variable,
# or the environment variable of the same name). When it is set, the SDK's
# library is compiled from its own sources into the static library aax_sdk
# with the SDK's include paths; CIRRANE_HAVE_AAX tells the rest of the build.
set(CIRRANE_AAX_SDK "" CACHE PATH
    "Folder of the AAX SDK (Interfaces/ and Libs/AAXLibrary/); empty: the environment variable, else no AAX plug-in")
set(CIRRANE_HAVE_AAX OFF)

set(_aax_sdk "${CIRRANE_AAX_SDK}")
if(NOT _aax_sdk)
  set(_aax_sdk "$ENV{CIRRANE_AAX_SDK}")
endif()
if(NOT _aax_sdk)
  message(STATUS "AAX plug-in skipped: CIRRANE_AAX_SDK names no SDK folder (see the README's AAX section)")
  return()
endif()

# A relative folder is taken from the source tree (../shared/aax-sdk beside the checkout).
get_filename_component(_aax_sdk "${_aax_sdk}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
if(NOT EXISTS "${_aax_sdk}/Interfaces/AAX.h" OR NOT EXISTS "${_aax_sdk}/Libs/AAXLibrary/source/AAX_Init.cpp")
  message(FATAL_ERROR "CIRRANE_AAX_SDK: no AAX SDK in ${_aax_sdk} (Interfaces/AAX.h and "
                      "Libs/AAXLibrary/source/ are missing)")
endif()

file(GLOB _aax_sources CONFIGURE_DEPENDS "${_aax_sdk}/Libs/AAXLibrary/source/*.cpp")
add_library(aax_sdk STATIC ${_aax_sources} "${_aax_sdk}/Interfaces/ACF/CACFClassFactory.cpp")
target_include_directories(aax_sdk SYSTEM PUBLIC "${_aax_sdk}/Interfaces" "${_aax_sdk}/Interfaces/ACF")
# The SDK's own code, not ours: its language level and the warnings it is known to raise.
set_target_properties(aax_sdk PROPERTIES CXX_STANDARD 17 CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(aax_sdk PRIVATE -Wno-multichar -Wno-unknown-pragmas -Wno-deprecated-copy)
# UBSan's vptr check misreads the SDK's interface pointers (ACFPtr::operator->).
if(CIRRANE_SANITIZE MATCHES "undefined")
  target_compile_options(aax_sdk PUBLIC -fno-sanitize=vptr)
  target_link_options(aax_sdk PUBLIC -fno-sanitize=vptr)
endif()
set(CIRRANE_AAX_SDK_DIR "${_aax_sdk}")
set(CIRRANE_HAVE_AAX ON)
