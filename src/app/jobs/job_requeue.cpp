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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

#include "app/drivers/label_language.h"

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

// The folder of kept jobs in the spool directory of the job's file.
std::string kept_folder_of(const std::string& jobFile) {
  const size_t slash = jobFile.rfind('/');
  return (slash == std::string::npos ? std::string(".") : jobFile.substr(0, slash)) + kKeptFolder;
}

// The job's options, one "name=value" per line.
std::string kept_options(pappl_job_t* job) {
  std::string lines;
  bool hasMedia = false;
  for (const char* name : kKeptAttributes) {
    if (ipp_attribute_t* attribute = papplJobGetAttribute(job, name)) {
      lines += std::string("option ") + name + "=" + value_text(attribute) + "\n";
      hasMedia = hasMedia || std::string(name) == "media";
    }
  }
  ipp_attribute_t* mediaCol = papplJobGetAttribute(job, "media-col");
  ipp_t* collection = mediaCol != nullptr ? ippGetCollection(mediaCol, 0) : nullptr;
  for (const auto& member : kKeptMediaMembers) {
    ipp_attribute_t* attribute = collection != nullptr ? ippFindAttribute(collection, member[0], IPP_TAG_ZERO) : nullptr;
    if (attribute == nullptr || (hasMedia && std::string(member[1]) == "media")) continue;
    lines += std::string("option ") + member[1] + "=" + value_text(attribute) + "\n";
  }
  return lines;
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
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& option : kept.options)
    count = cupsAddOption(option.first.c_str(), option.second.c_str(), count, &options);
  // PAPPL 1.3.1's papplJobCreateWithFile makes printer defaults of these
  // options and leaves them out of the job: the job prints with the
  // printer's defaults (copies 1 among them). Passed all the same, for a
  // PAPPL that keeps them.
  pappl_job_t* job = papplJobCreateWithFile(printer, kept.user.empty() ? "guest" : kept.user.c_str(),
                                            format, lasting_name(kept.name),
                                            count, options, document.c_str());
  cupsFreeOptions(count, options);
  if (job == nullptr) {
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

bool keep_job_for_restart(pappl_job_t* job) {
  const char* file = papplJobGetFilename(job);
  if (file == nullptr) return false;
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

void resubmit_kept_jobs(pappl_system_t* system, const std::string& spoolDirectory) {
  // (PAPPL 1.3.1 never frees a timer that ran once: add one only when needed.)
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir((spoolDirectory + kKeptFolder).c_str()), closedir);
  bool any = false;
  if (dir) entry_name(dir.get(), any);
  if (!any) return;
  papplSystemAddTimerCallback(system, 0, 0, resubmit_when_running, new std::string(spoolDirectory + kKeptFolder));
}

}  // namespace app
