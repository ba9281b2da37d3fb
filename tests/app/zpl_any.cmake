# Any ZPL on any label printer: ZPL drawn for TSPL printers and for other
# resolutions, checked by zpl-print-check against the interpreter's pictures.
add_executable(zpl-print-check zpl_print_check.cpp)
target_compile_options(zpl-print-check PRIVATE ${QUILLON_WARNINGS})
target_link_libraries(zpl-print-check PRIVATE quillon_label quillon_preview_reader PNG::PNG)
set_target_properties(zpl-print-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
# The label bitmap's turns, which every ^POI label drawn for a printer takes.
add_executable(bitmap_turn_test ${PROJECT_SOURCE_DIR}/tests/label/bitmap_turn_test.cpp)
target_compile_options(bitmap_turn_test PRIVATE ${QUILLON_WARNINGS})
target_link_libraries(bitmap_turn_test PRIVATE quillon_label GTest::gtest_main)
add_test(NAME bitmap_turn_test COMMAND bitmap_turn_test)
if(NOT QUILLON_SERVER_TESTS)
  return()
endif()
# The carrier labels beside the repository (or beside its worktrees directory).
set(zpl_any_labels "${PROJECT_SOURCE_DIR}/../shared/zpl-labels")
if(NOT EXISTS "${zpl_any_labels}" AND EXISTS "${PROJECT_SOURCE_DIR}/../../shared/zpl-labels")
  set(zpl_any_labels "${PROJECT_SOURCE_DIR}/../../shared/zpl-labels")
endif()
# zpl_any_e2e.sh <section>: the real server and socket printers.
foreach(section zpl_tspl zpl_made_for zpl_serial zpl_hostile)
  add_test(NAME app_e2e_${section}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/zpl_any_e2e.sh ${section}
                   $<TARGET_FILE:quillon-printer-app> $<TARGET_FILE:capture-printer>
                   $<TARGET_FILE:zpl-print-check> ${CMAKE_CURRENT_SOURCE_DIR} ${zpl_any_labels})
  set_tests_properties(app_e2e_${section} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
