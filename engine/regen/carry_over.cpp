#include "engine/regen/carry_over.h"

#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "engine/excel/dfmea_sheet.h"
#include "engine/i18n/dictionary.h"
#include "engine/regen/mode_aliases.h"
#include "engine/regen/row_fields.h"
#include "engine/regen/row_key.h"
#include "engine/text.h"

namespace ondrava::regen {

namespace {

using ordered_json = nlohmann::ordered_json;

// The cells a person may own, and whether the generator leaves them to
// people (true) or fills them itself (false).
struct CarriedField {
  std::string_view field;
  bool people_column;
};

// clang-format off
constexpr CarriedField CARRIED[] = {
  {"failure_effect_local", false}, {"failure_effect_next_higher", false},
  {"failure_effect_end", false}, {"failure_cause", false},
  {"prevention_control", false}, {"detection_control", false},
  {"severity", false}, {"occurrence", false}, {"detection", false},
  {"action_priority", false}, {"recommended_action", false},
  {"responsible_person", true}, {"target_date", true}, {"status", true},
  {"action_taken", true}, {"revised_severity", true}, {"revised_occurrence", true},
  {"revised_detection", true}, {"revised_ap", true},
  {"special_characteristics", false}, {"review_status", true},
};
// clang-format on

bool is_rating(std::string_view field) {
  return field == "severity" || field == "occurrence" || field == "detection";
}

std::size_t column_index(std::string_view field) {
  return static_cast<std::size_t>(column_of_field(field) - 1);
}

std::string now_text() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &utc);
  return std::string(buffer, n);
}

class CarryOver {
 public:
  CarryOver(std::vector<DFMEARow>& rows, const std::vector<PartIdentity>& parts,
            const PreviousWorkbook& previous, const ApLookup& ap_of, const Dictionary& dictionary,
            const ModeAliases& renamed, std::string_view language)
      : rows_(rows),
        parts_(parts),
        previous_(previous),
        ap_of_(ap_of),
        dictionary_(dictionary),
        aliases_(renamed),
        locale_(language == "ja" ? Locale::JA : Locale::EN),
        timestamp_(now_text()) {}

  CarryOverReport run() {
    report_.previous_had_record = previous_.has_record;
    report_.previous_rows = static_cast<int>(previous_.rows.size());
    index_previous();
    compare_parts();
    std::vector<bool> used(previous_.rows.size(), false);
    for (DFMEARow& row : rows_) carry_row(row, used);
    list_new_parts();
    list_removed(used);
    if (!previous_.has_record) report_.notes.push_back(text("regen.note.no_record"));
    if (report_.matched_rows == 0 && !previous_.rows.empty() && !rows_.empty()) {
      report_.notes.push_back(text("regen.note.nothing_matched"));
    }
    return std::move(report_);
  }

 private:
  std::string text(std::string_view key, const NamedValues& values = {}) const {
    return te(dictionary_, key, locale_, values);
  }

  void log(const std::string& row_id, std::string_view field, const std::string& old_value,
           const std::string& new_value, const std::string& reason) {
    ordered_json e;
    e["row_id"] = row_id;
    e["field"] = std::string(field);
    e["old_value"] = old_value;
    e["new_value"] = new_value;
    e["timestamp"] = timestamp_;
    e["source"] = text("regen.source");
    e["reason"] = reason;
    report_.change_log.push_back(std::move(e));
  }

  // A previous row's keys, its mode under the name the catalogue uses now.
  std::vector<RowKey> previous_keys(const RowCells& cells) const {
    std::vector<RowKey> keys = row_keys(row_of_cells(cells));
    for (RowKey& key : keys) key.mode = aliases_.current(key.mode);
    return keys;
  }

  void index_previous() {
    for (std::size_t i = 0; i < previous_.rows.size(); ++i) {
      for (const RowKey& key : previous_keys(previous_.rows[i])) {
        if (!previous_index_.emplace(key, i).second) {
          report_.notes.push_back(text("regen.note.duplicate_row", {{"row", key_text(key)}}));
        }
        previous_refs_.insert(key.reference);
      }
    }
    for (std::size_t i = 0; i < previous_.generated_rows.size(); ++i) {
      for (const RowKey& key : previous_keys(previous_.generated_rows[i])) {
        generated_index_.emplace(key, i);
      }
    }
    if (previous_.has_record) {
      previous_refs_.clear();
      for (const PartIdentity& p : previous_.parts) {
        previous_parts_.emplace(p.reference, &p);
        previous_refs_.insert(p.reference);
      }
    }
  }

