#include "engine/parser/kicad_hierarchy.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "engine/parser/kicad_sch_parser.h"
#include "engine/text.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

// Deeper than any schematic nests; lists below it are skipped, not followed.
constexpr std::size_t kMaxDepth = 256;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Frame {
  std::string tag;
  std::string first;     // a sheet property's name
  std::string second;    // and its value
  bool file_id = false;  // a sheet property with (id 1): the file, whatever its name
  std::size_t index = 0;
  bool in_instances = false;
};

bool is_sheet_file_property(const Frame& f) {
  return f.first == "Sheetfile" || f.first == "Sheet file" || f.file_id;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  SheetFacts run() {
    while (pos_ < s_.size() && !done_) {
      const char c = s_[pos_];
      if (is_blank(c)) {
        ++pos_;
      } else if (c == ';') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '(') {
        ++pos_;
        open();
      } else if (c == ')') {
        ++pos_;
        close();
      } else if (c == '"') {
        atom(quoted());
      } else {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !is_blank(s_[pos_]) && s_[pos_] != '(' && s_[pos_] != ')') {
          ++pos_;
        }
        atom(std::string(s_.substr(start, pos_ - start)));
      }
    }
    for (const std::string& first : path_roots_) {
      if (!out_.uuid.empty() && first == out_.uuid) {
        out_.own_instance = true;
      } else {
        out_.foreign_instance = true;
      }
    }
    return std::move(out_);
  }

 private:
  // A quoted string with its escapes resolved; an unterminated one runs to
  // the end of the text.
  std::string quoted() {
    std::string v;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) {
        const char e = s_[pos_ + 1];
        v += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        pos_ += 2;
      } else {
        v += s_[pos_++];
      }
    }
    ++pos_;
    return v;
  }

  void open() {
    if (skipped_ > 0 || stack_.size() >= kMaxDepth) {
      ++skipped_;
      return;
    }
    Frame f;
    f.in_instances = !stack_.empty() && stack_.back().in_instances;
    stack_.push_back(std::move(f));
  }

  void close() {
    if (skipped_ > 0) {
      --skipped_;
      return;
    }
    if (stack_.empty()) return;
    // A sheet's property is judged once whole: a translated name is known
    // by its id, which follows the value.
    if (stack_.size() >= 2 && stack_.back().tag == "property" &&
        stack_[stack_.size() - 2].tag == "sheet" && stack_.back().index >= 3 &&
        is_sheet_file_property(stack_.back()) && out_.sheet_files.size() < kMaxSheetFacts) {
      out_.sheet_files.push_back(std::move(stack_.back().second));
    }
    stack_.pop_back();
    if (stack_.empty()) done_ = true;  // the file's one top-level list ended
  }

  void atom(std::string v) {
    if (skipped_ > 0) return;
    if (stack_.empty()) {
      done_ = true;  // text before the first list: no schematic
      return;
    }
    Frame& f = stack_.back();
    const std::size_t depth = stack_.size();
    const std::size_t index = f.index++;
    if (index == 0) {
      if (depth == 1) {
        out_.is_schematic = v == "kicad_sch";
        if (!out_.is_schematic) done_ = true;
      }
      if (depth == 2 && v == "sheet_instances") out_.has_sheet_instances = true;
      if (v == "instances") f.in_instances = true;
      f.tag = std::move(v);
      return;
    }
    static const std::string kNoParent;
    const std::string& parent = depth >= 2 ? stack_[depth - 2].tag : kNoParent;
    if (index == 1) {
      if (depth == 2 && f.tag == "uuid" && out_.uuid.empty()) out_.uuid = v;
      if (f.tag == "path" && f.in_instances && path_roots_.size() < kMaxSheetFacts) {
        // "/<root uuid>/<sheet uuid>…": the first component names the root.
        std::string_view p = v;
        if (!p.empty() && p.front() == '/') p.remove_prefix(1);
        path_roots_.insert(std::string(p.substr(0, p.find('/'))));
      }
      if (f.tag == "property" && parent == "sheet") f.first = std::move(v);
      if (f.tag == "id" && v == "1" && depth >= 3 && parent == "property" &&
          stack_[depth - 3].tag == "sheet") {
        stack_[depth - 2].file_id = true;
      }
      return;
    }
    if (index == 2 && f.tag == "property" && parent == "sheet") f.second = std::move(v);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool done_ = false;
  std::size_t skipped_ = 0;
  std::vector<Frame> stack_;
  std::set<std::string> path_roots_;
  SheetFacts out_;
};

fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  fs::path canonical = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : canonical;
}

std::optional<SheetFacts> facts_of(const fs::path& file) {
  try {
    return scan_sheet_facts(read_utf8_file(file, kMaxSchematicFileBytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The schematics of the folders a sheet's parents may sit in, read once.
class Neighbourhood {
 public:
  explicit Neighbourhood(const fs::path& self) {
    const fs::path folder = self.parent_path();
    add_folder(folder);
    if (folder.has_parent_path() && folder.parent_path() != folder) {
      add_folder(folder.parent_path());
    }
  }

  const SheetFacts* facts(const fs::path& file) const {
    auto it = sheets_.find(file);
    return it == sheets_.end() ? nullptr : &it->second;
  }

  // The sheets that name `target` as one of their sheet files, in path order.
  std::vector<fs::path> parents_of(const fs::path& target) const {
    std::vector<fs::path> out;
    for (const auto& [file, facts] : sheets_) {
      if (file == target) continue;
      for (const std::string& name : facts.sheet_files) {
        if (!name.empty() && resolved(file.parent_path() / name) == target) {
          out.push_back(file);
          break;
        }
      }
    }
    return out;
  }

 private:
  void add_folder(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->path().extension() == ".kicad_sch" && it->is_regular_file(type_ec)) {
        files.push_back(resolved(it->path()));
      }
    }
    std::sort(files.begin(), files.end());
    if (files.size() > kMaxSiblingSheets) files.resize(kMaxSiblingSheets);
    for (const fs::path& f : files) {
      if (sheets_.count(f)) continue;
      if (auto facts = facts_of(f); facts && facts->is_schematic) sheets_.emplace(f, *facts);
    }
  }

  std::map<fs::path, SheetFacts> sheets_;
};

// <project>.kicad_sch beside the folder's project file, when there is one.
fs::path project_root(const fs::path& self) {
  std::vector<fs::path> projects;
  std::error_code ec;
  for (fs::directory_iterator it(self.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".kicad_pro") projects.push_back(it->path());
  }
  std::sort(projects.begin(), projects.end());
  for (const fs::path& pro : projects) {
    fs::path sheet = resolved(fs::path(pro).replace_extension(".kicad_sch"));
    std::error_code exists_ec;
    if (sheet != self && fs::is_regular_file(sheet, exists_ec)) return sheet;
  }
  return {};
}

}  // namespace

SheetFacts scan_sheet_facts(std::string_view text) {
  return Scanner(text).run();
}

std::optional<SubSheetFinding> find_sub_sheet_root(const fs::path& schematic) {
  const fs::path self = resolved(schematic);
  const std::optional<SheetFacts> facts = facts_of(self);
  if (!facts || !facts->is_schematic || facts->has_sheet_instances) return std::nullopt;

  const Neighbourhood around(self);
  std::vector<fs::path> parents = around.parents_of(self);
  const bool placed_elsewhere = facts->foreign_instance && !facts->own_instance;
  if (parents.empty() && !placed_elsewhere) return std::nullopt;

  // Climb to the sheet that holds the sheet list; a loop of sheets naming
  // each other ends the climb.
  fs::path top = self;
  std::set<fs::path> seen{self};
  for (;;) {
    std::vector<fs::path> up = around.parents_of(top);
    up.erase(std::remove_if(up.begin(), up.end(), [&](const fs::path& p) { return seen.count(p); }),
             up.end());
    if (up.empty()) break;
    auto with_list = std::find_if(up.begin(), up.end(), [&](const fs::path& p) {
      const SheetFacts* f = around.facts(p);
      return f && f->has_sheet_instances;
    });
    top = with_list != up.end() ? *with_list : up.front();
    seen.insert(top);
    if (with_list != up.end()) break;
  }
  SubSheetFinding finding;
  finding.root = top != self ? top : project_root(self);
  return finding;
}

}  // namespace ondrava
