# The barcode part of the label interpreter: its sources and libzint.
# Included by the interpreter's CMakeLists.txt, which compiles
# QUILLON_LABEL_BARCODE_SOURCES into its library and links
# QUILLON_LABEL_BARCODE_LIBS. Debian 12's libzint-dev ships no pkg-config
# file, so the header and library are looked up directly.
find_path(ZINT_INCLUDE_DIR zint.h)
find_library(ZINT_LIBRARY zint)
if(NOT ZINT_INCLUDE_DIR OR NOT ZINT_LIBRARY)
  message(FATAL_ERROR "libzint not found: install the Debian package libzint-dev")
endif()
if(NOT TARGET zint_lib)
  add_library(zint_lib INTERFACE)
  target_include_directories(zint_lib SYSTEM INTERFACE ${ZINT_INCLUDE_DIR})
  target_link_libraries(zint_lib INTERFACE ${ZINT_LIBRARY})
endif()

list(APPEND QUILLON_LABEL_BARCODE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/barcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barcode_params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barcode_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barcode_code128.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barcode_2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barcode_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barcode_retail.cpp)
list(APPEND QUILLON_LABEL_BARCODE_LIBS zint_lib)
