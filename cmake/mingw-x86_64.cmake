# The same sources as 64-bit Windows programs: used to run the Windows tests on
# machines whose kernel cannot execute 32-bit code (32-bit Wine needs that).
set(GLIMMER_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
