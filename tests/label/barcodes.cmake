# The barcode tests: every symbology drawn, written to PNG and read back by
# zbarimg (zbar-tools) or ZXingReader (zxing-cpp-tools).
find_package(PNG REQUIRED)
find_program(ZBARIMG zbarimg)
find_program(ZXING_READER ZXingReader)
if(NOT ZBARIMG OR NOT ZXING_READER)
  # Listed as skipped, with the packages that bring the readers.
  add_test(NAME barcode_test COMMAND sh -c "echo 'zbarimg or ZXingReader is missing (Debian packages zbar-tools, zxing-cpp-tools)'; exit 77")
  set_tests_properties(barcode_test PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()
add_executable(barcode_test ${CMAKE_CURRENT_LIST_DIR}/barcode_test.cpp)
target_compile_options(barcode_test PRIVATE ${QUILLON_WARNINGS})
target_include_directories(barcode_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(barcode_test PRIVATE ZBARIMG="${ZBARIMG}" ZXING_READER="${ZXING_READER}"
  LABELS_DIR="${QUILLON_ZPL_LABELS_DIR}")
target_link_libraries(barcode_test PRIVATE quillon_label quillon_test_support PNG::PNG GTest::gtest_main)
add_test(NAME barcode_test COMMAND barcode_test)
