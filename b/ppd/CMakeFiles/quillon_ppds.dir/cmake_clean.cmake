file(REMOVE_RECURSE
  "CMakeFiles/quillon_ppds"
  "quiltspl.ppd"
  "quilzpl.ppd"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/quillon_ppds.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
