// Circuit understanding: what every part of a design does, worked out from the
// pins it lands on, and which parts its failure really impairs.
//
// The stage sits between the circuit graph and the DFMEA generator. IC pins get
// a function class from their names (pin_function.h); every other part gets a
// function from what both of its terminals land on, across nets that are not
// ground and not a rail shared by many parts: the decoupling capacitor of an IC
// supply pin, the upper resistor of a regulator's feedback divider, the shunt
// read by a current-sense amplifier, the pull-up of a reset pin. Victims follow
// supply and signal flow through the served pins, never neighbours on ground.
// Parts that are not components (holes, logos, net ties, parts not on the
// board) and unfitted positions (DNP) are marked with the reason and get no rows.
//
// Plain records, built by one call and only read afterwards. The knowledge
// (word lists, pin patterns) comes in by const reference; nothing here reads
// the data folder or any process-wide state. Nothing throws except
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/circuit/knowledge.h"
#include "engine/circuit/pin_function.h"
#include "engine/circuit/ref_list.h"
#include "engine/graph/circuit_graph.h"

namespace ondrava::circuit {

// What a part does in this circuit. The key ("decoupling") names the effect
// templates of data/circuit/effects.json.
enum class FunctionKind : std::uint8_t {
  Unknown,
  // Integrated circuits.
  Controller,
  Regulator,
  InterfaceIc,
  Sensor,
  Memory,
  CurrentSenseAmp,
  Driver,
  BatteryCharger,
  BatteryProtection,
  PowerPathController,
  EsdArray,
  OtherIc,
  // Capacitors.
  Decoupling,
  InputCap,
  OutputCap,
  BulkCap,
  Bootstrap,
  SoftStartCap,
  CompensationCap,
  CrystalLoad,
  ResetCap,
  EnableDelayCap,
  FilterCap,
  CouplingCap,
  // Resistors.
  FeedbackUpper,
  FeedbackLower,
  CurrentShunt,
  PullUp,
  PullDown,
  SettingResistor,
  SeriesResistor,
  LedResistor,
  GateResistor,
  Termination,
  CcResistor,
  Link,
  SenseDivider,
  // Magnetics.
  ConverterInductor,
  SupplyFilter,
  SignalFilter,
  // Discretes.
  SupplyDiode,
  ClampDiode,
  Flyback,
  LineProtection,
  RailProtection,
  Fuse,
  Indicator,
  SmartLed,
  Crystal,
  LoadSwitch,
  // Electromechanical.
  PowerConnector,
  // A connector carrying a driver's or switch's output to an external load.
  OutputConnector,
  SignalConnector,
  DebugConnector,
  UserSwitch,
  ConfigJumper,
  Relay,
  Battery,
  TestPoint,
  Motor,
  Bleeder,
};

std::string_view to_key(FunctionKind kind);

struct FunctionRecord {
  std::string reference;
  FunctionKind kind = FunctionKind::Unknown;
  // The served pin's kind where it changes the effect ("reset", "enable", "boot", "i2c").
  std::string variant;
  // The IC (or part) the function serves, and its pins ("FB", "VDD, VDDA").
  std::string served;
  std::string served_value;
  std::string served_pins;
  // The rail or signal the part sits on ("+3V3", "USB_D+").
  std::string rail;
  // Where that rail comes from (a regulator or an input connector), if known.
  std::string rail_source;
  // What the block produces: the output rail of a regulator, the rail a fuse feeds.
  std::string output_rail;
  // "5 V buck converter U501"; empty when the part belongs to no block.
  std::string block;
  // References whose function the part's failure impairs, most direct first.
  RefList victims;
  // References fed by the rail the part sits on or produces (named in rail-level effects);
  // the parts on one rail share one list.
  RefList rail_loads;
  // A pull resistor whose line a switch or transistor also ties to the other level:
  // shorted, it lets that switch short the rail.
  bool switched = false;
  // A pull resistor that only sets the default of a line another IC drives (a port pin):
  // open, the line floats only while that driver is off; shorted, the driver fights the rail.
  bool driven = false;
  // The rail the part supplies has another source too (a backup regulator, an OR-ing
  // diode, a battery path): losing this one costs the redundancy, not the rail.
  bool redundant = false;
  double confidence = 0.5;
  std::string reason;
};

struct ExcludedPart {
  std::string reference;
  std::string value;
  std::string reason;  // "mounting hole", "not fitted (DNP)", …
};

struct Understanding {
  std::unordered_map<std::string, FunctionRecord> functions;  // by reference
  std::vector<ExcludedPart> excluded;                         // design order
  const FunctionRecord* find(std::string_view reference) const;
  bool is_excluded(std::string_view reference) const;
};

// `types` gives the catalogue type name of each reference ("Chip Resistor").
Understanding understand_circuit(const CircuitGraph& graph, const CircuitKnowledge& knowledge,
                                 const std::unordered_map<std::string, std::string>& types);

// The catalogue type a part family calls for where the library keywords give a
// neighbour's (an LED typed as a diode, a motor as an IC); nullopt otherwise.
// A solder-jumper footprint makes a plain jumper symbol a solder jumper.
std::optional<std::string> catalogue_type_for(const CircuitKnowledge& knowledge,
                                              std::string_view reference, std::string_view lib_id,
                                              std::string_view value,
                                              std::string_view footprint = {});

// "C2–C6, C9" style list of at most `limit` references, then ", …".
std::string list_references(const std::vector<std::string>& refs, std::size_t limit = 6);

}  // namespace ondrava::circuit
