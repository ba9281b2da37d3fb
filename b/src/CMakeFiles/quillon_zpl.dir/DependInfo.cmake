
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/zpl/z64.cpp" "src/CMakeFiles/quillon_zpl.dir/zpl/z64.cpp.o" "gcc" "src/CMakeFiles/quillon_zpl.dir/zpl/z64.cpp.o.d"
  "/work/main/src/zpl/zpl_profile.cpp" "src/CMakeFiles/quillon_zpl.dir/zpl/zpl_profile.cpp.o" "gcc" "src/CMakeFiles/quillon_zpl.dir/zpl/zpl_profile.cpp.o.d"
  "/work/main/src/zpl/zpl_writer.cpp" "src/CMakeFiles/quillon_zpl.dir/zpl/zpl_writer.cpp.o" "gcc" "src/CMakeFiles/quillon_zpl.dir/zpl/zpl_writer.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/b/src/CMakeFiles/quillon_common.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
