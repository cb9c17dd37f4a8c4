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
# Parameter slots of the plug-in base, one per user parameter. The saved state
# holds one value per slot, in index order; the path of a chosen data file
# follows the first CIRRANE_FILE_RECORD_SLOT values, where the first version
# that wrote it put it, so that every version finds it; later values follow it.
set(CIRRANE_PARAM_SLOTS 6)
set(CIRRANE_FILE_RECORD_SLOT 5)

# cirrane_param(<Enum> SYMBOL <LV2 port symbol> NAME <text> UNIT <text>
#               DEFAULT <v> MIN <v> MAX <v> STEP <v> SHAPE <v> [LV2_UNIT <units: name>]
#               [KIND Double|Boolean|Enumerated] [TEXTS <text>|<text>...] [OLDER <v>]
#               [LV2_DEFAULT <v>])
# One user parameter, in index order. Values are written as decimal literals
# with a point, as both C++ and Turtle read them. SHAPE is the curve's exponent:
# plain = min + (max - min) * normalised^shape. KIND (Double when absent): a
# Boolean or Enumerated parameter takes whole values MIN to MAX, named by TEXTS
# in value order. OLDER: the value a saved state from before the parameter
# existed stands for (the parameter added to the table later, its slot missing
# from such a state); without it the short-state rule of the base applies.
# LV2_DEFAULT: the LV2 port's default when it differs from DEFAULT. An LV2 host
# saves the parameters as port values and gives a port that an older session
# lacks its default, so a port whose older value differs from DEFAULT must
# default to the older value there for such sessions to sound as they did.
set(CIRRANE_PARAMS "")
macro(cirrane_param enum)
  cmake_parse_arguments(_P "" "SYMBOL;NAME;UNIT;DEFAULT;MIN;MAX;STEP;SHAPE;LV2_UNIT;KIND;TEXTS;OLDER;LV2_DEFAULT" ""
    ${ARGN})
  list(APPEND CIRRANE_PARAMS ${enum})
  if(NOT _P_KIND)
    set(_P_KIND Double)
  endif()
  if("${_P_LV2_DEFAULT}" STREQUAL "")
    set(_P_LV2_DEFAULT ${_P_DEFAULT})
  endif()
  foreach(_field SYMBOL NAME UNIT DEFAULT MIN MAX STEP SHAPE LV2_UNIT KIND TEXTS OLDER LV2_DEFAULT)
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
# 0: the rendering of the first versions, bit for bit (saved states from them
# hold 0.0 in this slot); 1: continuous motion, band-limited responses at every
# rate, time-aligned output. LV2 sessions of the first versions hold no value
# for the port: Classic is the LV2 default.
cirrane_param(Quality SYMBOL quality NAME "Quality" UNIT ""
  DEFAULT 1.0 MIN 0.0 MAX 1.0 STEP 1.0 SHAPE 1.0 KIND Enumerated TEXTS "Classic|High" OLDER 0.0
  LV2_DEFAULT 0.0)
# The measured set's diffuse-field average taken out of every response (High quality).
cirrane_param(DiffuseEq SYMBOL diffuse_eq NAME "Diffuse EQ" UNIT ""
  DEFAULT 1.0 MIN 0.0 MAX 1.0 STEP 1.0 SHAPE 1.0 KIND Boolean TEXTS "Off|On" OLDER 0.0)
