file(REMOVE_RECURSE
  "CMakeFiles/quillon_zpl.dir/zpl/z64.cpp.o"
  "CMakeFiles/quillon_zpl.dir/zpl/z64.cpp.o.d"
  "CMakeFiles/quillon_zpl.dir/zpl/zpl_profile.cpp.o"
  "CMakeFiles/quillon_zpl.dir/zpl/zpl_profile.cpp.o.d"
  "CMakeFiles/quillon_zpl.dir/zpl/zpl_writer.cpp.o"
  "CMakeFiles/quillon_zpl.dir/zpl/zpl_writer.cpp.o.d"
  "libquillon_zpl.a"
  "libquillon_zpl.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon_zpl.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
