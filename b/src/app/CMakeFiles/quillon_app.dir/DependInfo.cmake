
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/app/drivers/driver.cpp" "src/app/CMakeFiles/quillon_app.dir/drivers/driver.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/drivers/driver.cpp.o.d"
  "/work/main/src/app/drivers/driver_choice.cpp" "src/app/CMakeFiles/quillon_app.dir/drivers/driver_choice.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/drivers/driver_choice.cpp.o.d"
  "/work/main/src/app/drivers/job_settings.cpp" "src/app/CMakeFiles/quillon_app.dir/drivers/job_settings.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/drivers/job_settings.cpp.o.d"
  "/work/main/src/app/drivers/label_language.cpp" "src/app/CMakeFiles/quillon_app.dir/drivers/label_language.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/drivers/label_language.cpp.o.d"
  "/work/main/src/app/drivers/media_names.cpp" "src/app/CMakeFiles/quillon_app.dir/drivers/media_names.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/drivers/media_names.cpp.o.d"
  "/work/main/src/app/drivers/printer_query.cpp" "src/app/CMakeFiles/quillon_app.dir/drivers/printer_query.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/drivers/printer_query.cpp.o.d"
  "/work/main/src/app/jobs/conversion_slot.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/conversion_slot.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/conversion_slot.cpp.o.d"
  "/work/main/src/app/jobs/device_open.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/device_open.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/device_open.cpp.o.d"
  "/work/main/src/app/jobs/device_sink.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/device_sink.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/device_sink.cpp.o.d"
  "/work/main/src/app/jobs/device_watch.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/device_watch.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/device_watch.cpp.o.d"
  "/work/main/src/app/jobs/gray_page.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/gray_page.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/gray_page.cpp.o.d"
  "/work/main/src/app/jobs/image_decode.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/image_decode.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/image_decode.cpp.o.d"
  "/work/main/src/app/jobs/image_filter.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/image_filter.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/image_filter.cpp.o.d"
  "/work/main/src/app/jobs/job_claim.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/job_claim.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/job_claim.cpp.o.d"
  "/work/main/src/app/jobs/job_reception.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/job_reception.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/job_reception.cpp.o.d"
  "/work/main/src/app/jobs/job_requeue.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/job_requeue.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/job_requeue.cpp.o.d"
  "/work/main/src/app/jobs/job_start.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/job_start.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/job_start.cpp.o.d"
  "/work/main/src/app/jobs/job_thread.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/job_thread.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/job_thread.cpp.o.d"
  "/work/main/src/app/jobs/label_job.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/label_job.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/label_job.cpp.o.d"
  "/work/main/src/app/jobs/page_deflater.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/page_deflater.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/page_deflater.cpp.o.d"
  "/work/main/src/app/jobs/pdf_filter.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/pdf_filter.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/pdf_filter.cpp.o.d"
  "/work/main/src/app/jobs/raster_driver.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/raster_driver.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/raster_driver.cpp.o.d"
  "/work/main/src/app/jobs/raster_padding.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/raster_padding.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/raster_padding.cpp.o.d"
  "/work/main/src/app/jobs/raster_spool.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/raster_spool.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/raster_spool.cpp.o.d"
  "/work/main/src/app/jobs/raw_label_count.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/raw_label_count.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/raw_label_count.cpp.o.d"
  "/work/main/src/app/jobs/raw_language.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/raw_language.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/raw_language.cpp.o.d"
  "/work/main/src/app/jobs/raw_print.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/raw_print.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/raw_print.cpp.o.d"
  "/work/main/src/app/jobs/renderer_process.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/renderer_process.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/renderer_process.cpp.o.d"
  "/work/main/src/app/jobs/stop_signal.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/stop_signal.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/stop_signal.cpp.o.d"
  "/work/main/src/app/jobs/zpl_print.cpp" "src/app/CMakeFiles/quillon_app.dir/jobs/zpl_print.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/jobs/zpl_print.cpp.o.d"
  "/work/main/src/app/rawport/host_queries.cpp" "src/app/CMakeFiles/quillon_app.dir/rawport/host_queries.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/rawport/host_queries.cpp.o.d"
  "/work/main/src/app/rawport/raw_port_listener.cpp" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_port_listener.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_port_listener.cpp.o.d"
  "/work/main/src/app/rawport/raw_port_setting.cpp" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_port_setting.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_port_setting.cpp.o.d"
  "/work/main/src/app/rawport/raw_port_socket.cpp" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_port_socket.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_port_socket.cpp.o.d"
  "/work/main/src/app/rawport/raw_route.cpp" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_route.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/rawport/raw_route.cpp.o.d"
  "/work/main/src/app/server/access.cpp" "src/app/CMakeFiles/quillon_app.dir/server/access.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/access.cpp.o.d"
  "/work/main/src/app/server/app_state.cpp" "src/app/CMakeFiles/quillon_app.dir/server/app_state.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/app_state.cpp.o.d"
  "/work/main/src/app/server/app_system.cpp" "src/app/CMakeFiles/quillon_app.dir/server/app_system.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/app_system.cpp.o.d"
  "/work/main/src/app/server/crash_report.cpp" "src/app/CMakeFiles/quillon_app.dir/server/crash_report.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/crash_report.cpp.o.d"
  "/work/main/src/app/server/file_device.cpp" "src/app/CMakeFiles/quillon_app.dir/server/file_device.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/file_device.cpp.o.d"
  "/work/main/src/app/server/log_rotation.cpp" "src/app/CMakeFiles/quillon_app.dir/server/log_rotation.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/log_rotation.cpp.o.d"
  "/work/main/src/app/server/printer_delete.cpp" "src/app/CMakeFiles/quillon_app.dir/server/printer_delete.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/printer_delete.cpp.o.d"
  "/work/main/src/app/server/server_stop.cpp" "src/app/CMakeFiles/quillon_app.dir/server/server_stop.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/server_stop.cpp.o.d"
  "/work/main/src/app/server/service_paths.cpp" "src/app/CMakeFiles/quillon_app.dir/server/service_paths.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/service_paths.cpp.o.d"
  "/work/main/src/app/server/setting_check.cpp" "src/app/CMakeFiles/quillon_app.dir/server/setting_check.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/server/setting_check.cpp.o.d"
  "/work/main/src/app/status/printer_status.cpp" "src/app/CMakeFiles/quillon_app.dir/status/printer_status.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/status/printer_status.cpp.o.d"
  "/work/main/src/app/status/status_answer.cpp" "src/app/CMakeFiles/quillon_app.dir/status/status_answer.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/status/status_answer.cpp.o.d"
  "/work/main/src/app/status/status_cli.cpp" "src/app/CMakeFiles/quillon_app.dir/status/status_cli.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/status/status_cli.cpp.o.d"
  "/work/main/src/app/status/status_query.cpp" "src/app/CMakeFiles/quillon_app.dir/status/status_query.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/status/status_query.cpp.o.d"
  "/work/main/src/app/status/status_watch.cpp" "src/app/CMakeFiles/quillon_app.dir/status/status_watch.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/status/status_watch.cpp.o.d"
  "/work/main/src/app/status/status_web.cpp" "src/app/CMakeFiles/quillon_app.dir/status/status_web.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/status/status_web.cpp.o.d"
  "/work/main/src/app/web/add_printer_page.cpp" "src/app/CMakeFiles/quillon_app.dir/web/add_printer_page.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/web/add_printer_page.cpp.o.d"
  "/work/main/src/app/web/last_label.cpp" "src/app/CMakeFiles/quillon_app.dir/web/last_label.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/web/last_label.cpp.o.d"
  "/work/main/src/app/web/last_label_web.cpp" "src/app/CMakeFiles/quillon_app.dir/web/last_label_web.cpp.o" "gcc" "src/app/CMakeFiles/quillon_app.dir/web/last_label_web.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/b/src/CMakeFiles/quillon_zpl.dir/DependInfo.cmake"
  "/work/main/b/src/CMakeFiles/quillon_tspl.dir/DependInfo.cmake"
  "/work/main/b/src/label/CMakeFiles/quillon_label.dir/DependInfo.cmake"
  "/work/main/b/tools/preview/CMakeFiles/quillon_preview_reader.dir/DependInfo.cmake"
  "/work/main/b/src/CMakeFiles/quillon_common.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