  void compare_parts() {
    for (const PartIdentity& part : parts_) {
      new_refs_.insert(part.reference);
      auto it = previous_parts_.find(part.reference);
      if (it == previous_parts_.end()) continue;
      const PartIdentity& old = *it->second;
      auto change = [&](std::string_view what, const std::string& a, const std::string& b) {
        if (a == b) return;
        report_.changed_parts.push_back({part.reference, std::string(what), a, b});
      };
      change("type", old.type, part.type);
      change("value", old.value, part.value);
      change("footprint", old.footprint, part.footprint);
      change("nets", join(old.connections, ", "), join(part.connections, ", "));
    }
    // Pointers into changed_parts are taken once it stops growing.
    for (const PartChange& c : report_.changed_parts) changed_[c.reference].push_back(&c);
    for (const PartChange& c : report_.changed_parts) {
      log(c.reference, text("regen.what." + c.what), c.old_value, c.new_value,
          text("regen.reason.part_changed", {{"what", text("regen.what." + c.what)}}));
    }
  }

  // The previous workbook's row and the generated one of the same key.
  void carry_row(DFMEARow& row, std::vector<bool>& used) {
    const std::vector<RowKey> keys = row_keys(row);
    std::optional<std::size_t> match;
    RowKey matched_key;
    for (const RowKey& key : keys) {
      auto it = previous_index_.find(key);
      if (it == previous_index_.end() || used[it->second]) continue;
      match = it->second;
      matched_key = key;
      break;
    }
    if (!match) {
      ++report_.new_rows;
      for (const RowKey& key : keys) ++new_rows_of_[key.reference];
      return;
    }
    used[*match] = true;
    ++report_.matched_rows;
    const RowCells& seen = previous_.rows[*match];
    const RowCells* generated = nullptr;
    if (auto g = generated_index_.find(matched_key); g != generated_index_.end()) {
      generated = &previous_.generated_rows[g->second];
    }
    const std::string row_id = key_text(matched_key);
    const DFMEARow as_generated = row;
    bool ratings_edited = false, ap_edited = false, flagged = false;

    for (const CarriedField& f : CARRIED) {
      const std::size_t c = column_index(f.field);
      if (!seen[c]) continue;  // the workbook lost the column
      const std::string now = normalized_cell(*seen[c]);
      const std::string new_generated = normalized_cell(cell_text(as_generated, f.field));
      bool edited = false;
      if (generated) {
        edited = now != normalized_cell(generated->at(c).value_or(""));
      } else if (f.people_column) {
        edited = now != new_generated;
      }
      if (!edited || now == new_generated) {
        if (edited && f.field == "action_priority") ap_edited = true;
        continue;
      }
      if (!set_field_text(row, f.field, *seen[c])) {
        log(row_id, f.field, new_generated, *seen[c], text("regen.reason.not_carried"));
        continue;
      }
      ++report_.kept_edits;
      if (is_rating(f.field)) ratings_edited = true;
      if (f.field == "action_priority") ap_edited = true;
      log(row_id, f.field, new_generated, *seen[c], text("regen.reason.edit_kept"));
      if (generated && is_rating(f.field)) {
        const std::string old_generated = normalized_cell(generated->at(c).value_or(""));
        if (old_generated != new_generated) {
          ++report_.flagged_overrides;
          flagged = true;
          log(row_id, f.field, old_generated, new_generated,
              text("regen.reason.override_changed", {{"field", std::string(f.field)}}));
        }
      }
    }
    if (ratings_edited && !ap_edited && ap_of_) {
      row.action_priority = ap_of_(row.severity, row.occurrence, row.detection);
    }
    const bool part_changed = changed_.contains(matched_key.reference);
    if ((flagged || part_changed) && row.review_status != REREVIEW_STATUS) {
      log(row_id, "review_status", row.review_status, std::string(REREVIEW_STATUS),
          text(part_changed ? "regen.reason.rereview_part" : "regen.reason.rereview_override"));
      row.review_status = std::string(REREVIEW_STATUS);
      ++report_.rereview_rows;
    }
  }

  void list_new_parts() {
    for (const PartIdentity& part : parts_) {
      if (previous_refs_.contains(part.reference)) continue;
      report_.new_parts.push_back(part.reference);
      log(part.reference, text("regen.what.part"), "", part.value,
          text("regen.reason.part_new", {{"rows", std::to_string(new_rows_of_[part.reference])}}));
    }
  }

  // A new part with the removed one's type, value, footprint and nets.
  std::string look_alike(const std::string& reference) const {
    auto it = previous_parts_.find(reference);
    if (it == previous_parts_.end()) return {};
    for (const PartIdentity& part : parts_) {
      if (previous_refs_.contains(part.reference)) continue;
      const PartIdentity& old = *it->second;
      if (part.type == old.type && part.value == old.value && part.footprint == old.footprint &&
          part.connections == old.connections) {
        return part.reference;
      }
    }
    return {};
  }

