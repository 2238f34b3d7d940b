// Outputs of a generation fetched back over HTTP by an opaque id.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/http_server.h"
#include "http_test_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::HttpAnswer;
using testing::RunningServer;
using testing::TempDir;

constexpr const char* kToken = "download-token-0123456789abcdef";
const std::string kBearer = std::string("Authorization: Bearer ") + kToken;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HttpDownload : public ::testing::Test {
 protected:
  HttpDownload() : dir_("download"), server_(options()) {}
  static HttpServerOptions options() {
    HttpServerOptions o;
    o.load_page = [] { return std::string("<html></html>"); };
    o.token = kToken;
    return o;
  }
  Json rpc(const std::string& method, const Json& params) const {
    const Json body{{"id", 1}, {"method", method}, {"params", params}};
    const HttpAnswer a = server_.post("/rpc", body.dump(), {kBearer});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json();
  }
  HttpAnswer fetch(const std::string& target, bool with_token = true) const {
    std::vector<std::string> headers;
    if (with_token) headers.push_back(kBearer);
    return server_.send(testing::request("GET", target, server_.port(), {}, headers));
  }
  Json generate() const {
    const fs::path demo =
        fs::path(ONDRAVA_SOURCE_DIR) / "examples" / "sensor-node" / "sensor-node.kicad_sch";
    return rpc("generate", {{"schematic_path", demo.string()},
                            {"output_path", (dir_.path() / "Prüfung.xlsx").string()},
                            {"report_path", (dir_.path() / "summary.md").string()},
                            {"max_failure_modes", 1}})["result"];
  }
  TempDir dir_;
  RunningServer server_;
};

TEST_F(HttpDownload, AGenerationsWorkbookAndReportAreServedByTheirIds) {
  const Json r = generate();
  ASSERT_TRUE(r.contains("excel_url")) << r.dump();
  const std::string excel = r["excel_url"];
  const std::string report = r["report_url"];
  EXPECT_TRUE(excel.starts_with("/files/")) << excel;
  EXPECT_EQ(excel.size(), std::string("/files/").size() + 32);
  EXPECT_NE(excel, report);
  EXPECT_EQ(excel.find("Pr"), std::string::npos) << "the id tells nothing of the path";

  const HttpAnswer workbook = fetch(excel);
  EXPECT_EQ(workbook.status, 200);
  EXPECT_EQ(workbook.body, read_bytes(dir_.path() / "Prüfung.xlsx"));
  EXPECT_EQ(workbook.header("content-type"),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(workbook.header("content-disposition"),
            "attachment; filename=\"Pr__fung.xlsx\"; filename*=UTF-8''Pr%C3%BCfung.xlsx");
  const HttpAnswer md = fetch(report);
  EXPECT_EQ(md.status, 200);
  EXPECT_EQ(md.body, read_bytes(dir_.path() / "summary.md"));
  EXPECT_EQ(md.header("content-type"), "text/markdown; charset=utf-8");

  // A second generation gets ids of its own; the first ones still work.
  const Json again = generate();
  EXPECT_NE(again["excel_url"], r["excel_url"]);
  EXPECT_EQ(fetch(excel).status, 200);
}

TEST_F(HttpDownload, OnlyPublishedFilesWithTheTokenAreServed) {
  const Json r = generate();
  const std::string excel = r["excel_url"];
  struct Case {
    std::string target;
    bool token;
    int status;
  };
  for (const Case& c :
       {Case{excel, false, 401}, Case{"/files/0123", true, 404}, Case{"/files/", true, 404},
        Case{"/files/../etc/passwd", true, 404}, Case{excel + "x", true, 404}}) {
    EXPECT_EQ(fetch(c.target, c.token).status, c.status) << c.target;
  }
  // A request that writes nothing gets no download.
  const Json config = rpc("config", {{"action", "get"}, {"key", "author_name"}});
  EXPECT_FALSE(config["result"].contains("excel_url")) << config.dump();
  // A file removed since is gone, said so.
  fs::remove(dir_.path() / "Prüfung.xlsx");
  EXPECT_EQ(fetch(excel).status, 410);
}

}  // namespace
}  // namespace ondrava
