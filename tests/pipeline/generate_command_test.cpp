// The command line's progress display and closing summary.
#include "engine/generate_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace ondrava {
namespace {

TEST(ProgressPrinter, PlainLinesWhenNotATerminal) {
  std::ostringstream out;
  ProgressPrinter printer(out, false);
  printer.update("Parsing schematic...", 10);
  printer.update("Generating summary report...", 92);
  printer.update("Done!", 100);
  printer.finish();
  EXPECT_EQ(out.str(),
            "[ 10%] Parsing schematic...\n"
            "[ 92%] Generating summary report...\n"
            "[100%] Done!\n");
}

TEST(ProgressPrinter, OneBarRedrawnInPlaceOnATerminal) {
  std::ostringstream out;
  ProgressPrinter printer(out, true);
  printer.update("Parsing schematic...", 10);
  printer.update("Done!", 100);
  printer.finish();
  EXPECT_EQ(out.str(),
            "\r[###...........................]  10% Parsing schematic...\x1b[K"
            "\r[##############################] 100% Done!\x1b[K\n");
}

TEST(ProgressPrinter, FinishingWithoutABarWritesNothing) {
  std::ostringstream out;
  ProgressPrinter printer(out, true);
  printer.finish();
  EXPECT_EQ(out.str(), "");
}

TEST(GenerateSummary, RowsApCountsAndFiles) {
  Json result;
  result["excel_path"] = "/work/out/dfmea.xlsx";
  result["report_path"] = "";
  result["input_type"] = "B";
  result["analysis_precision"] = "Standard";
  result["total_rows"] = 12;
  result["ap_high"] = 1;
  result["ap_medium"] = 4;
  result["ap_low"] = 7;
  std::ostringstream out;
  write_generate_summary(result, out);
  EXPECT_EQ(out.str(),
            "DFMEA generated: 12 rows (AP H 1, M 4, L 7), input type B (Standard)\n"
            "Workbook: /work/out/dfmea.xlsx\n");
  result["report_path"] = "/work/out/dfmea.md";
  out.str("");
  write_generate_summary(result, out);
  EXPECT_NE(out.str().find("\nReport:   /work/out/dfmea.md\n"), std::string::npos);
}

}  // namespace
}  // namespace ondrava
