
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tools/preview/image_files.cpp" "tools/preview/CMakeFiles/quillon-preview.dir/image_files.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon-preview.dir/image_files.cpp.o.d"
  "/work/main/tools/preview/label_pdf.cpp" "tools/preview/CMakeFiles/quillon-preview.dir/label_pdf.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon-preview.dir/label_pdf.cpp.o.d"
  "/work/main/tools/preview/main.cpp" "tools/preview/CMakeFiles/quillon-preview.dir/main.cpp.o" "gcc" "tools/preview/CMakeFiles/quillon-preview.dir/main.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/b/tools/preview/CMakeFiles/quillon_preview_reader.dir/DependInfo.cmake"
  "/work/main/b/src/label/CMakeFiles/quillon_label.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
