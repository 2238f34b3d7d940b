// Time and memory to write the seven-sheet DFMEA workbook for a document of
// N rows (realistic texts of 20-80 characters in every column).
//
//   workbook_bench --rows N [--lang en|ja] [--out PATH]
//
// Prints one line: rows, write time, resident memory before and at peak,
// and the file size. Run one size per process: the peak is the process's.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/excel/excel_writer.h"
#include "engine/fmea/knowledge.h"
#include "engine/paths.h"

namespace fs = std::filesystem;

static long rss_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

ondrava::DFMEADocument make_document(int rows) {
  ondrava::DFMEADocument doc;
  doc.header.product_name = "Benchmark board";
  doc.header.fmea_id = "BENCH-1";
  doc.header.company_name = "Acme";
  const char* aps[] = {"H", "M", "L", "L"};
  const char* conf[] = {"H", "M", "M", "L"};
  for (int i = 0; i < rows; ++i) {
    ondrava::DFMEARow r;
    const std::string ref = "U" + std::to_string(i / 5 + 1);
    r.higher_level_element = "Power Supply / 3.3 V rail";
    r.focus_element = ref + " (TPS62130 buck converter)";
    r.lower_level_element = "Output stage and feedback divider";
    r.component_role = "Power";
    r.function_higher = "Supply 3.3 V within 3 % to the MCU and sensors";
    r.function_focus = "Convert 12 V to 3.3 V at up to 3 A";
    r.function_lower = "Hold the feedback voltage at 0.8 V";
    r.failure_effect_local = "Output voltage out of regulation";
    r.failure_effect_next_higher = "MCU brown-out reset, sensor readings invalid";
    r.failure_effect_end = "Device stops measuring; user sees no data";
    r.failure_mode = "Output short to ground (mode " + std::to_string(i % 5) + ")";
    r.failure_cause = "Thermal overstress of the output switch";
    r.prevention_control = "Derating to 80 % of rated current per design guideline";
    r.detection_control = "Power-on self test of the rail voltage";
    r.severity = 1 + i % 10;
    r.severity_why = "Loss of the primary function of the device without safety impact.";
    r.occurrence = 1 + (i / 10) % 10;
    r.occurrence_why = "Mature part family with field history in a cabin environment.";
    r.detection = 1 + (i / 100) % 10;
    r.detection_why = "Detected by end-of-line functional test with rail monitoring.";
    r.action_priority = aps[i % 4];
    if (r.action_priority != "L") r.recommended_action = "Add thermal derating verification test";
    r.confidence = conf[i % 4];
    doc.rows.push_back(std::move(r));
  }
  doc.statistics.total_rows = rows;
  return doc;
}

// CPU time (user + system) of the process: on a shared machine the wall time
// measures the neighbours as much as the writer.
static double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

int main(int argc, char** argv) {
  int rows = 1000;
  std::string lang = "en";
  fs::path out = fs::temp_directory_path() / "ondrava_workbook_bench.xlsx";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rows") rows = std::stoi(argv[i + 1]);
    if (a == "--lang") lang = argv[i + 1];
    if (a == "--out") out = argv[i + 1];
  }
  const ondrava::DFMEADocument doc = make_document(rows);
  const long before = rss_kb("VmRSS:");
  ondrava::ExcelWriteOptions options;
  options.output_language = lang;
  const double cpu0 = process_cpu_ms();
  const auto t0 = std::chrono::steady_clock::now();
  ondrava::write_dfmea_excel(doc, out, ondrava::Knowledge::shared(ondrava::data_dir())->texts(),
                             options);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double cpu_ms = process_cpu_ms() - cpu0;
  std::printf(
      "rows %7d  write %9.1f ms  rss before %6.1f MB  peak %6.1f MB  file %6.1f MB  cpu %9.1f ms\n",
      rows, ms, before / 1024.0, rss_kb("VmHWM:") / 1024.0,
      static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0), cpu_ms);
  return 0;
}
