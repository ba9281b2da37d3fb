// The stream as a whole: which language, which label each problem is in.
#include "label_reader.h"

#include <algorithm>

#include "host_commands.h"
#include "reader_parts.h"

namespace preview {

namespace {

// First byte that is not a line break, a space or a host command, or size;
// language is that of the first host command passed, if any.
size_t first_content(const uint8_t* data, size_t size, const HostCommandRow*& first) {
  size_t at = 0;
  first = nullptr;
  while (at < size) {
    size_t length = 0;
    const HostCommandRow* host = host_command_at(data, size, at, length);
    if (host != nullptr && first == nullptr) first = host;
    if (host != nullptr && host->language == first->language) {
      at += length;
    } else if (data[at] == '\r' || data[at] == '\n' || data[at] == ' ') {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// Gives every problem without a label the label its offset falls in.
void number_problems(std::vector<Problem>& problems, const std::vector<Label>& labels) {
  for (Problem& problem : problems) {
    if (problem.label != 0) continue;
    auto after = std::upper_bound(labels.begin(), labels.end(), problem.offset,
                                  [](size_t offset, const Label& label) { return offset < label.offset; });
    problem.label = after == labels.begin() ? 1 : std::prev(after)->number;
  }
}

// Marks the labels that have problems.
void mark_labels(std::vector<Label>& labels, const std::vector<Problem>& problems) {
  for (const Problem& problem : problems)
    if (problem.label >= 1 && size_t(problem.label) <= labels.size()) labels[size_t(problem.label) - 1].wellFormed = false;
}

}  // namespace

// Reads, checks and decodes every label of a printer stream.
StreamReport read_label_stream(const uint8_t* data, size_t size, uint64_t maxGraphicBytes) {
  StreamReport report;
  ProblemList list;
  const HostCommandRow* firstHost = nullptr;
  const size_t start = first_content(data, size, firstHost);
  const uint8_t* content = data + start;
  const size_t left = size - start;
  const bool zpl = start == size ? firstHost != nullptr && firstHost->language == Language::Zpl
                                 : content[0] == '^' || content[0] == '~';
  const bool tspl = start == size ? firstHost != nullptr && firstHost->language == Language::Tspl
                                  : content[0] >= 'A' && content[0] <= 'Z';
  if (zpl || tspl) {
    report.labels = (zpl ? read_zpl : read_tspl)(data, size, list, report.hostCommands, maxGraphicBytes);
    if (report.labels.empty())
      list.add(size, firstHost != nullptr ? "no label in the stream, only host commands" : "no label in the stream", 1);
  } else if (start == size) {
    list.add(0, "no label in the stream", 1);
  } else {
    const std::string_view opening(reinterpret_cast<const char*>(content), std::min<size_t>(left, 12));
    list.add(start, "neither ZPL nor TSPL: the stream starts with " + quoted(opening), 1);
  }
  number_problems(list.items, report.labels);
  std::stable_sort(list.items.begin(), list.items.end(),
                   [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
  mark_labels(report.labels, list.items);
  report.problems = std::move(list.items);
  return report;
}

}  // namespace preview
