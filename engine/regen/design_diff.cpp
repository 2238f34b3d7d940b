#include "engine/regen/design_diff.h"

#include <algorithm>
#include <map>

#include "engine/text.h"

namespace ondrava::regen {

namespace {

bool same_identity(const PartIdentity& a, const PartIdentity& b) {
  return a.type == b.type && a.value == b.value && a.footprint == b.footprint &&
         a.connections == b.connections;
}

std::vector<std::string> minus(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace

std::string_view to_string(PartDiff::Kind kind) {
  switch (kind) {
    case PartDiff::Kind::ADDED:
      return "added";
    case PartDiff::Kind::REMOVED:
      return "removed";
    case PartDiff::Kind::CHANGED:
      return "changed";
  }
  return "changed";
}

std::vector<PartDiff> diff_designs(const std::vector<PartIdentity>& before,
                                   const std::vector<PartIdentity>& after) {
  std::map<std::string, const PartIdentity*> old_by_ref, new_by_ref;
  for (const PartIdentity& p : before) old_by_ref.emplace(p.reference, &p);
  for (const PartIdentity& p : after) new_by_ref.emplace(p.reference, &p);

  std::vector<PartDiff> out;
  for (const PartIdentity& now : after) {
    auto it = old_by_ref.find(now.reference);
    if (it == old_by_ref.end()) {
      PartDiff d{PartDiff::Kind::ADDED, now.reference, {}, now, {}, {}, {}, {}};
      for (const PartIdentity& old : before) {
        if (!new_by_ref.contains(old.reference) && same_identity(old, now)) {
          d.renumbered = old.reference;
          break;
        }
      }
      out.push_back(std::move(d));
      continue;
    }
    const PartIdentity& old = *it->second;
    PartDiff d{PartDiff::Kind::CHANGED, now.reference, old, now, {}, {}, {}, {}};
    if (old.type != now.type) d.changed.push_back("type");
    if (old.value != now.value) d.changed.push_back("value");
    if (old.footprint != now.footprint) d.changed.push_back("footprint");
    if (old.connections != now.connections) {
      d.changed.push_back("nets");
      d.nets_joined = minus(now.connections, old.connections);
      d.nets_left = minus(old.connections, now.connections);
    }
    if (!d.changed.empty()) out.push_back(std::move(d));
  }
  for (const PartIdentity& old : before) {
    if (new_by_ref.contains(old.reference)) continue;
    PartDiff d{PartDiff::Kind::REMOVED, old.reference, old, {}, {}, {}, {}, {}};
    for (const PartIdentity& now : after) {
      if (!old_by_ref.contains(now.reference) && same_identity(old, now)) {
        d.renumbered = now.reference;
        break;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

nlohmann::ordered_json diff_json(const std::vector<PartDiff>& diff) {
  auto part = [](const PartIdentity& p) {
    return nlohmann::ordered_json{
        {"type", p.type}, {"value", p.value}, {"footprint", p.footprint}, {"nets", p.connections}};
  };
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  int added = 0, removed = 0, changed = 0;
  for (const PartDiff& d : diff) {
    nlohmann::ordered_json j;
    j["change"] = std::string(to_string(d.kind));
    j["reference"] = d.reference;
    if (d.kind != PartDiff::Kind::ADDED) j["before"] = part(d.before);
    if (d.kind != PartDiff::Kind::REMOVED) j["after"] = part(d.after);
    if (d.kind == PartDiff::Kind::CHANGED) {
      j["changed"] = d.changed;
      j["nets_joined"] = d.nets_joined;
      j["nets_left"] = d.nets_left;
      ++changed;
    } else {
      (d.kind == PartDiff::Kind::ADDED ? added : removed) += 1;
      if (!d.renumbered.empty()) j["renumbered"] = d.renumbered;
    }
    changes.push_back(std::move(j));
  }
  return {{"added", added}, {"removed", removed}, {"changed", changed}, {"changes", changes}};
}

void write_diff_table(const std::vector<PartDiff>& diff, std::ostream& out) {
  if (diff.empty()) {
    out << "No changes that matter for the DFMEA.\n";
    return;
  }
  std::vector<std::array<std::string, 5>> lines;
  lines.push_back({"Change", "Reference", "What", "Old", "New"});
  auto describe = [](const PartIdentity& p) {
    std::string s = p.value;
    if (!p.type.empty()) s += (s.empty() ? "" : ", ") + p.type;
    if (!p.footprint.empty()) s += (s.empty() ? "" : ", ") + p.footprint;
    return s;
  };
  for (const PartDiff& d : diff) {
    const std::string kind(to_string(d.kind));
    if (d.kind == PartDiff::Kind::ADDED) {
      lines.push_back(
          {kind, d.reference,
           d.renumbered.empty() ? "part" : "part (renumbered from " + d.renumbered + "?)", "",
           describe(d.after)});
    } else if (d.kind == PartDiff::Kind::REMOVED) {
      lines.push_back({kind, d.reference,
                       d.renumbered.empty() ? "part" : "part (renumbered to " + d.renumbered + "?)",
                       describe(d.before), ""});
    } else {
      for (const std::string& what : d.changed) {
        if (what == "nets") {
          lines.push_back(
              {kind, d.reference, "nets", join(d.nets_left, ", "), join(d.nets_joined, ", ")});
        } else {
          const auto pick = [&](const PartIdentity& p) {
            return what == "type" ? p.type : what == "value" ? p.value : p.footprint;
          };
          lines.push_back({kind, d.reference, what, pick(d.before), pick(d.after)});
        }
      }
    }
  }
  std::array<std::size_t, 5> width{};
  for (const auto& l : lines) {
    for (std::size_t c = 0; c < 5; ++c) width[c] = std::max(width[c], utf8_char_count(l[c]));
  }
  for (const auto& l : lines) {
    std::string line;
    for (std::size_t c = 0; c < 5; ++c) {
      line += l[c];
      if (c + 1 < 5) line += std::string(width[c] - utf8_char_count(l[c]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

}  // namespace ondrava::regen
