# The barcode tests: every symbology drawn, written to PNG and read back by
# zbarimg (zbar-tools) or ZXingReader (zxing-cpp-tools).
find_package(PNG REQUIRED)
if(TARGET quillon_label)
  set(barcode_test_label_lib quillon_label)
else()
  # A tree without the interpreter library yet: the barcode sources and a
  # test copy of the bitmap functions.
  include(${PROJECT_SOURCE_DIR}/src/label/barcodes.cmake)
  add_library(quillon_label_barcodes_for_tests STATIC ${QUILLON_LABEL_BARCODE_SOURCES}
              ${CMAKE_CURRENT_LIST_DIR}/bitmap_for_tests.cpp)
  target_include_directories(quillon_label_barcodes_for_tests PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(quillon_label_barcodes_for_tests PRIVATE ${QUILLON_WARNINGS})
  target_link_libraries(quillon_label_barcodes_for_tests PUBLIC ${QUILLON_LABEL_BARCODE_LIBS})
  set(barcode_test_label_lib quillon_label_barcodes_for_tests)
endif()
find_program(ZBARIMG zbarimg)
find_program(ZXING_READER ZXingReader)
if(NOT ZBARIMG OR NOT ZXING_READER)
  message(FATAL_ERROR "zbarimg or ZXingReader not found: install the Debian packages zbar-tools and zxing-cpp-tools")
endif()
# The carrier labels with reference pictures, beside the repository (or
# beside the directory of worktrees a repository is one of).
if(NOT DEFINED QUILLON_ZPL_LABELS_DIR)
  set(labels_dir "${PROJECT_SOURCE_DIR}/../shared/zpl-labels")
  if(NOT EXISTS ${labels_dir} AND EXISTS ${PROJECT_SOURCE_DIR}/../../shared/zpl-labels)
    set(labels_dir "${PROJECT_SOURCE_DIR}/../../shared/zpl-labels")
  endif()
  set(QUILLON_ZPL_LABELS_DIR "${labels_dir}" CACHE PATH "The carrier labels with reference pictures")
endif()
add_executable(barcode_test ${CMAKE_CURRENT_LIST_DIR}/barcode_test.cpp)
target_compile_options(barcode_test PRIVATE ${QUILLON_WARNINGS})
target_include_directories(barcode_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(barcode_test PRIVATE ZBARIMG="${ZBARIMG}" ZXING_READER="${ZXING_READER}"
  LABELS_DIR="${QUILLON_ZPL_LABELS_DIR}")
target_link_libraries(barcode_test PRIVATE ${barcode_test_label_lib} quillon_test_support PNG::PNG GTest::gtest_main)
add_test(NAME barcode_test COMMAND barcode_test)
