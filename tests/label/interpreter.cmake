# The ZPL interpreter: pictures against the ZPL definition, hostile input,
# and the carrier labels against their reference pictures.
add_library(quillon_label_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/label_test_support.cpp)
target_compile_options(quillon_label_test_support PRIVATE ${QUILLON_WARNINGS})
target_link_libraries(quillon_label_test_support PUBLIC quillon_label)

quillon_test(label_drawing_test ${CMAKE_CURRENT_LIST_DIR}/drawing_test.cpp)
target_link_libraries(label_drawing_test PRIVATE quillon_label_test_support)

quillon_test(label_hostile_test ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp)
target_link_libraries(label_hostile_test PRIVATE quillon_label_test_support)
set_tests_properties(label_hostile_test PROPERTIES TIMEOUT 300)

# The carrier labels against their reference pictures (compare.py beside
# them; needs python3-pil, python3-numpy, zbar-tools, zxing-cpp-tools).
# They lie beside the repository, or beside the directory of worktrees it is one of.
set(QUILLON_ZPL_LABELS_DIR "${PROJECT_SOURCE_DIR}/../shared/zpl-labels" CACHE PATH
    "The carrier labels with reference pictures and compare.py")
if(NOT EXISTS "${QUILLON_ZPL_LABELS_DIR}" AND EXISTS "${PROJECT_SOURCE_DIR}/../../shared/zpl-labels")
  set(QUILLON_ZPL_LABELS_DIR "${PROJECT_SOURCE_DIR}/../../shared/zpl-labels")
endif()
if(EXISTS "${QUILLON_ZPL_LABELS_DIR}/compare.py")
  add_test(NAME label_reference_pictures
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/zpl_labels_test.py $<TARGET_FILE:quillon-preview>
                   ${QUILLON_ZPL_LABELS_DIR} ${CMAKE_CURRENT_LIST_DIR}/zpl_label_limits.txt
                   ${CMAKE_CURRENT_BINARY_DIR}/reference-pictures)
  set_tests_properties(label_reference_pictures PROPERTIES TIMEOUT 300)
else()
  message(STATUS "No carrier labels at ${QUILLON_ZPL_LABELS_DIR}: their comparison test is not built")
endif()
