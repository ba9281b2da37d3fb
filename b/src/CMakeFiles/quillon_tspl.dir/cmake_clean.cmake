file(REMOVE_RECURSE
  "CMakeFiles/quillon_tspl.dir/tspl/tspl_profile.cpp.o"
  "CMakeFiles/quillon_tspl.dir/tspl/tspl_profile.cpp.o.d"
  "CMakeFiles/quillon_tspl.dir/tspl/tspl_writer.cpp.o"
  "CMakeFiles/quillon_tspl.dir/tspl/tspl_writer.cpp.o.d"
  "libquillon_tspl.a"
  "libquillon_tspl.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon_tspl.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
