
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/app/main.cpp" "src/app/CMakeFiles/quillon-printer-app.dir/main.cpp.o" "gcc" "src/app/CMakeFiles/quillon-printer-app.dir/main.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/b/src/app/CMakeFiles/quillon_app.dir/DependInfo.cmake"
  "/work/main/b/src/CMakeFiles/quillon_zpl.dir/DependInfo.cmake"
  "/work/main/b/src/CMakeFiles/quillon_tspl.dir/DependInfo.cmake"
  "/work/main/b/src/CMakeFiles/quillon_common.dir/DependInfo.cmake"
  "/work/main/b/tools/preview/CMakeFiles/quillon_preview_reader.dir/DependInfo.cmake"
  "/work/main/b/src/label/CMakeFiles/quillon_label.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
