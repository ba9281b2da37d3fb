file(REMOVE_RECURSE
  "CMakeFiles/quillon_preview_reader.dir/host_commands.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/host_commands.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/label_reader.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/label_reader.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/reader_parts.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/reader_parts.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/render.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/render.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/stream_codecs.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/stream_codecs.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/summary.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/summary.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/tspl_reader.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/tspl_reader.cpp.o.d"
  "CMakeFiles/quillon_preview_reader.dir/zpl_reader.cpp.o"
  "CMakeFiles/quillon_preview_reader.dir/zpl_reader.cpp.o.d"
  "libquillon_preview_reader.a"
  "libquillon_preview_reader.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quillon_preview_reader.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
