# Printer status: the answers of both languages read from a table (gtest),
# and the table of printer states played end to end against the real
# server and the simulated printer, once per language.
add_executable(status_answer_test status_answer_test.cpp)
target_compile_options(status_answer_test PRIVATE ${QUILLON_WARNINGS})
target_link_libraries(status_answer_test PRIVATE quillon_app GTest::gtest_main)
add_test(NAME status_answer_test COMMAND status_answer_test)

add_executable(status-probe status_probe.cpp)
target_compile_options(status-probe PRIVATE ${QUILLON_WARNINGS})
target_link_libraries(status-probe PRIVATE cups_libs)
set_target_properties(status-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

if(NOT QUILLON_SERVER_TESTS)
  return()
endif()
foreach(language zpl tspl)
  add_test(NAME app_status_${language}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/status_e2e.sh ${language}
                   $<TARGET_FILE:quillon-printer-app> $<TARGET_FILE:quillon-printer-sim>
                   $<TARGET_FILE:quillon-preview> $<TARGET_FILE:status-probe>)
  set_tests_properties(app_status_${language} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()
