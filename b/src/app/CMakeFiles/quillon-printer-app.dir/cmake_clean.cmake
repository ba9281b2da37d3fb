file(REMOVE_RECURSE
  "CMakeFiles/quillon-printer-app.dir/main.cpp.o"
  "CMakeFiles/quillon-printer-app.dir/main.cpp.o.d"
  "quillon-printer-app"
  "quillon-printer-app.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon-printer-app.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
