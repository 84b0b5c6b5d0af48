# The SWF writer library; included by tools/swfgen and, in builds without tools/, by the tests.
if(NOT TARGET swfwriter)
  find_package(ZLIB REQUIRED)
  add_library(swfwriter STATIC ${CMAKE_CURRENT_LIST_DIR}/swfwriter.cpp)
  target_include_directories(swfwriter PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(swfwriter PUBLIC player_swf PRIVATE ZLIB::ZLIB)
endif()
