# Fails the build (and removes the program, so the next build links it again) when
# FILE is larger than LIMIT bytes.
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than the allowed ${LIMIT}")
endif()
