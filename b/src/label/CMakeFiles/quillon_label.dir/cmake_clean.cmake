file(REMOVE_RECURSE
  "CMakeFiles/quillon_label.dir/barcode.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode.cpp.o.d"
  "CMakeFiles/quillon_label.dir/barcode_2d.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode_2d.cpp.o.d"
  "CMakeFiles/quillon_label.dir/barcode_code128.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode_code128.cpp.o.d"
  "CMakeFiles/quillon_label.dir/barcode_paint.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode_paint.cpp.o.d"
  "CMakeFiles/quillon_label.dir/barcode_params.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode_params.cpp.o.d"
  "CMakeFiles/quillon_label.dir/barcode_retail.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode_retail.cpp.o.d"
  "CMakeFiles/quillon_label.dir/barcode_table.cpp.o"
  "CMakeFiles/quillon_label.dir/barcode_table.cpp.o.d"
  "CMakeFiles/quillon_label.dir/bitmap.cpp.o"
  "CMakeFiles/quillon_label.dir/bitmap.cpp.o.d"
  "CMakeFiles/quillon_label.dir/fonts.cpp.o"
  "CMakeFiles/quillon_label.dir/fonts.cpp.o.d"
  "CMakeFiles/quillon_label.dir/graphics.cpp.o"
  "CMakeFiles/quillon_label.dir/graphics.cpp.o.d"
  "CMakeFiles/quillon_label.dir/interpreter.cpp.o"
  "CMakeFiles/quillon_label.dir/interpreter.cpp.o.d"
  "CMakeFiles/quillon_label.dir/scanner.cpp.o"
  "CMakeFiles/quillon_label.dir/scanner.cpp.o.d"
  "CMakeFiles/quillon_label.dir/text_encoding.cpp.o"
  "CMakeFiles/quillon_label.dir/text_encoding.cpp.o.d"
  "libquillon_label.a"
  "libquillon_label.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon_label.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
