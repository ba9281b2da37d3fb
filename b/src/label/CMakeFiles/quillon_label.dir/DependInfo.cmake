
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/label/barcode.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode.cpp.o.d"
  "/work/main/src/label/barcode_2d.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode_2d.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode_2d.cpp.o.d"
  "/work/main/src/label/barcode_code128.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode_code128.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode_code128.cpp.o.d"
  "/work/main/src/label/barcode_paint.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode_paint.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode_paint.cpp.o.d"
  "/work/main/src/label/barcode_params.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode_params.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode_params.cpp.o.d"
  "/work/main/src/label/barcode_retail.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode_retail.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode_retail.cpp.o.d"
  "/work/main/src/label/barcode_table.cpp" "src/label/CMakeFiles/quillon_label.dir/barcode_table.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/barcode_table.cpp.o.d"
  "/work/main/src/label/bitmap.cpp" "src/label/CMakeFiles/quillon_label.dir/bitmap.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/bitmap.cpp.o.d"
  "/work/main/src/label/fonts.cpp" "src/label/CMakeFiles/quillon_label.dir/fonts.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/fonts.cpp.o.d"
  "/work/main/src/label/graphics.cpp" "src/label/CMakeFiles/quillon_label.dir/graphics.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/graphics.cpp.o.d"
  "/work/main/src/label/interpreter.cpp" "src/label/CMakeFiles/quillon_label.dir/interpreter.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/interpreter.cpp.o.d"
  "/work/main/src/label/scanner.cpp" "src/label/CMakeFiles/quillon_label.dir/scanner.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/scanner.cpp.o.d"
  "/work/main/src/label/text_encoding.cpp" "src/label/CMakeFiles/quillon_label.dir/text_encoding.cpp.o" "gcc" "src/label/CMakeFiles/quillon_label.dir/text_encoding.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
