file(REMOVE_RECURSE
  "CMakeFiles/quillon_common.dir/frame/cancel.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/cancel.cpp.o.d"
  "CMakeFiles/quillon_common.dir/frame/decimal.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/decimal.cpp.o.d"
  "CMakeFiles/quillon_common.dir/frame/job_flow.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/job_flow.cpp.o.d"
  "CMakeFiles/quillon_common.dir/frame/log.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/log.cpp.o.d"
  "CMakeFiles/quillon_common.dir/frame/output_sink.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/output_sink.cpp.o.d"
  "CMakeFiles/quillon_common.dir/frame/ppd_defaults.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/ppd_defaults.cpp.o.d"
  "CMakeFiles/quillon_common.dir/frame/settings.cpp.o"
  "CMakeFiles/quillon_common.dir/frame/settings.cpp.o.d"
  "CMakeFiles/quillon_common.dir/raster/gray2bytes.cpp.o"
  "CMakeFiles/quillon_common.dir/raster/gray2bytes.cpp.o.d"
  "CMakeFiles/quillon_common.dir/raster/page_loop.cpp.o"
  "CMakeFiles/quillon_common.dir/raster/page_loop.cpp.o.d"
  "libquillon_common.a"
  "libquillon_common.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon_common.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
