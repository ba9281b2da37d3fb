// Jobs the server's stop interrupted print once after the restart.
#include "app/jobs/job_requeue.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

#include "app/drivers/label_language.h"
#include "app/jobs/raster_spool.h"

namespace app {

namespace {

constexpr const char* kKeptFolder = "/quillon-kept-jobs";
// The job attributes a resubmitted job keeps (as PAPPL's command line options).
constexpr const char* kKeptAttributes[] = {
    "copies",           "media",         "media-source",       "media-type",       "media-tracking",
    "media-top-offset", "orientation-requested", "print-color-mode", "print-content-optimize",
    "print-darkness",   "print-quality", "print-scaling",      "print-speed",      "quillon-print-mode"};
// The members of media-col kept, when the job gave a media-col.
constexpr const char* kKeptMediaMembers[][2] = {{"media-size-name", "media"},
                                                 {"media-source", "media-source"},
                                                 {"media-type", "media-type"},
                                                 {"media-tracking", "media-tracking"},
                                                 {"media-top-offset", "media-top-offset"}};

// Text from a client, made safe for one line of the record.
std::string one_line(const char* text) {
  std::string line = text != nullptr ? text : "";
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return line;
}

// An attribute's value as PAPPL's command line writes it.
std::string value_text(ipp_attribute_t* attribute) {
  char text[1024];
  ippAttributeString(attribute, text, sizeof text);
  return one_line(text);
}


// The format as a string that lives as long as the server: PAPPL 1.3.1's
// papplJobCreateWithFile keeps the pointer it is given. Null when unknown.
const char* lasting_format(const std::string& format) {
  static const char* const kFormats[] = {"application/pdf",  "image/png",       "image/jpeg",
                                          "image/pwg-raster", "image/urf",       "application/octet-stream"};
  for (const char* known : kFormats)
    if (format == known) return known;
  for (const LabelLanguage& language : label_languages())
    if (format == language.rawFormat) return language.rawFormat;
  return nullptr;
}

// A job name that lives as long as the server, for the same reason.
const char* lasting_name(const std::string& name) {
  static std::mutex lock;
  static std::deque<std::string> names;  // (a deque never moves its strings)
  std::lock_guard<std::mutex> hold(lock);
  names.push_back(name.empty() ? "Untitled" : name);
  return names.back().c_str();
}

using KeptOptions = std::vector<std::pair<std::string, std::string>>;

// The settings of the jobs submitted again, by their document's path (the
// job's file, which PAPPL takes as it is given): registered before the job
// exists, since its thread may start at once. A few, once per start: kept
// for the server's life.
std::mutex g_keptLock;
std::map<std::string, KeptOptions> g_keptOptions;

// A copy of the kept settings of a job (empty for most jobs).
KeptOptions kept_options_of(pappl_job_t* job) {
  const char* file = papplJobGetFilename(job);
  if (file == nullptr) return {};
  std::lock_guard<std::mutex> hold(g_keptLock);
  const auto found = g_keptOptions.find(file);
  return found == g_keptOptions.end() ? KeptOptions{} : found->second;
}

// The folder of kept jobs in the spool directory of the job's file. A job
// submitted again has its document in that folder already: kept again, it
// stays there (where the next start looks), not in a folder inside it.
std::string kept_folder_of(const std::string& jobFile) {
  const size_t slash = jobFile.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : jobFile.substr(0, slash);
  const size_t length = std::char_traits<char>::length(kKeptFolder);
  if (folder.size() >= length && folder.compare(folder.size() - length, length, kKeptFolder) == 0) return folder;
  return folder + kKeptFolder;
}

// Whether options holds a setting called name.
bool has_option(const KeptOptions& options, const std::string& name) {
  for (const auto& option : options)
    if (option.first == name) return true;
  return false;
}

// The job's options, one "option name=value" line each: its attributes, and
// for a job submitted again the settings of its first submission (PAPPL
// 1.3.1 left them out of its attributes), so that a job kept any number of
// times keeps them all.
std::string kept_options(pappl_job_t* job) {
  KeptOptions options;
  for (const char* name : kKeptAttributes)
    if (ipp_attribute_t* attribute = papplJobGetAttribute(job, name)) options.emplace_back(name, value_text(attribute));
  ipp_attribute_t* mediaCol = papplJobGetAttribute(job, "media-col");
  ipp_t* collection = mediaCol != nullptr ? ippGetCollection(mediaCol, 0) : nullptr;
  for (const auto& member : kKeptMediaMembers) {
    ipp_attribute_t* attribute = collection != nullptr ? ippFindAttribute(collection, member[0], IPP_TAG_ZERO) : nullptr;
    if (attribute != nullptr && !has_option(options, member[1])) options.emplace_back(member[1], value_text(attribute));
  }
  for (const auto& kept : kept_options_of(job))
    if (!has_option(options, kept.first)) options.push_back(kept);
  std::string lines;
  for (const auto& option : options) lines += "option " + option.first + "=" + one_line(option.second.c_str()) + "\n";
  return lines;
}

// The bit of a keyword in a table of PAPPL's flags, or 0.
template <typename Flag, size_t N>
Flag flag_of(const std::string& value, const std::pair<const char*, Flag> (&table)[N]) {
  for (const auto& row : table)
    if (value == row.first) return row.second;
  return Flag(0);
}

constexpr std::pair<const char*, pappl_media_tracking_t> kTracking[] = {
    {"continuous", PAPPL_MEDIA_TRACKING_CONTINUOUS},
    {"gap", PAPPL_MEDIA_TRACKING_GAP},
    {"mark", PAPPL_MEDIA_TRACKING_MARK},
    {"web", PAPPL_MEDIA_TRACKING_WEB}};
constexpr std::pair<const char*, pappl_scaling_t> kScaling[] = {{"auto", PAPPL_SCALING_AUTO},
                                                                {"auto-fit", PAPPL_SCALING_AUTO_FIT},
                                                                {"fill", PAPPL_SCALING_FILL},
                                                                {"fit", PAPPL_SCALING_FIT},
                                                                {"none", PAPPL_SCALING_NONE}};
constexpr std::pair<const char*, pappl_content_t> kContent[] = {{"auto", PAPPL_CONTENT_AUTO},
                                                                {"graphic", PAPPL_CONTENT_GRAPHIC},
                                                                {"photo", PAPPL_CONTENT_PHOTO},
                                                                {"text", PAPPL_CONTENT_TEXT},
                                                                {"text-and-graphic", PAPPL_CONTENT_TEXT_AND_GRAPHIC}};

// A whole number in text, or fallback.
int number_or(const std::string& text, int fallback) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && value >= 0 && value <= 1000000 ? int(value) : fallback;
}

// Puts one kept setting into the print options.
void apply_option(const std::string& name, const std::string& value, pappl_pr_options_t& options) {
  if (name == "copies") {
    options.copies = std::max(1, std::min(number_or(value, options.copies), 9999));
  } else if (name == "media") {
    if (pwg_media_t* size = pwgMediaForPWG(value.c_str())) {
      options.media.size_width = size->width;
      options.media.size_length = size->length;
      std::snprintf(options.media.size_name, sizeof options.media.size_name, "%s", size->pwg);
      // The page PAPPL worked out from the default size, made the label's.
      cups_page_header2_t& header = options.header;
      header.cupsWidth = unsigned(int64_t(size->width) * options.printer_resolution[0] / 2540);
      header.cupsHeight = unsigned(int64_t(size->length) * options.printer_resolution[1] / 2540);
      header.cupsBytesPerLine = (header.cupsWidth * header.cupsBitsPerPixel + 7) / 8;
      header.PageSize[0] = unsigned(size->width * 72 / 2540);
      header.PageSize[1] = unsigned(size->length * 72 / 2540);
    }
  } else if (name == "media-source") {
    std::snprintf(options.media.source, sizeof options.media.source, "%s", value.c_str());
  } else if (name == "media-type") {
    std::snprintf(options.media.type, sizeof options.media.type, "%s", value.c_str());
  } else if (name == "media-tracking") {
    if (const pappl_media_tracking_t tracking = flag_of(value, kTracking)) options.media.tracking = tracking;
  } else if (name == "media-top-offset") {
    options.media.top_offset = number_or(value, options.media.top_offset);
  } else if (name == "orientation-requested") {
    const int orientation = ippEnumValue("orientation-requested", value.c_str());
    if (orientation >= IPP_ORIENT_PORTRAIT && orientation <= IPP_ORIENT_NONE)
      options.orientation_requested = ipp_orient_t(orientation);
  } else if (name == "print-content-optimize") {
    if (const pappl_content_t content = flag_of(value, kContent)) options.print_content_optimize = content;
  } else if (name == "print-darkness") {
    options.print_darkness = number_or(value, options.print_darkness);
  } else if (name == "print-quality") {
    const int quality = ippEnumValue("print-quality", value.c_str());
    if (quality >= IPP_QUALITY_DRAFT && quality <= IPP_QUALITY_HIGH) options.print_quality = ipp_quality_t(quality);
  } else if (name == "print-scaling") {
    if (const pappl_scaling_t scaling = flag_of(value, kScaling)) options.print_scaling = scaling;
  } else if (name == "print-speed") {
    options.print_speed = number_or(value, options.print_speed);
  }
}

// One kept job read back.
struct KeptJob {
  int printerId = 0;
  std::string user, format, name;
  std::vector<std::pair<std::string, std::string>> options;
};

// Reads a record; false when it is not one of ours.
bool read_record(const std::string& path, KeptJob& kept) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "printer-id") kept.printerId = std::atoi(value.c_str());
    else if (key == "user") kept.user = value;
    else if (key == "format") kept.format = value;
    else if (key == "name") kept.name = value;
    else if (key.rfind("option ", 0) == 0) kept.options.emplace_back(key.substr(7), value);
  }
  return kept.printerId > 0 && !kept.format.empty();
}

