file(REMOVE_RECURSE
  "CMakeFiles/rastertoQuillonZPL200.dir/zpl/main.cpp.o"
  "CMakeFiles/rastertoQuillonZPL200.dir/zpl/main.cpp.o.d"
  "rastertoQuillonZPL200"
  "rastertoQuillonZPL200.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/rastertoQuillonZPL200.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
