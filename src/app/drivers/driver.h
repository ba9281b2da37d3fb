// The printer drivers: what PAPPL needs to know of each.
#pragma once

#include <pappl/pappl.h>

namespace app {

// PAPPL's list of our drivers (name, description), for papplMainloop.
pappl_pr_driver_t* driver_list(int& count);

// Fills in the driver data and attributes of a printer of one of our drivers.
bool driver_callback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                     pappl_pr_driver_data_t* data, ipp_t** attrs, void* callbackData);

// Called by PAPPL for each printer it creates (added or loaded from state).
void printer_created(pappl_printer_t* printer, void* data);

// Printer status hook: PAPPL asks the driver to bring the printer's state
// up to date (when idle and between jobs).
bool printer_status_callback(pappl_printer_t* printer);

// Hook before a job sends anything to the printer: false ends the job.
bool wait_until_printer_ready(pappl_job_t* job, pappl_device_t* device);

}  // namespace app