// Submits one kept job again; its files are given to PAPPL or removed.
void resubmit(pappl_system_t* system, const std::string& record, const std::string& document) {
  KeptJob kept;
  pappl_printer_t* printer = nullptr;
  const char* format = nullptr;
  if (read_record(record, kept) && (format = lasting_format(kept.format)) != nullptr)
    printer = papplSystemFindPrinter(system, nullptr, kept.printerId, nullptr);
  unlink(record.c_str());
  if (printer == nullptr) {
    unlink(document.c_str());  // the printer is gone (or the record is not ours)
    return;
  }
  // PAPPL 1.3.1's papplJobCreateWithFile reads options as printer defaults
  // (copies-default ...) and leaves them out of the job, so the job is made
  // without them and its settings are applied as it prints.
  if (!kept.options.empty()) {
    std::lock_guard<std::mutex> hold(g_keptLock);
    g_keptOptions[document] = kept.options;
  }
  pappl_job_t* job = papplJobCreateWithFile(printer, kept.user.empty() ? "guest" : kept.user.c_str(), format,
                                            lasting_name(kept.name), 0, nullptr, document.c_str());
  if (job == nullptr) {
    std::lock_guard<std::mutex> hold(g_keptLock);
    g_keptOptions.erase(document);
    unlink(document.c_str());
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Submitted again: the server stopped before it printed.");
}

// Every kept job of the folder, submitted again.
void resubmit_folder(pappl_system_t* system, const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  std::vector<std::string> records;
  while (dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) records.push_back(name);
  }
  std::sort(records.begin(), records.end());  // in the order they were kept
  for (const std::string& record : records) {
    const std::string base = folder + "/" + record.substr(0, record.size() - 4);
    resubmit(system, folder + "/" + record, base + ".doc");
  }
}