  void list_removed(const std::vector<bool>& used) {
    std::set<std::string> removed_parts;
    for (const std::string& ref : previous_refs_) {
      if (!new_refs_.contains(ref)) removed_parts.insert(ref);
    }
    for (std::size_t i = 0; i < previous_.rows.size(); ++i) {
      if (used[i]) continue;
      const DFMEARow old = row_of_cells(previous_.rows[i]);
      const std::vector<RowKey> keys = row_keys(old);
      if (keys.empty()) continue;
      RemovedRow removed;
      removed.reference = keys.front().reference;
      removed.mode = keys.front().mode;
      removed.review_status = old.review_status;
      removed.status = old.status;
      removed.part_removed = !new_refs_.contains(removed.reference);
      std::string reason =
          text(removed.part_removed ? "regen.reason.part_removed" : "regen.reason.mode_removed");
      if (removed.part_removed) {
        if (std::string like = look_alike(removed.reference); !like.empty()) {
          reason += " " + text("regen.reason.renumbered", {{"reference", like}});
        }
      }
      const std::string state =
          text("regen.removed_state", {{"review", old.review_status},
                                       {"status", old.status},
                                       {"action", old.recommended_action},
                                       {"responsible", old.responsible_person}});
      log(key_text(keys.front()), text("regen.what.row"), state, text("regen.removed"), reason);
      report_.removed_rows.push_back(std::move(removed));
    }
    for (const std::string& ref : removed_parts) report_.removed_parts.push_back(ref);
  }

  std::vector<DFMEARow>& rows_;
  const std::vector<PartIdentity>& parts_;
  const PreviousWorkbook& previous_;
  const ApLookup& ap_of_;
  const Dictionary& dictionary_;
  const ModeAliases& aliases_;  // renamed failure modes
  Locale locale_;
  std::string timestamp_;
  CarryOverReport report_;
  std::map<RowKey, std::size_t> previous_index_;
  std::map<RowKey, std::size_t> generated_index_;
  std::map<std::string, const PartIdentity*> previous_parts_;
  std::set<std::string> previous_refs_;
  std::set<std::string> new_refs_;
  std::map<std::string, std::vector<const PartChange*>> changed_;
  std::map<std::string, int> new_rows_of_;
};

}  // namespace

nlohmann::ordered_json CarryOverReport::to_json() const {
  ordered_json j;
  j["previous_had_record"] = previous_had_record;
  j["previous_rows"] = previous_rows;
  j["matched_rows"] = matched_rows;
  j["kept_edits"] = kept_edits;
  j["new_rows"] = new_rows;
  j["rereview_rows"] = rereview_rows;
  j["flagged_overrides"] = flagged_overrides;
  j["new_parts"] = new_parts;
  j["removed_parts"] = removed_parts;
  j["changed_parts"] = ordered_json::array();
  for (const PartChange& c : changed_parts) {
    j["changed_parts"].push_back(
        {{"reference", c.reference}, {"what", c.what}, {"old", c.old_value}, {"new", c.new_value}});
  }
  j["removed_rows"] = ordered_json::array();
  for (const RemovedRow& r : removed_rows) {
    j["removed_rows"].push_back({{"reference", r.reference},
                                 {"failure_mode", r.mode},
                                 {"review_status", r.review_status},
                                 {"status", r.status},
                                 {"part_removed", r.part_removed}});
  }
  j["notes"] = notes;
  return j;
}

std::string CarryOverReport::markdown(
    std::string_view language, const Dictionary& dictionary,
    const std::function<std::string(std::string_view)>& escape) const {
  const Locale locale = language == "ja" ? Locale::JA : Locale::EN;
  const auto n = [](auto v) { return std::to_string(v); };
  std::string md = "\n## " + t(dictionary, "regen.report.title", locale) + "\n\n";
  md += te(dictionary, "regen.report.counts", locale,
           {{"matched", n(matched_rows)},
            {"previous", n(previous_rows)},
            {"kept", n(kept_edits)},
            {"new", n(new_rows)},
            {"rereview", n(rereview_rows)},
            {"flagged", n(flagged_overrides)}}) +
        "\n";
  if (!new_parts.empty()) {
    md += "\n" + t(dictionary, "regen.report.new_parts", locale) + " " +
          escape(join(new_parts, ", ")) + "\n";
  }
  if (!changed_parts.empty()) {
    md += "\n" + t(dictionary, "regen.report.changed_parts", locale) + "\n\n";
    for (const PartChange& c : changed_parts) {
      md += "- " + escape(c.reference) + " " + t(dictionary, "regen.what." + c.what, locale) +
            ": " + escape(c.old_value) + " -> " + escape(c.new_value) + "\n";
    }
  }
  if (!removed_rows.empty()) {
    md += "\n" + t(dictionary, "regen.report.removed_rows", locale) + "\n\n";
    for (const RemovedRow& r : removed_rows) {
      md += "- " + escape(r.reference + " / " + r.mode) + " (" +
            escape(r.review_status + ", " + r.status) + ")\n";
    }
  }
  for (const std::string& note : notes) md += "\n" + escape(note) + "\n";
  return md;
}

CarryOverReport carry_over(std::vector<DFMEARow>& rows, const std::vector<PartIdentity>& parts,
                           const PreviousWorkbook& previous, const ApLookup& ap_of,
                           const Dictionary& dictionary, const ModeAliases& renamed,
                           std::string_view language) {
  return CarryOver(rows, parts, previous, ap_of, dictionary, renamed, language).run();
}

}  // namespace ondrava::regen
