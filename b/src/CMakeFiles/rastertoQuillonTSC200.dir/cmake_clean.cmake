file(REMOVE_RECURSE
  "CMakeFiles/rastertoQuillonTSC200.dir/tspl/main.cpp.o"
  "CMakeFiles/rastertoQuillonTSC200.dir/tspl/main.cpp.o.d"
  "rastertoQuillonTSC200"
  "rastertoQuillonTSC200.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/rastertoQuillonTSC200.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
