// Speed of the ZPL interpreter on the carrier labels: each label's stream
// drawn into its 1-bit bitmaps (4 x 8 in, as the labels' reference
// pictures) at 8, 12 and 24 dots/mm, one benchmark per label and
// resolution, then the median, fastest and slowest label per resolution.
//
// The labels are read where QUILLON_ZPL_LABELS_DIR (environment) points,
// else from the directory the build was configured with (beside the
// repository); they are never copied into the tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "label/interpreter.h"

#ifndef QUILLON_ZPL_LABELS_DIR
#define QUILLON_ZPL_LABELS_DIR ""
#endif

namespace {

// A resolution the labels are drawn at: its dots per mm and its name in
// the benchmark's name.
struct Resolution {
  double dots_per_mm;
  const char* name;
};
constexpr Resolution kResolutions[] = {{8, "8dpmm"}, {12, "12dpmm"}, {24, "24dpmm"}};

// The reference pictures' label size.
constexpr double kLabelWidthMm = 4 * 25.4, kLabelHeightMm = 8 * 25.4;

// One carrier label: its name (file name without .zpl) and its stream.
struct CarrierLabel {
  std::string name;
  std::vector<std::uint8_t> stream;
};

// The directory of carrier labels: the environment's, else the build's.
std::filesystem::path labels_directory() {
  const char* given = std::getenv("QUILLON_ZPL_LABELS_DIR");
  return given != nullptr && given[0] != '\0' ? given : QUILLON_ZPL_LABELS_DIR;
}

// Every NAME.zpl of the directory, in name order; empty when there is none.
std::vector<CarrierLabel> read_labels(const std::filesystem::path& directory) {
  std::vector<CarrierLabel> labels;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().extension() != ".zpl" || !entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    labels.push_back({entry.path().stem().string(),
                      std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {})});
  }
  std::sort(labels.begin(), labels.end(),
            [](const CarrierLabel& a, const CarrierLabel& b) { return a.name < b.name; });
  return labels;
}

// The interpreter's options for the reference size at a resolution.
label::RenderOptions options_at(double dots_per_mm) {
  label::RenderOptions options;
  options.dots_per_mm = dots_per_mm;
  options.width_dots = int(kLabelWidthMm * dots_per_mm + 0.5);   // as quillon-preview --size rounds
  options.height_dots = int(kLabelHeightMm * dots_per_mm + 0.5);
  return options;
}

// Draws the label's whole stream (every label in it) once per iteration.
void draw_label(benchmark::State& state, const CarrierLabel* carrier_label, double dots_per_mm) {
  const label::RenderOptions options = options_at(dots_per_mm);
  std::size_t pictures = 0, messages = 0;
  for (auto _ : state) {
    label::RenderResult result = label::render_zpl(carrier_label->stream.data(), carrier_label->stream.size(), options);
    pictures = result.pictures.size();
    messages = result.messages.size();
    benchmark::DoNotOptimize(result.pictures.data());
  }
  if (pictures == 0) state.SkipWithError("no picture drawn");
  state.counters["pictures"] = double(pictures);
  state.counters["messages"] = double(messages);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(carrier_label->stream.size()));
}

// What a label costs with nothing on it: a blank one, and a blank one
// turned as it leaves the printer (^POI), at a resolution.
void draw_blank_label(benchmark::State& state, const char* zpl, double dots_per_mm) {
  const std::string stream = zpl;
  const label::RenderOptions options = options_at(dots_per_mm);
  for (auto _ : state) {
    label::RenderResult result =
        label::render_zpl(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), options);
    benchmark::DoNotOptimize(result.pictures.data());
  }
}

// The console report, and at its end each resolution's median, fastest and
// slowest label (each label's time the median of its repetitions).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions shown as aggregates only, each label's median is all there is.
      const bool aggregate_median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type != Run::RT_Iteration && !aggregate_median) || run.error_occurred) continue;
      // Names are "zpl/RESOLUTION/LABEL" (and "/repeats:N" with repetitions).
      const std::string name = run.benchmark_name();
      const std::size_t first = name.find('/'), second = name.find('/', first + 1);
      if (name.compare(0, first, "zpl") != 0 || second == std::string::npos) continue;
      const std::string resolution = name.substr(first + 1, second - first - 1);
      const std::string label_name = name.substr(second + 1, name.find('/', second + 1) - second - 1);
      (aggregate_median ? medians_ms_ : times_ms_)[resolution][label_name].push_back(run.GetAdjustedRealTime() *
                                                                                     to_ms(run.time_unit));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Resolution& resolution : kResolutions) {
      const auto& times = medians_ms_.empty() ? times_ms_ : medians_ms_;
      const auto found = times.find(resolution.name);
      if (found == times.end()) continue;
      std::vector<std::pair<double, std::string>> per_label;
      for (auto& [label_name, runs] : found->second) per_label.emplace_back(median(runs), label_name);
      std::sort(per_label.begin(), per_label.end());
      std::vector<double> medians;
      for (const auto& entry : per_label) medians.push_back(entry.first);
      char line[512];
      std::snprintf(line, sizeof line, "%-7s %zu labels: median %.3f ms, fastest %.3f ms (%s), slowest %.3f ms (%s)\n",
                    resolution.name, per_label.size(), median(medians), per_label.front().first,
                    per_label.front().second.c_str(), per_label.back().first, per_label.back().second.c_str());
      GetOutputStream() << line;
    }
  }

 private:
  static double to_ms(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-6;
      case benchmark::kMicrosecond: return 1e-3;
      case benchmark::kMillisecond: return 1.0;
      default: return 1e3;
    }
  }
  // The middle value (the mean of the two middle ones for an even count).
  static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  // Resolution, label: the times of its runs, or the medians of its repetitions.
  std::map<std::string, std::map<std::string, std::vector<double>>> times_ms_, medians_ms_;
};

}  // namespace

// Registers one benchmark per label and resolution, then runs them.
int main(int argc, char** argv) {
  const std::filesystem::path directory = labels_directory();
  static const std::vector<CarrierLabel> labels = read_labels(directory);
  if (labels.empty()) {
    std::fprintf(stderr, "zpl_render_bench: no .zpl labels in \"%s\" (set QUILLON_ZPL_LABELS_DIR)\n",
                 directory.string().c_str());
    return 2;
  }
  for (const Resolution& resolution : kResolutions) {
    for (const CarrierLabel& carrier_label : labels) {
      const std::string name = std::string("zpl/") + resolution.name + "/" + carrier_label.name;
      benchmark::RegisterBenchmark(name.c_str(), draw_label, &carrier_label, resolution.dots_per_mm)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const Resolution& resolution : kResolutions) {
    for (const char* zpl : {"^XA^XZ", "^XA^POI^XZ"}) {
      const std::string name = std::string("blank/") + resolution.name + "/" + zpl;
      benchmark::RegisterBenchmark(name.c_str(), draw_blank_label, zpl, resolution.dots_per_mm)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter(isatty(STDOUT_FILENO) != 0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
