
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tools/preview/host_commands.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/host_commands.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/host_commands.cpp.o.d"
  "/work/main/tools/preview/label_reader.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/label_reader.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/label_reader.cpp.o.d"
  "/work/main/tools/preview/reader_parts.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/reader_parts.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/reader_parts.cpp.o.d"
  "/work/main/tools/preview/render.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/render.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/render.cpp.o.d"
  "/work/main/tools/preview/stream_codecs.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/stream_codecs.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/stream_codecs.cpp.o.d"
  "/work/main/tools/preview/summary.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/summary.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/summary.cpp.o.d"
  "/work/main/tools/preview/tspl_reader.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/tspl_reader.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/tspl_reader.cpp.o.d"
  "/work/main/tools/preview/zpl_reader.cpp" "tools/preview/CMakeFiles/quillon_preview_reader.dir/zpl_reader.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon_preview_reader.dir/zpl_reader.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/b/src/label/CMakeFiles/quillon_label.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
