# Typesets the manual. Run by ManualRecipe.cmake, which sets CIRRANE,
# PNG_TO_PDF, GROFF, SOURCE_DIR, VERSION and EPOCH (seconds, or empty); the
# caller gives WORK_DIR (pictures and generated parts) and OUTPUT (the PDF,
# replaced only when complete).
cmake_minimum_required(VERSION 3.25)
foreach(var CIRRANE PNG_TO_PDF GROFF SOURCE_DIR VERSION EPOCH WORK_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildManual.cmake: ${var} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})

# No commit time (outside a git checkout): the newest modification time in
# the manual's folder, which a source tarball keeps. gropdf would read an
# empty or 0 epoch as unset and date the PDF by the clock.
if(NOT EPOCH MATCHES "^[1-9][0-9]*$")
  set(EPOCH 1)
  file(GLOB sources ${SOURCE_DIR}/*)
  foreach(source ${sources})
    file(TIMESTAMP ${source} modified "%s" UTC)
    if(modified GREATER EPOCH)
      set(EPOCH ${modified})
    endif()
  endforeach()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "manual: '${ARGN}' failed (${rc})")
  endif()
endfunction()

# Text as roff reads it literally, one output line per input line.
function(write_literal_roff path text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

# Pictures, drawn by the tools themselves.
run(${CIRRANE} snapshot editor.png --azimuth 90 --elevation -20)
run(${PNG_TO_PDF} editor.png editor.pdf 144)
run(${CIRRANE} hrtf plot hrtf.png)
run(${PNG_TO_PDF} hrtf.png hrtf.pdf 160)
# The two qualities and the equaliser, as bench/render/quality_deviation.sh draws them.
run(${PNG_TO_PDF} ${SOURCE_DIR}/../docs/quality-rates.png quality-rates.pdf 160)
run(${PNG_TO_PDF} ${SOURCE_DIR}/../docs/diffuse-eq.png diffuse-eq.pdf 160)

# What `cirrane info` prints about the parameters and the latency: the ranges
# come from the program, not from a copy in the text.
execute_process(COMMAND ${CIRRANE} info OUTPUT_VARIABLE info RESULT_VARIABLE rc)
string(FIND "${info}" "HRTF set:" cut)
if(NOT rc EQUAL 0 OR cut LESS 0)
  message(FATAL_ERROR "manual: 'cirrane info' failed (${rc})")
endif()
string(SUBSTRING "${info}" 0 ${cut} info)
write_literal_roff(${WORK_DIR}/info.txt "${info}")
file(WRITE ${WORK_DIR}/version.ms ".ds CIRRANE_VERSION ${VERSION}\n")

execute_process(COMMAND ${GROFF} -ms -t -p -Tpdf -P-e -I${WORK_DIR} -I${SOURCE_DIR} -wall
    ${SOURCE_DIR}/cirrane-manual.ms
  WORKING_DIRECTORY ${WORK_DIR} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE rc ERROR_VARIABLE err)
if(err)
  message(WARNING "manual: groff says:\n${err}")
endif()
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "manual: groff failed (${rc})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
