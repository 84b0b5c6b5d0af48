# swfplay --trace on a tracing movie: the lines on standard output, the commands on
# standard error, and the run ends at "quit" however many frames were asked for.
# -D MAKER= SWFPLAY= DIR=
file(MAKE_DIRECTORY ${DIR})
set(movie ${DIR}/trace.swf)
execute_process(COMMAND ${MAKER} ${movie} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "movie maker failed: ${rc}")
endif()

execute_process(COMMAND ${SWFPLAY} --trace --frames 50 ${movie}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want_out "1.5\ntwo words\nundefined\n42\nlast\n")
set(want_err "FSCommand: showmenu false\nFSCommand: quit\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL want_out OR NOT err STREQUAL want_err)
  message(FATAL_ERROR "swfplay --trace: exit ${rc}\nstdout [${out}]\nstderr [${err}]")
endif()

# --frames ends it before the quit: frame 2 is the last one played
execute_process(COMMAND ${SWFPLAY} --trace --frames 2 ${movie}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "1.5\ntwo words\nundefined\n42\n" OR NOT err STREQUAL "FSCommand: showmenu false\n")
  message(FATAL_ERROR "swfplay --trace --frames 2: exit ${rc}\nstdout [${out}]\nstderr [${err}]")
endif()

# without --trace the lines stay out of standard output
execute_process(COMMAND ${SWFPLAY} --frames 50 ${movie} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT rc EQUAL 0 OR out MATCHES "two words")
  message(FATAL_ERROR "swfplay without --trace: exit ${rc}\nstdout [${out}]")
endif()
execute_process(COMMAND ${SWFPLAY} --trace=yes ${movie} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "--trace with a value: exit ${rc}")
endif()
