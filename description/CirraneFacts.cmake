# The plug-in's identity and parameter table, written once. The C++ header
# description/CirraneDescription.h (generated from CirraneDescription.h.in) and
# the LV2 TTL files (host/lv2/*.ttl.in) are both made from these values; the
# version stays in the project() call of the top-level CMakeLists.txt.

set(CIRRANE_EFFECT_NAME "OV Cirrane")
set(CIRRANE_PRODUCT_NAME "")
set(CIRRANE_MANUFACTURER_NAME "Ovrenta")
# Four characters each, packed first character highest. The unique ID also
# names the AAX chunk that holds the saved state.
set(CIRRANE_UNIQUE_ID "z0de")
set(CIRRANE_MANUFACTURER_ID "Ovta")
# Input-output-sidechain channels per layout, space-separated: mono in, stereo in.
set(CIRRANE_CHANNELS "1-2-0 2-2-0")
# Reverse-DNS name of the plug-in's bundle.
set(CIRRANE_BUNDLE_ID "com.ovrenta.cirrane")
set(CIRRANE_LV2_URI_PREFIX "https://ovrenta.com/plugins/cirrane/lv2/" CACHE INTERNAL
    "Prefix of the bundle's plug-in URIs")
# Parameter slots of the plug-in base: the user parameters, then one slot that
# is never set up. The saved state holds one value per slot.
set(CIRRANE_PARAM_SLOTS 5)

# cirrane_param(<Enum> SYMBOL <LV2 port symbol> NAME <text> UNIT <text>
#               DEFAULT <v> MIN <v> MAX <v> STEP <v> SHAPE <v> [LV2_UNIT <units: name>])
# One user parameter, in index order. Values are written as decimal literals
# with a point, as both C++ and Turtle read them. SHAPE is the curve's exponent:
# plain = min + (max - min) * normalised^shape.
set(CIRRANE_PARAMS "")
macro(cirrane_param enum)
  cmake_parse_arguments(_P "" "SYMBOL;NAME;UNIT;DEFAULT;MIN;MAX;STEP;SHAPE;LV2_UNIT" "" ${ARGN})
  list(APPEND CIRRANE_PARAMS ${enum})
  foreach(_field SYMBOL NAME UNIT DEFAULT MIN MAX STEP SHAPE LV2_UNIT)
    set(CIRRANE_PARAM_${enum}_${_field} "${_P_${_field}}")
  endforeach()
endmacro()

cirrane_param(Azimuth SYMBOL azimuth NAME "Azimuth" UNIT " "
  DEFAULT 0.0 MIN -180.0 MAX 180.0 STEP 0.1 SHAPE 1.0 LV2_UNIT degree)
cirrane_param(Elevation SYMBOL elevation NAME "Elevation" UNIT " "
  DEFAULT 0.0 MIN -90.0 MAX 40.0 STEP 0.1 SHAPE 1.0 LV2_UNIT degree)
cirrane_param(SourceWidth SYMBOL source_width NAME "SourceWidth" UNIT " "
  DEFAULT 1.0 MIN 1.0 MAX 90.0 STEP 0.1 SHAPE 1.0)
cirrane_param(Gain SYMBOL gain NAME "Gain" UNIT "dB"
  DEFAULT 0.0 MIN -12.0 MAX 12.0 STEP 0.1 SHAPE 1.0 LV2_UNIT db)
