file(REMOVE_RECURSE
  "CMakeFiles/make-sample-label.dir/make_sample_label.cpp.o"
  "CMakeFiles/make-sample-label.dir/make_sample_label.cpp.o.d"
  "make-sample-label"
  "make-sample-label.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/make-sample-label.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
