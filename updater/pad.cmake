# Pads FILE with zero bytes to exactly SIZE bytes; fails when it is already larger.
file(SIZE "${FILE}" size)
if(size GREATER SIZE)
  message(FATAL_ERROR "${FILE} is ${size} bytes, larger than ${SIZE}")
endif()
execute_process(COMMAND truncate -s ${SIZE} "${FILE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot pad ${FILE}")
endif()