// Sets any when the next entry of dir is a kept job; false at the end.
void entry_name(DIR* dir, bool& any) {
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) {
      any = true;
      return;
    }
  }
}

// The timer PAPPL runs once its main loop runs: the work is done on a
// thread of its own, so that no lock of PAPPL's timer loop is held.
bool resubmit_when_running(pappl_system_t* system, void* data) {
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  std::thread([system, folder = *folder] { resubmit_folder(system, folder); }).detach();
  return false;  // once
}

}  // namespace

namespace {

// Keeps the job with the document in file (linked into the kept jobs' folder).
bool keep_job_document(pappl_job_t* job, const char* file) {
  const std::string folder = kept_folder_of(file);
  mkdir(folder.c_str(), 0700);
  char base[64];
  std::snprintf(base, sizeof base, "/%010ld-p%d-j%d", long(time(nullptr)),
                papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job));
  const std::string document = folder + base + ".doc", record = folder + base + ".job";
  if (link(file, document.c_str()) != 0) return false;
  std::ofstream out(record + ".new");
  out << "printer-id=" << papplPrinterGetID(papplJobGetPrinter(job)) << "\n"
      << "user=" << one_line(papplJobGetUsername(job)) << "\n"
      << "format=" << one_line(papplJobGetFormat(job)) << "\n"
      << "name=" << one_line(papplJobGetName(job)) << "\n"
      << kept_options(job);
  out.close();
  if (!out || rename((record + ".new").c_str(), record.c_str()) != 0) {
    unlink((record + ".new").c_str());
    unlink(document.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool keep_job_for_restart(pappl_job_t* job) {
  if (const char* file = papplJobGetFilename(job)) return keep_job_document(job, file);
  // A raster document streamed from its client: received into the spool first.
  const std::string streamed = spool_streamed_raster(job);
  if (streamed.empty()) return false;
  const bool kept = keep_job_document(job, streamed.c_str());
  unlink(streamed.c_str());  // (kept: the link remains)
  return kept;
}

void resubmit_kept_jobs(pappl_system_t* system, const std::string& spoolDirectory) {
  // (PAPPL 1.3.1 never frees a timer that ran once: add one only when needed.)
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir((spoolDirectory + kKeptFolder).c_str()), closedir);
  bool any = false;
  if (dir) entry_name(dir.get(), any);
  if (!any) return;
  papplSystemAddTimerCallback(system, 0, 0, resubmit_when_running, new std::string(spoolDirectory + kKeptFolder));
}

void apply_kept_options(pappl_job_t* job, pappl_pr_options_t& options) {
  for (const auto& option : kept_options_of(job)) apply_option(option.first, option.second, options);
}

std::string kept_job_option(pappl_job_t* job, const char* name) {
  for (const auto& option : kept_options_of(job))
    if (option.first == name) return option.second;
  return "";
}

}  // namespace app
