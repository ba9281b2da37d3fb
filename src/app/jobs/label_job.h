// A job being printed as labels: its settings, its output and its page.
#pragma once

#include <pappl/pappl.h>

#include "app/jobs/device_sink.h"
#include "app/jobs/gray_page.h"
#include "app/drivers/job_settings.h"
#include "app/drivers/label_language.h"

namespace app {

// One job on its way to the printer. The raster callbacks and the PDF
// filter both feed pages through it.
struct LabelJob {
  LabelJob(const LabelLanguage& language, const print_doc& doc, pappl_device_t* device, int printerId)
      : language(language), doc(doc), sink(device, printerId) {}

  const LabelLanguage& language;
  print_doc doc;
  DeviceSink sink;
  GrayPage page;
  int labelsWritten = 0;  // label formats sent, each printed doc.copies times
};

// The IPP choices of a job on its printer (job attributes over printer defaults).
JobChoices job_choices(pappl_job_t* job, const pappl_pr_options_t& options);

// The job's label page to the nearest dot, a size within 0.5 mm of a label
// size taken as that label (CUPS sends the 4 x 6.5 in label as 102 x 165 mm).
// PAPPL 1.3.1's page header rounds down: a 60 x 40 mm label at 203 dpi
// (479.5 x 319.7 dots) is 479 x 319 there, one row short of the label the
// printer is told (^LL320), and a picture of the label's size is squeezed.
cups_page_header2_t label_page_header(const pappl_pr_options_t& options);

// Starts a page of width x length dots at the header's resolution; on a size
// the printer cannot take, marks the job (reason and message) and returns false.
bool start_label_page(pappl_job_t* job, LabelJob& labels, const cups_page_header2_t& header,
                      RowOrder order = RowOrder::kWhole);

// Writes the collected page as one label unless the job was canceled
// meanwhile (a label is sent whole or not at all). False when the label
// could not be made or sent; the job carries the reason then.
bool finish_label_page(pappl_job_t* job, LabelJob& labels);

}  // namespace app
