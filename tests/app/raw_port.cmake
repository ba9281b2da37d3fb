# Raw TCP ports: the real server, raw clients, socket and simulated printers
# (raw_port_e2e.sh; "remote" needs root for its network namespace).
add_executable(raw_port_test raw_port_test.cpp)
target_compile_options(raw_port_test PRIVATE ${QUILLON_WARNINGS})
target_link_libraries(raw_port_test PRIVATE quillon_app GTest::gtest_main)
add_test(NAME raw_port_test COMMAND raw_port_test)

if(NOT QUILLON_SERVER_TESTS)
  return()
endif()
foreach(section print crowd web status restart remote)
  add_test(NAME app_raw_port_${section}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/raw_port_e2e.sh ${section}
                   $<TARGET_FILE:quillon-printer-app> $<TARGET_FILE:capture-printer>
                   $<TARGET_FILE:quillon-printer-sim> ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(app_raw_port_${section} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
