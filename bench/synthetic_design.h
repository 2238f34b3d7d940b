// A synthetic design for the benchmarks: blocks of 20 parts around a
// microcontroller (decoupling capacitors, I2C pull-ups, LED with series
// resistor, reset network, crystal, connector), with a regulator, fuse, TVS
// and bulk capacitor every tenth block, all on shared rails (+3V3, GND, +5V,
// VIN) whose pin counts grow with the design.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/models/circuit.h"

namespace ondrava::bench {

struct DesignMaker {
  SchematicData s;
  std::unordered_map<std::string, std::size_t> net_index;

  void part(const std::string& ref, const std::string& value, const std::string& lib,
            const std::vector<std::pair<std::string, std::string>>& pins) {
    Component c{.reference = ref, .value = value, .lib_id = lib, .footprint = "C_0402"};
    int n = 0;
    for (const auto& [net, pin_name] : pins) {
      const std::string number = std::to_string(++n);
      c.pins.push_back({.number = number, .name = pin_name});
      auto [it, fresh] = net_index.try_emplace(net, s.nets.size());
      if (fresh) s.nets.push_back({.name = net});
      s.nets[it->second].pins.emplace_back(ref, number);
    }
    s.components.push_back(std::move(c));
  }
};

inline SchematicData make_design(int components) {
  DesignMaker d;
  int r = 0, c = 0, u = 0, dd = 0, y = 0, j = 0, sw = 0, f = 0;
  auto R = [&] { return "R" + std::to_string(++r); };
  auto C = [&] { return "C" + std::to_string(++c); };
  for (int block = 0; static_cast<int>(d.s.components.size()) < components; ++block) {
    const std::string k = std::to_string(block);
    if (block % 10 == 0) {
      d.part("U" + std::to_string(++u), "AMS1117-3.3", "Regulator_Linear:AMS1117-3.3",
             {{"VIN", "VI"}, {"GND", "GND"}, {"+3V3", "VO"}});
      d.part(C(), "47uF", "Device:C", {{"+3V3", ""}, {"GND", ""}});
      d.part("F" + std::to_string(++f), "500mA", "Device:Polyfuse", {{"VIN_RAW", ""}, {"VIN", ""}});
      d.part("D" + std::to_string(++dd), "SMBJ5.0A", "Device:D_TVS", {{"VIN", ""}, {"GND", ""}});
    }
    d.part("U" + std::to_string(++u), "STM32F103C8", "MCU_ST_STM32F1:STM32F103C8Tx",
           {{"+3V3", "VDD"},
            {"GND", "VSS"},
            {"SDA" + k, "PB7"},
            {"SCL" + k, "PB6"},
            {"LED" + k, "PA5"},
            {"NRST" + k, "NRST"},
            {"OSC" + k, "PD0"},
            {"TX" + k, "PA9"},
            {"SPI_MOSI", "PA7"}});
    for (int i = 0; i < 4; ++i) d.part(C(), "100nF", "Device:C", {{"+3V3", ""}, {"GND", ""}});
    d.part(R(), "4k7", "Device:R", {{"+3V3", ""}, {"SDA" + k, ""}});
    d.part(R(), "4k7", "Device:R", {{"+3V3", ""}, {"SCL" + k, ""}});
    d.part(R(), "330", "Device:R", {{"LED" + k, ""}, {"LEDA" + k, ""}});
    d.part("D" + std::to_string(++dd), "green", "LED:LED", {{"LEDA" + k, "A"}, {"GND", "K"}});
    d.part(R(), "10k", "Device:R", {{"NRST" + k, ""}, {"+3V3", ""}});
    d.part(C(), "100nF", "Device:C", {{"NRST" + k, ""}, {"GND", ""}});
    d.part("SW" + std::to_string(++sw), "RESET", "Switch:SW_Push", {{"NRST" + k, ""}, {"GND", ""}});
    d.part("Y" + std::to_string(++y), "8MHz", "Device:Crystal",
           {{"OSC" + k, ""}, {"OSCO" + k, ""}});
    d.part(C(), "22pF", "Device:C", {{"OSC" + k, ""}, {"GND", ""}});
    d.part(C(), "22pF", "Device:C", {{"OSCO" + k, ""}, {"GND", ""}});
    d.part("J" + std::to_string(++j), "Conn", "Connector_Generic:Conn_01x03",
           {{"TX" + k, ""}, {"GND", ""}, {"+5V", ""}});
    d.part(R(), "1k", "Device:R", {{"TX" + k, ""}, {"SPI_MOSI", ""}});
    d.part(C(), "10uF", "Device:C", {{"+5V", ""}, {"GND", ""}});
  }
  d.s.components.resize(static_cast<std::size_t>(components));
  return std::move(d.s);
}

}  // namespace ondrava::bench
