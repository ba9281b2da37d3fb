
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/frame/cancel.cpp" "src/CMakeFiles/quillon_common.dir/frame/cancel.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/cancel.cpp.o.d"
  "/work/main/src/frame/decimal.cpp" "src/CMakeFiles/quillon_common.dir/frame/decimal.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/decimal.cpp.o.d"
  "/work/main/src/frame/job_flow.cpp" "src/CMakeFiles/quillon_common.dir/frame/job_flow.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/job_flow.cpp.o.d"
  "/work/main/src/frame/log.cpp" "src/CMakeFiles/quillon_common.dir/frame/log.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/log.cpp.o.d"
  "/work/main/src/frame/output_sink.cpp" "src/CMakeFiles/quillon_common.dir/frame/output_sink.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/output_sink.cpp.o.d"
  "/work/main/src/frame/ppd_defaults.cpp" "src/CMakeFiles/quillon_common.dir/frame/ppd_defaults.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/ppd_defaults.cpp.o.d"
  "/work/main/src/frame/settings.cpp" "src/CMakeFiles/quillon_common.dir/frame/settings.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/frame/settings.cpp.o.d"
  "/work/main/src/raster/gray2bytes.cpp" "src/CMakeFiles/quillon_common.dir/raster/gray2bytes.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/raster/gray2bytes.cpp.o.d"
  "/work/main/src/raster/page_loop.cpp" "src/CMakeFiles/quillon_common.dir/raster/page_loop.cpp.o" "gcc" "src/CMakeFiles/quillon_common.dir/raster/page_loop.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
