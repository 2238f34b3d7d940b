/*
 * Drives the upload endpoint of a live HttpServer over loopback with hand-built
 * multipart/form-data bodies, and checks what lands on disk. Each HttpUpload test gets its own
 * TempDir and a RunningServer whose upload folder lies inside it, capped at 4096 bytes. The
 * fixture never creates that folder itself. Tests assert the JSON answer ("filename", "path" or
 * "error"), then the folder's contents, modes and surroundings, so a refused request must leave no
 * file behind. The last suites check the naming rules directly through upload_file_name,
 * upload_extension and is_stored_upload_name, and the corpus test replays real schematic files
 * when a corpus folder is configured.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "engine/http_server.h"
#include "engine/text.h"
#include "http_test_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::HttpAnswer;
using testing::RunningServer;
using testing::TempDir;

// Must not occur inside any part's content, or the server would see the part end early.
constexpr const char* kBoundary = "----ondravaTestBoundary7MA4YWxkTrZu0gW";

struct Part {
  std::string name;
  std::optional<std::string> filename;  // nullopt: a plain field
  std::string content;
};

// Each part opens with "--" plus the boundary and a Content-Disposition line with name and, for
// files, filename and an octet-stream Content-Type. A blank line, the content and CRLF follow, and
// "--boundary--" closes the body. Names go into quotes unescaped, so a name with a line break
// yields a broken part header, which RefusedNamesAndForms relies on.
std::string multipart(const std::vector<Part>& parts) {
  std::string body;
  for (const Part& p : parts) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + p.name +
            "\"";
    if (p.filename) body += "; filename=\"" + *p.filename + "\"";
    body += "\r\n";
    if (p.filename) body += "Content-Type: application/octet-stream\r\n";
    body += "\r\n" + p.content + "\r\n";
  }
  body += std::string("--") + kBoundary + "--\r\n";
  return body;
}

// No trailing CRLF, since request() appends one after each extra header.
std::string content_type() {
  return std::string("Content-Type: multipart/form-data; boundary=") + kBoundary;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Binary mode, so CR, LF, NUL and high bytes compare exactly with what was sent.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HttpUpload : public ::testing::Test {
 protected:
  // dir_ is declared before server_, so its path exists when options() runs. The server is also
  // destroyed, and so stopped, before the folder is removed.
  HttpUpload() : dir_("uploads"), server_(options(dir_.path() / "tremos_fmea_uploads")) {}
  static HttpServerOptions options(const fs::path& upload_dir) {
    HttpServerOptions o;
    o.load_page = [] { return std::string("<html></html>"); };
    o.upload_dir = upload_dir;
    // Small enough that the 413 case can announce 4097 bytes without sending a body.
    o.max_upload_bytes = 4096;
    return o;
  }
  fs::path upload_dir() const { return dir_.path() / "tremos_fmea_uploads"; }
  HttpAnswer upload(const std::vector<Part>& parts,
                    std::vector<std::string> headers = {content_type()}) {
    return server_.post("/upload", multipart(parts), headers);
  }
  TempDir dir_;
  RunningServer server_;
};

TEST_F(HttpUpload, StoresTheBytesUnderANameOfItsOwn) {
  // The explicit length keeps the embedded NUL byte, which the const char* constructor would stop
  // at.
  const std::string bytes("Ref,Value\r\nR1,10k\r\n\x00\xff binary tail", 32);
  struct Case {
    std::string client_name;
    std::string shown;      // answered as `filename`
    std::string extension;  // of the stored file
  };
  // Both slash kinds split path components and only the last one is answered back. A name with no
  // dot, only a leading dot, or a space after its last dot is stored without an extension.
  const Case cases[] = {
      {"bom.csv", "bom.csv", ".csv"},
      {"project/boards/main.kicad_sch", "main.kicad_sch", ".kicad_sch"},
      {"C:\\Users\\eng\\設計\\回路.kicad_sch", "回路.kicad_sch", ".kicad_sch"},
      {"/etc/passwd", "passwd", ""},
      {"a..b.csv", "a..b.csv", ".csv"},
      {".hidden", ".hidden", ""},
      {"odd.ext with space", "odd.ext with space", ""},
  };
  std::set<std::string> stored_paths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client_name);
    // A plain field comes first, so the server must pick the part named "file" rather than the
    // first part.
    HttpAnswer a = upload({{"note", std::nullopt, "ignored"}, {"file", c.client_name, bytes}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json()["filename"], c.shown);
    const fs::path stored = a.json()["path"].get<std::string>();
    EXPECT_EQ(stored.parent_path(), upload_dir());
    // The stored name is the server's id form, never the client's, and sits directly in the upload
    // folder, so "/etc/passwd" stays inside it.
    EXPECT_TRUE(is_stored_upload_name(stored.filename().string())) << stored;
    EXPECT_EQ(stored.extension().string(), c.extension);
    EXPECT_EQ(read_bytes(stored), bytes);
    stored_paths.insert(stored.string());
  }
  // Every upload got its own path although the content is identical each time.
  EXPECT_EQ(stored_paths.size(), std::size(cases));
  // Nothing else is left behind (no partial files), and nothing outside.
  std::size_t count = 0;
  // Counts every entry, so a temporary or partial file left beside the stored ones would raise the
  // count.
  for (const auto& e : fs::directory_iterator(upload_dir())) {
    (void)e;
    ++count;
  }
  EXPECT_EQ(count, std::size(cases));
  EXPECT_FALSE(fs::exists(dir_.path() / "passwd"));
  // The folder is private to the user.
  struct stat st {};
  ASSERT_EQ(::stat(upload_dir().c_str(), &st), 0);
  // Masks the group and other permission bits; zero means only the owner has any access.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(HttpUpload, UploadsOfTheSameNameAreKeptApart) {
  // The first content is longer and the second upload has the same last component, so writing both
  // into one file would show up as a changed first file or equal paths.
  HttpAnswer first = upload({{"file", "x.csv", "first version, longer"}});
  HttpAnswer second = upload({{"file", "dir/x.csv", "second"}});
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(first.json()["filename"], "x.csv");
  EXPECT_EQ(second.json()["filename"], "x.csv");
  ASSERT_NE(first.json()["path"], second.json()["path"]);
  EXPECT_EQ(read_bytes(first.json()["path"].get<std::string>()), "first version, longer");
  EXPECT_EQ(read_bytes(second.json()["path"].get<std::string>()), "second");
}

TEST_F(HttpUpload, OldUploadsAreSweptAndNothingElse) {
  // Made private beforehand, because the server refuses an existing folder others can enter.
  fs::create_directories(upload_dir());
  ::chmod(upload_dir().c_str(), 0700);
  const auto now = fs::file_time_type::clock::now();
  // Writes one byte, then backdates the modification time that the sweep judges age by.
  auto plant = [&](const std::string& name, fs::file_time_type when) {
    const fs::path p = upload_dir() / name;
    std::ofstream(p) << "x";
    fs::last_write_time(p, when);
    return p;
  };
  // A name of kUploadIdChars lower-case letters passes is_stored_upload_name, so these files look
  // like the server's own uploads.
  const std::string id(kUploadIdChars, 'a');
  // One hour past kUploadLifetime must be swept. The one-hour-old id file stays, and the foreign
  // name stays even at twice the lifetime, because it is not an id name.
  const fs::path stale = plant(id + ".csv", now - kUploadLifetime - std::chrono::hours(1));
  const fs::path fresh =
      plant(std::string(kUploadIdChars, 'b') + ".csv", now - std::chrono::hours(1));
  const fs::path foreign = plant("kept-by-someone.csv", now - kUploadLifetime * 2);
  // The sweep happens as part of handling this upload.
  ASSERT_EQ(upload({{"file", "x.csv", "data"}}).status, 200);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(HttpUpload, RefusedNamesAndForms) {
  struct Case {
    std::string name;
    std::vector<Part> parts;
    int status;
    std::string error;
  };
  // Names bad after splitting give "Invalid file name". An empty filename or a field without one
  // counts as no file. A part whose header a CR or LF cuts short is dropped, so the form looks as
  // if it had no file field.
  const Case cases[] = {
      {"empty file name", {{"file", "", "data"}}, 400, "No file uploaded"},
      {"parent folder", {{"file", "../escape.csv", "data"}}, 400, "Invalid file name"},
      {"parent folder, backslash",
       {{"file", "..\\..\\escape.csv", "data"}},
       400,
       "Invalid file name"},
      {"dot dot", {{"file", "..", "data"}}, 400, "Invalid file name"},
      {"dot", {{"file", "sub/.", "data"}}, 400, "Invalid file name"},
      {"trailing slash", {{"file", "folder/", "data"}}, 400, "Invalid file name"},
      {"control character", {{"file", "a\x01z.csv", "data"}}, 400, "Invalid file name"},
      {"tab", {{"file", "a\tz.csv", "data"}}, 400, "Invalid file name"},
      {"not UTF-8", {{"file", "caf\xe9.csv", "data"}}, 400, "Invalid file name"},
      {"too long", {{"file", std::string(256, 'n'), "data"}}, 400, "Invalid file name"},
      {"field is not a file", {{"file", std::nullopt, "data"}}, 400, "No file uploaded"},
      // What the client got wrong is a client error, never a 500.
      {"no file field", {{"other", "x.csv", "data"}}, 400, "No 'file' field in the form"},
      // The form reader drops a part whose header a line break cuts short.
      {"line break in the name",
       {{"file", "a\r\nb.csv", "data"}},
       400,
       "No 'file' field in the form"},
      {"line feed in the name", {{"file", "a\nb.csv", "data"}}, 400, "No 'file' field in the form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpAnswer a = upload(c.parts);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.json()["error"], c.error);
  }
  // One level up from the upload folder, which is where "../escape.csv" would have landed.
  EXPECT_FALSE(fs::exists(dir_.path() / "escape.csv"));
  // Refused requests may come before the folder is made, so it is checked only if it exists.
  if (fs::exists(upload_dir())) {
    EXPECT_TRUE(fs::is_empty(upload_dir()));
  }
}

TEST_F(HttpUpload, RefusedRequests) {
  // Raw requests are written by hand because these cases need headers request() never produces, or
  // must omit Content-Length.
  const std::string p = std::to_string(server_.port());
  const std::string body = multipart({{"file", "x.csv", "data"}});
  const std::string head = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n";
  struct Case {
    std::string name;
    std::string raw;
    int status;
    std::string error;
  };
  // The size case sends only the head, so the 413 is decided from Content-Length alone. The
  // truncated case sends exactly 20 bytes, complete at the HTTP level but cutting the form before
  // its closing boundary.
  const Case cases[] = {
      {"JSON instead of a form",
       head + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 400,
       "Expected multipart/form-data"},
      {"no Content-Type", head + "Content-Length: 2\r\n\r\n{}", 400,
       "Expected multipart/form-data"},
      {"foreign origin",
       head + content_type() + "\r\nOrigin: http://evil.example\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body,
       403, "Origin not allowed: http://evil.example"},
      {"chunked", head + content_type() + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411,
       "Content-Length required"},
      {"over the size cap, body never sent",
       head + content_type() + "\r\nContent-Length: 4097\r\n\r\n", 413,
       "Upload too large (4097 bytes, limit 4096 bytes)"},
      {"no boundary",
       head + "Content-Type: multipart/form-data\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body,
       400, "Malformed multipart/form-data body"},
      {"truncated form",
       head + content_type() + "\r\nContent-Length: 20\r\n\r\n" + body.substr(0, 20), 400,
       "Malformed multipart/form-data body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpAnswer a = server_.send(c.raw);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.json()["error"], c.error);
  }
  if (fs::exists(upload_dir())) {
    EXPECT_TRUE(fs::is_empty(upload_dir()));
  }
}

TEST_F(HttpUpload, AFolderOwnedByTheLinkOfSomeoneElseIsRefused) {
  // The folder sits in the shared temporary folder under a known name; a link
  // planted there must not redirect uploads.
  fs::create_directories(dir_.path() / "elsewhere");
  // A directory link sits where the upload folder would be. The server must refuse it, not write
  // through it.
  fs::create_directory_symlink(dir_.path() / "elsewhere", upload_dir());
  HttpAnswer a = upload({{"file", "x.csv", "data"}});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.json()["error"], upload_dir().string() + " is not a folder");
  // Nothing reached the link's target.
  EXPECT_TRUE(fs::is_empty(dir_.path() / "elsewhere"));
}

TEST_F(HttpUpload, AFolderOthersMayEnterIsRefused) {
  // An existing folder under the well-known name that someone made open to
  // everybody is not private, whoever made it.
  for (mode_t mode : {0777, 0755, 0770}) {
    // Each mode grants group or other some access. The server answers 500 and writes nothing, and
    // 0700 on the same folder then succeeds, so the refusal depended only on the mode.
    SCOPED_TRACE(mode);
    fs::create_directories(upload_dir());
    ::chmod(upload_dir().c_str(), mode);
    HttpAnswer a = upload({{"file", "x.csv", "data"}});
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.json()["error"], upload_dir().string() + " is open to other users");
    EXPECT_TRUE(fs::is_empty(upload_dir()));
  }
  ::chmod(upload_dir().c_str(), 0700);
  EXPECT_EQ(upload({{"file", "x.csv", "data"}}).status, 200);
}

TEST(HttpUploadCorpus, RealSchematicsArriveByteForByte) {
  const char* corpus = std::getenv("ONDRAVA_CORPUS_DIR");
  // Runs only when ONDRAVA_CORPUS_DIR names a folder holding the expected corpus subfolder.
  if (!corpus || !fs::is_directory(fs::path(corpus) / "kicad")) GTEST_SKIP() << "no corpus";
  TempDir dir("uploads-corpus");
  HttpServerOptions o;
  o.load_page = [] { return std::string("<html></html>"); };
  o.upload_dir = dir.path() / "up";
  RunningServer server(std::move(o));
  int checked = 0;
  for (const auto& e :
       fs::recursive_directory_iterator(fs::canonical(fs::path(corpus) / "kicad"))) {
    // Only files with the schematic extension count, at most 12. `continue` rather than `break`
    // lets the walk finish without uploading more.
    if (e.path().extension() != ".kicad_sch" || checked >= 12) continue;
    const std::string bytes = read_bytes(e.path());
    // The full path is sent as the client name, and the answer must hold only its last component.
    HttpAnswer a =
        server.post("/upload", multipart({{"file", e.path().string(), bytes}}), {content_type()});
    ASSERT_EQ(a.status, 200) << e.path() << ": " << a.body;
    EXPECT_EQ(a.json()["filename"], e.path().filename().string());
    EXPECT_EQ(read_bytes(a.json()["path"].get<std::string>()), bytes) << e.path();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(HttpUploadRules, StoredNameIsACheckedLastComponent) {
  // Each pair is a client name and its expected stored name; nullopt means refused. An exact ".."
  // in any component refuses the name, while "..a" is just a name. The last component may be 255
  // bytes but not 256.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.csv", "a.csv"},
      {"x/y/z.net", "z.net"},
      {"x\\y\\z.net", "z.net"},
      {"mixed/sep\\name.csv", "name.csv"},
      {"with space.kicad_sch", "with space.kicad_sch"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"a/../b.csv", std::nullopt},
      {"a\\..\\b.csv", std::nullopt},
      {"..a/b.csv", "b.csv"},
      {"del\x7f", std::nullopt},
      {"line\nbreak", std::nullopt},
      {"\xc3\x28", std::nullopt},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'a'), std::nullopt},
  };
  for (const auto& [client, stored] : cases) {
    EXPECT_EQ(upload_file_name(client), stored) << client;
  }
  // The explicit length keeps the NUL inside the name.
  EXPECT_EQ(upload_file_name(std::string("nul\0byte", 8)), std::nullopt);

  // The extension runs from the last dot, keeps its case, and holds letters, digits or
  // underscores, at most 16 of them. A hyphen, a space, nothing after the dot, or a leading dot
  // alone gives "".
  const std::pair<std::string, std::string> extensions[] = {
      {"a.csv", ".csv"},
      {"main.kicad_sch", ".kicad_sch"},
      {"A.XLSX", ".XLSX"},
      {"noext", ""},
      {".hidden", ""},
      {"trailing.", ""},
      {"a.b c", ""},
      {"a.cs-v", ""},
      {"a." + std::string(16, 'x'), "." + std::string(16, 'x')},
      {"a." + std::string(17, 'x'), ""},
  };
  for (const auto& [name, ext] : extensions) EXPECT_EQ(upload_extension(name), ext) << name;
  // An id of lower-case letters passes, alone or with a valid extension. Upper case, an extra
  // character, or an extension upload_extension rejects all fail.
  const std::string id(kUploadIdChars, 'f');
  EXPECT_TRUE(is_stored_upload_name(id));
  EXPECT_TRUE(is_stored_upload_name(id + ".kicad_sch"));
  EXPECT_FALSE(is_stored_upload_name(id + ".a b"));
  EXPECT_FALSE(is_stored_upload_name(id + "x"));
  EXPECT_FALSE(is_stored_upload_name(std::string(kUploadIdChars, 'F') + ".csv"));
  EXPECT_FALSE(is_stored_upload_name("bom.csv"));
  EXPECT_EQ(default_upload_dir().filename(), "tremos_fmea_uploads");
}

}  // namespace
}  // namespace ondrava
