#include "engine/fmea/net_names.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/circuit/understanding.h"
#include "engine/fmea/knowledge.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"
#include "engine/i18n/terminology.h"
#include "engine/text.h"

namespace ondrava {

namespace {

constexpr std::size_t PARTS_NAMED = 3;

bool is_ic_reference(std::string_view reference) {
  const std::string prefix = graph_text::reference_prefix(reference);
  return prefix == "IC" || (!prefix.empty() && prefix.size() <= 2 && prefix.front() == 'U');
}

// A pin name a reader can find on the IC: not empty, not KiCad's "~", not a number.
bool is_named_pin(std::string_view pin) {
  if (pin.empty() || pin == "~") return false;
  return std::any_of(pin.begin(), pin.end(), [](char c) { return c < '0' || c > '9'; });
}

// The upper-cased prefixes of the folder's parts.json `generated_nets`.
std::vector<std::string> read_prefixes(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::ifstream in(folder / "circuit" / "parts.json");
  if (!in) return out;
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  const nlohmann::json generated = doc.value("generated_nets", nlohmann::json());
  if (!generated.is_object()) return out;
  const nlohmann::json prefixes = generated.value("prefix", nlohmann::json());
  if (!prefixes.is_array()) return out;
  for (const nlohmann::json& p : prefixes) {
    if (p.is_string() && !p.get<std::string>().empty())
      out.push_back(to_upper_ascii(p.get<std::string>()));
  }
  return out;
}

const std::vector<std::string>& prefixes_of(const std::filesystem::path& folder) {
  static std::mutex lock;
  static std::map<std::filesystem::path, std::unique_ptr<const std::vector<std::string>>> loaded;
  const std::scoped_lock guard(lock);
  auto& slot = loaded[folder];
  if (!slot) slot = std::make_unique<const std::vector<std::string>>(read_prefixes(folder));
  return *slot;
}

}  // namespace

bool is_generated_net(const Knowledge& knowledge, std::string_view net) {
  std::string_view name = net;
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (const std::string& prefix : prefixes_of(knowledge.folder())) {
    if (name.size() >= prefix.size() && to_upper_ascii(name.substr(0, prefix.size())) == prefix)
      return true;
  }
  return false;
}

std::string shown_net_name(const CircuitGraph& graph, const Knowledge& knowledge,
                           std::string_view net, std::string_view self, Locale locale) {
  if (!is_generated_net(knowledge, net)) return std::string(net);
  const std::optional<CircuitGraph::Index> node =
      graph.find_node(std::string(NET_PREFIX) + std::string(net));
  if (!node) return std::string(net);
  std::string ic, pin;
  std::vector<std::string> parts;
  for (const auto& a : graph.adjacent(*node)) {
    const std::string_view ref = graph.node_attr(a.node, CircuitGraph::REFERENCE);
    if (ref.empty() || ref == self) continue;
    const std::string_view pin_name = graph.edge_attr(a.edge, CircuitGraph::PIN_NAME);
    if (ic.empty() && is_ic_reference(ref) && is_named_pin(pin_name)) {
      ic = std::string(ref);
      pin = std::string(pin_name);
    }
    if (std::find(parts.begin(), parts.end(), ref) == parts.end()) parts.emplace_back(ref);
  }
  const BilingualTable& texts = knowledge.row_texts();
  if (!ic.empty()) {
    if (const std::string* text = texts.text("structure.net_at_pin", locale))
      return fill_placeholders(*text, {{"ref", ic}, {"pin", pin}});
  }
  if (parts.empty()) return std::string(net);
  std::sort(parts.begin(), parts.end());
  if (parts.size() > PARTS_NAMED) parts.resize(PARTS_NAMED);
  if (const std::string* text = texts.text("structure.net_with_parts", locale))
    return fill_placeholders(*text, {{"refs", join(parts, ", ")}});
  return std::string(net);
}

void show_generated_nets(circuit::FunctionRecord& record, const CircuitGraph& graph,
                         const Knowledge& knowledge, Locale locale) {
  for (std::string* net : {&record.rail, &record.output_rail}) {
    if (!net->empty()) *net = shown_net_name(graph, knowledge, *net, record.reference, locale);
  }
}

}  // namespace ondrava
