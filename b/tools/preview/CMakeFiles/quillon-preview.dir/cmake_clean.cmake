file(REMOVE_RECURSE
  "CMakeFiles/quillon-preview.dir/image_files.cpp.o"
  "CMakeFiles/quillon-preview.dir/image_files.cpp.o.d"
  "CMakeFiles/quillon-preview.dir/label_pdf.cpp.o"
  "CMakeFiles/quillon-preview.dir/label_pdf.cpp.o.d"
  "CMakeFiles/quillon-preview.dir/main.cpp.o"
  "CMakeFiles/quillon-preview.dir/main.cpp.o.d"
  "quillon-preview"
  "quillon-preview.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon-preview.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
