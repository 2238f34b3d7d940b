/*
 * Answers the `config` request: method_config picks a handler by name from a fixed table,
 * defaulting to "get" when `action` is absent or null, and each handler reads or writes the user
 * settings store and answers with the key and the value it saw or stored.
 */
#include "engine/config_method.h"

#include <string>

#include "engine/exceptions.h"
#include "engine/user_config.h"

namespace ondrava {
namespace {

constexpr const char* kDisclaimerKey = "disclaimer_accepted";

Json config_get(const Json& params) {
  const std::string key = param_text(params, "key", true);
  // Without a key the whole settings object is returned, not a key/value pair.
  if (key.empty()) return user_config::load_config();
  Json r;
  r["key"] = key;
  if (key == kDisclaimerKey) {
    // The stored flag alone is not enough: an acceptance of an older
    // major.minor version has to be given again.
    r["value"] = user_config::is_disclaimer_accepted();
  } else {
    // A key that was never set answers with a null value, not an error.
    r["value"] = user_config::get_config_value(key).value_or(nullptr);
  }
  return r;
}

Json config_set(const Json& params) {
  const std::string key = param_text(params, "key", true);
  if (key.empty()) {
    throw InputError("key is required for 'set' action", "", "Provide a configuration key");
  }
  // An absent `value` is stored as null.
  Json value = nullptr;
  if (auto it = params.find("value"); it != params.end()) value = *it;
  Json r;
  r["key"] = key;
  // Only a truthy value for the disclaimer key records an acceptance; a falsy one, such as false,
  // is stored as a plain value through set_config_value.
  if (key == kDisclaimerKey && user_config::json_truthy(value)) {
    user_config::accept_disclaimer();
    r["value"] = true;
  } else {
    user_config::set_config_value(key, value);
    r["value"] = std::move(value);
  }
  return r;
}

Json config_set_many(const Json& params) {
  Json values = Json::object();
  if (auto it = params.find("values"); it != params.end()) values = *it;
  if (!values.is_object()) {
    throw InputError("values must be a dictionary for 'set_many' action", "",
                     "Provide a dict of {key: value} pairs");
  }
  Json keys = Json::array();
  // All pairs are written inside one update_config call, so they land in one read-modify-write; an
  // empty object gives count 0.
  user_config::update_config([&](Json& settings) {
    for (const auto& [k, v] : values.items()) {
      settings[k] = v;
      keys.push_back(k);
    }
  });
  Json r;
  r["updated_keys"] = keys;
  r["count"] = keys.size();
  return r;
}

struct ConfigAction {
  std::string_view name;
  Json (*run)(const Json& params);
};

constexpr ConfigAction kConfigActions[] = {
    {"get", config_get},
    {"set", config_set},
    {"set_many", config_set_many},
};

}  // namespace

Json method_config(const Json& params) {
  std::string action = "get";
  // A null action is treated like an absent one.
  if (auto it = params.find("action"); it != params.end() && !it->is_null()) {
    action = param_text(params, "action");
  }
  // Linear scan over the three names; an unmatched action falls through to the InputError.
  for (const ConfigAction& a : kConfigActions) {
    if (a.name == action) return a.run(params);
  }
  throw InputError("Unknown config action: " + action, "",
                   "Use one of the actions get, set and set_many");
}

}  // namespace ondrava
