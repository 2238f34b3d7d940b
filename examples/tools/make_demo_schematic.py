#!/usr/bin/env python3
"""Writes the demo design: examples/sensor-node/sensor-node.kicad_sch, the
BOM KiCad would export beside it (sensor-node-bom.csv) and a per-pin netlist
(sensor-node-netlist.csv), which together are the same design as Type B input.

The design is a small 12 V sensor node: screw-terminal input with fuse,
reverse-polarity Schottky and TVS, a 3.3 V buck converter, an STM32F042
with an 8 MHz crystal, a TMP102 on I2C with pull-ups, a micro-USB port
behind a USBLC6 ESD array, an SWD header and two LEDs.

Every pin is wired with a short stub to a net label or power symbol, which is
how many real schematics are drawn and keeps the connectivity unambiguous.
UUIDs derive from names, so running this again gives the same file.

    /usr/bin/python3 examples/tools/make_demo_schematic.py
"""
import os
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sensor-node", "sensor-node.kicad_sch")
PROJECT = "sensor-node"
NS = uuid.UUID("6f1c3a52-9d0e-4b7a-8a43-2f5d8c1e7b90")
ROOT_UUID = str(uuid.uuid5(NS, "root"))


def uid(*parts):
    return str(uuid.uuid5(NS, "/".join(str(p) for p in parts)))


class Sym(str):
    """A bare S-expression token (written without quotes)."""


def q(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def fmt_num(v):
    if isinstance(v, float):
        s = f"{v:.4f}".rstrip("0").rstrip(".")
        return "0" if s == "-0" else s
    return str(v)


def render(node, depth=0):
    """KiCad-like layout: lists of atoms on one line, others broken over lines."""
    if isinstance(node, Sym):
        return str(node)
    if isinstance(node, str):
        return q(node)
    if isinstance(node, (int, float)):
        return fmt_num(node)
    head, rest = node[0], node[1:]
    lists = [r for r in rest if isinstance(r, list)]
    simple = not lists or (head in ("pts", "font", "size", "at") and all(
        not any(isinstance(x, list) for x in l) for l in lists))
    if simple:
        return "(" + " ".join([head] + [render(r) for r in rest]) + ")"
    tab = "\t" * (depth + 1)
    out = "(" + head
    for r in rest:
        # Atoms stay where they stand: after the head, or after the list before them.
        out += ("\n" + tab + render(r, depth + 1)) if isinstance(r, list) else " " + render(r)
    return out + "\n" + "\t" * depth + ")"


def effects(hide=False, justify=None):
    e = ["effects", ["font", ["size", 1.27, 1.27]]]
    if justify:
        e.append(["justify"] + [Sym(j) for j in justify.split()])
    if hide:
        e.append(["hide", Sym("yes")])
    return e


def prop(name, value, at=(0, 0, 0), hide=False, justify=None):
    return ["property", name, value, ["at", *at], effects(hide, justify)]


def stroke():
    return ["stroke", ["width", 0], ["type", Sym("default")]]


def fill(kind="none"):
    return ["fill", ["type", Sym(kind)]]


def rect(x1, y1, x2, y2, kind="background"):
    return ["rectangle", ["start", x1, y1], ["end", x2, y2], stroke(), fill(kind)]


def poly(*pts, kind="none"):
    return ["polyline", ["pts"] + [["xy", x, y] for x, y in pts], stroke(), fill(kind)]


# ---- library symbols -------------------------------------------------------
# A pin: (number, name, electrical type, x, y, angle, length, hidden).


class LibSymbol:
    def __init__(self, lib_id, ref_prefix, description, pins, graphics, keywords="",
                 power=False, hide_pin_names=False, hide_pin_numbers=False, footprint=""):
        self.lib_id = lib_id
        self.ref_prefix = ref_prefix
        self.description = description
        self.pins = pins
        self.graphics = graphics
        self.keywords = keywords
        self.power = power
        self.hide_pin_names = hide_pin_names
        self.hide_pin_numbers = hide_pin_numbers
        self.footprint = footprint

    def pin(self, number):
        for p in self.pins:
            if p[0] == number:
                return p
        raise KeyError(f"{self.lib_id} has no pin {number}")

    def sexp(self):
        short = self.lib_id.split(":", 1)[1]
        s = ["symbol", self.lib_id]
        if self.power:
            s.append(["power"])
        if self.hide_pin_numbers:
            s.append(["pin_numbers", Sym("hide")])
        names = ["pin_names", ["offset", 0 if self.power or self.hide_pin_names else 1.016]]
        if self.hide_pin_names:
            names.append(Sym("hide"))
        s.append(names)
        s += [["exclude_from_sim", Sym("no")], ["in_bom", Sym("no" if self.power else "yes")],
              ["on_board", Sym("no" if self.power else "yes")]]
        ref = "#PWR" if self.power else self.ref_prefix
        s.append(prop("Reference", ref, (0, -3.81 if self.power else 2.54, 0), hide=self.power))
        s.append(prop("Value", short, (0, 3.556 if self.power else -2.54, 0)))
        s.append(prop("Footprint", self.footprint, hide=True))
        s.append(prop("Datasheet", "~" if not self.power else "", hide=True))
        s.append(prop("Description", self.description, hide=True))
        if self.keywords:
            s.append(prop("ki_keywords", self.keywords, hide=True))
        s.append(["symbol", f"{short}_0_1"] + self.graphics)
        unit = ["symbol", f"{short}_1_1"]
        for number, name, etype, x, y, angle, length, hidden in self.pins:
            p = ["pin", Sym(etype), Sym("line"), ["at", x, y, angle], ["length", length]]
            if hidden:
                p.append(Sym("hide"))
            p.append(["name", name, effects()])
            p.append(["number", number, effects()])
            unit.append(p)
        s.append(unit)
        return s


def two_pin_vertical(lib_id, prefix, desc, graphics, length=1.27, keywords=""):
    return LibSymbol(lib_id, prefix, desc,
                     [("1", "~", "passive", 0, 3.81, 270, length, False),
                      ("2", "~", "passive", 0, -3.81, 90, length, False)],
                     graphics, keywords, hide_pin_names=True, hide_pin_numbers=True)


def diode(lib_id, desc, graphics, names=("K", "A"), etype="passive", keywords=""):
    return LibSymbol(lib_id, "D", desc,
                     [("1", names[0], etype, -3.81, 0, 0, 2.54, False),
                      ("2", names[1], etype, 3.81, 0, 180, 2.54, False)],
                     graphics, keywords, hide_pin_names=True, hide_pin_numbers=True)


def power_symbol(name, ground):
    if ground:
        graphics = [poly((0, 0), (0, -1.27), (1.27, -1.27), (0, -2.54), (-1.27, -1.27), (0, -1.27))]
        pin = ("1", name, "power_in", 0, 0, 270, 0, True)
        desc = f'Power symbol creates a global label with name "{name}" , ground'
    else:
        graphics = [poly((-0.762, 1.27), (0, 2.54)), poly((0, 0), (0, 2.54)),
                    poly((0, 2.54), (0.762, 1.27))]
        pin = ("1", name, "power_in", 0, 0, 90, 0, True)
        desc = f'Power symbol creates a global label with name "{name}"'
    return LibSymbol(f"power:{name}", "#PWR", desc, [pin], graphics, "global power",
                     power=True, hide_pin_names=True)


def ic(lib_id, desc, left, right, top, bottom, half_w, half_h, keywords="", prefix="U"):
    """Pins listed top to bottom (left/right) or left to right (top/bottom)."""
    pins = []
    for i, (num, name, et) in enumerate(left):
        pins.append((num, name, et, -(half_w + 2.54), half_h - 2.54 * (i + 1), 0, 2.54, False))
    for i, (num, name, et) in enumerate(right):
        pins.append((num, name, et, half_w + 2.54, half_h - 2.54 * (i + 1), 180, 2.54, False))
    for i, (num, name, et) in enumerate(top):
        x = -2.54 * (len(top) - 1) / 2 + 2.54 * i
        pins.append((num, name, et, round(x, 2), half_h + 2.54, 270, 2.54, False))
    for i, (num, name, et) in enumerate(bottom):
        x = -2.54 * (len(bottom) - 1) / 2 + 2.54 * i
        pins.append((num, name, et, round(x, 2), -(half_h + 2.54), 90, 2.54, False))
    return LibSymbol(lib_id, prefix, desc, pins, [rect(-half_w, half_h, half_w, -half_h)],
                     keywords)


RES = two_pin_vertical("Device:R", "R", "Resistor", [rect(-1.016, -2.54, 1.016, 2.54, "none")],
                       keywords="R res resistor")
CAP = two_pin_vertical(
    "Device:C", "C", "Unpolarized capacitor",
    [poly((-2.032, 0.762), (2.032, 0.762)), poly((-2.032, -0.762), (2.032, -0.762))],
    length=2.794, keywords="cap capacitor")
CAP_POL = two_pin_vertical(
    "Device:C_Polarized", "C", "Polarized capacitor",
    [rect(-2.286, 0.508, 2.286, 1.016, "none"), poly((-1.778, 2.286), (-0.762, 2.286)),
     poly((-1.27, 2.794), (-1.27, 1.778)), rect(2.286, -0.508, -2.286, -1.016, "outline")],
    length=2.794, keywords="cap capacitor")
IND = two_pin_vertical("Device:L", "L", "Inductor",
                       [["arc", ["start", 0, -2.54], ["mid", 0.6323, -1.905], ["end", 0, -1.27],
                         stroke(), fill()],
                        ["arc", ["start", 0, -1.27], ["mid", 0.6323, -0.635], ["end", 0, 0],
                         stroke(), fill()],
                        ["arc", ["start", 0, 0], ["mid", 0.6323, 0.635], ["end", 0, 1.27],
                         stroke(), fill()],
                        ["arc", ["start", 0, 1.27], ["mid", 0.6323, 1.905], ["end", 0, 2.54],
                         stroke(), fill()]],
                       keywords="inductor choke coil reactor magnetic")
FUSE = two_pin_vertical("Device:Fuse", "F", "Fuse",
                        [rect(-0.762, -2.032, 0.762, 2.032, "none"), poly((0, 2.032), (0, -2.032))],
                        keywords="fuse")
TRIANGLE = [poly((1.27, 1.27), (1.27, -1.27), (-1.27, 0), (1.27, 1.27))]
SCHOTTKY = diode("Device:D_Schottky", "Schottky diode",
                 TRIANGLE + [poly((-1.905, 0.635), (-1.905, 1.27), (-1.27, 1.27), (-1.27, -1.27),
                                  (-0.635, -1.27), (-0.635, -0.635))],
                 keywords="diode Schottky")
TVS = diode("Device:D_TVS", "Bidirectional transient-voltage-suppression diode",
            [poly((-2.54, -1.27), (0, 0), (-2.54, 1.27), (-2.54, -1.27)),
             poly((2.54, 1.27), (0, 0), (2.54, -1.27), (2.54, 1.27)),
             poly((0.508, 1.27), (0, 1.27), (0, -1.27), (-0.508, -1.27))],
            names=("A1", "A2"), keywords="diode TVS thyrector")
LED = diode("Device:LED", "Light emitting diode",
            TRIANGLE + [poly((-1.27, -1.27), (-1.27, 1.27))], keywords="LED diode")
CRYSTAL = LibSymbol("Device:Crystal", "Y", "Two pin crystal",
                    [("1", "1", "passive", -3.81, 0, 0, 1.27, False),
                     ("2", "2", "passive", 3.81, 0, 180, 1.27, False)],
                    [rect(-1.143, 2.54, 1.143, -2.54, "none"), poly((-2.54, -1.905), (-2.54, 1.905)),
                     poly((2.54, -1.905), (2.54, 1.905))],
                    "quartz ceramic resonator oscillator", hide_pin_names=True,
                    hide_pin_numbers=True)
TERMINAL = LibSymbol("Connector:Screw_Terminal_01x02", "J",
                     "Generic screw terminal, single row, 01x02",
                     [("1", "Pin_1", "passive", -5.08, 0, 0, 3.81, False),
                      ("2", "Pin_2", "passive", -5.08, -2.54, 0, 3.81, False)],
                     [rect(-1.27, 1.27, 1.27, -3.81, "background")], "screw terminal",
                     hide_pin_names=True)
HEADER5 = LibSymbol("Connector_Generic:Conn_01x05", "J",
                    "Generic connector, single row, 01x05",
                    [(str(i + 1), f"Pin_{i + 1}", "passive", -5.08, 5.08 - 2.54 * i, 0, 3.81, False)
                     for i in range(5)],
                    [rect(-1.27, 6.35, 1.27, -6.35, "background")], "connector",
                    hide_pin_names=True)
USB = LibSymbol("Connector:USB_B_Micro", "J", "USB Micro Type B connector",
                [("1", "VBUS", "power_out", 7.62, 5.08, 180, 2.54, False),
                 ("2", "D-", "bidirectional", 7.62, 0, 180, 2.54, False),
                 ("3", "D+", "bidirectional", 7.62, -2.54, 180, 2.54, False),
                 ("4", "ID", "passive", 7.62, -5.08, 180, 2.54, False),
                 ("5", "GND", "power_out", 0, -10.16, 90, 2.54, False),
                 ("6", "Shield", "passive", -2.54, -10.16, 90, 2.54, False)],
                [rect(-5.08, 7.62, 5.08, -7.62, "background")], "connector USB micro")
ESD = ic("Power_Protection:USBLC6-2SC6", "Very low capacitance ESD protection diode, 2 data-line",
         left=[("1", "I/O1", "passive"), ("3", "I/O2", "passive")],
         right=[("6", "I/O1", "passive"), ("4", "I/O2", "passive")],
         top=[("5", "VBUS", "passive")], bottom=[("2", "GND", "passive")],
         half_w=5.08, half_h=5.08, keywords="usb ethernet video")
BUCK = ic("Regulator_Switching:AP63203WU", "2A, 1.1MHz Buck DC/DC Converter, fixed 3.3V output",
          left=[("3", "VIN", "power_in"), ("2", "EN", "input")],
          right=[("6", "BST", "passive"), ("5", "SW", "power_out"), ("1", "FB", "input")],
          top=[], bottom=[("4", "GND", "power_in")], half_w=7.62, half_h=5.08,
          keywords="2A Buck DC/DC")
SENSOR = ic("Sensor_Temperature:TMP102xxDRL", "Low-Power Digital Temperature Sensor, I2C",
            left=[("6", "SDA", "bidirectional"), ("1", "SCL", "input"),
                  ("3", "ALERT", "open_collector")],
            right=[("4", "ADD0", "input")], top=[("5", "V+", "power_in")],
            bottom=[("2", "GND", "power_in")], half_w=7.62, half_h=7.62,
            keywords="digital temperature sensor i2c")
MCU_RIGHT = ([(str(n), f"PA{i}", "bidirectional") for i, n in zip(range(8), range(6, 14))] +
             [("14", "PB0", "bidirectional"), ("15", "PB1", "bidirectional")] +
             [(str(n), f"PA{i}", "bidirectional") for i, n in zip(range(8, 16), range(18, 26))] +
             [(str(n), f"PB{i}", "bidirectional") for i, n in zip(range(3, 8), range(26, 31))])
MCU = ic("MCU_ST_STM32F0:STM32F042K6Tx",
         "STMicroelectronics Arm Cortex-M0 MCU, 32KB flash, 6KB RAM, 48 MHz, 2.0-3.6V, 26 GPIO, "
         "LQFP32",
         left=[("4", "NRST", "input"), ("31", "BOOT0", "input"), ("2", "PF0", "bidirectional"),
               ("3", "PF1", "bidirectional")],
         right=MCU_RIGHT,
         top=[("1", "VDD", "power_in"), ("5", "VDDA", "power_in"), ("17", "VDDIO2", "power_in")],
         bottom=[("16", "VSS", "power_in"), ("32", "VSS", "passive")],
         half_w=12.7, half_h=30.48, keywords="Arm Cortex-M0 STM32F0 STM32F0x2")
PWR_12V = power_symbol("+12V", False)
PWR_3V3 = power_symbol("+3V3", False)
PWR_GND = power_symbol("GND", True)
POWER_NETS = {"+12V": PWR_12V, "+3V3": PWR_3V3, "GND": PWR_GND}

# ---- the design ------------------------------------------------------------
# (reference, symbol, value, footprint, (x, y) in mm, {pin number: net or None})
# None marks a pin deliberately left open (a no-connect flag).
NC = None
PARTS = [
    # Input: screw terminal, fuse, reverse-polarity Schottky, TVS, bulk capacitors.
    ("J1", TERMINAL, "12V IN", "TerminalBlock_Phoenix:TerminalBlock_Phoenix_MKDS-1,5-2_1x02_P5.00mm_Horizontal",
     (30.48, 50.8), {"1": "VIN", "2": "GND"}),
    ("F1", FUSE, "1A", "Fuse:Fuse_1206_3216Metric", (55.88, 50.8),
     {"1": "VIN", "2": "VIN_FUSED"}),
    ("D1", TVS, "SMAJ15CA", "Diode_SMD:D_SMA", (81.28, 50.8), {"1": "VIN_FUSED", "2": "GND"}),
    ("D2", SCHOTTKY, "SS34", "Diode_SMD:D_SMA", (106.68, 50.8), {"1": "+12V", "2": "VIN_FUSED"}),
    ("C1", CAP_POL, "47uF 25V", "Capacitor_SMD:CP_Elec_6.3x7.7", (132.08, 50.8),
     {"1": "+12V", "2": "GND"}),
    ("C2", CAP, "10uF 25V", "Capacitor_SMD:C_1206_3216Metric", (152.4, 50.8),
     {"1": "+12V", "2": "GND"}),
    # 3.3 V buck converter.
    ("R1", RES, "100k", "Resistor_SMD:R_0603_1608Metric", (30.48, 101.6),
     {"1": "+12V", "2": "BUCK_EN"}),
    ("U1", BUCK, "AP63203WU", "Package_TO_SOT_SMD:TSOT-23-6", (66.04, 101.6),
     {"3": "+12V", "2": "BUCK_EN", "6": "BUCK_BST", "5": "BUCK_SW", "1": "+3V3", "4": "GND"}),
    ("C3", CAP, "100nF", "Capacitor_SMD:C_0603_1608Metric", (101.6, 101.6),
     {"1": "BUCK_BST", "2": "BUCK_SW"}),
    ("L1", IND, "4.7uH", "Inductor_SMD:L_Bourns_SRN6045TA", (121.92, 101.6),
     {"1": "BUCK_SW", "2": "+3V3"}),
    ("C4", CAP, "22uF 10V", "Capacitor_SMD:C_0805_2012Metric", (142.24, 101.6),
     {"1": "+3V3", "2": "GND"}),
    ("C5", CAP, "22uF 10V", "Capacitor_SMD:C_0805_2012Metric", (157.48, 101.6),
     {"1": "+3V3", "2": "GND"}),
    # Microcontroller with its decoupling, reset, boot strap and crystal.
    ("U2", MCU, "STM32F042K6T6", "Package_QFP:LQFP-32_7x7mm_P0.8mm", (228.6, 127.0),
     {"1": "+3V3", "5": "+3V3", "17": "+3V3", "16": "GND", "32": "GND",
      "4": "NRST", "31": "BOOT0", "2": "OSC_IN", "3": "OSC_OUT",
      "6": "TEMP_ALERT", "7": NC, "8": NC, "9": NC, "10": NC, "11": "LED_STATUS", "12": NC,
      "13": NC, "14": NC, "15": NC, "18": NC, "19": "VBUS_SENSE", "20": NC, "21": "USB_DM",
      "22": "USB_DP", "23": "SWDIO", "24": "SWCLK", "25": NC, "26": NC, "27": NC, "28": NC,
      "29": "I2C_SCL", "30": "I2C_SDA"}),
    ("C6", CAP, "100nF", "Capacitor_SMD:C_0402_1005Metric", (180.34, 50.8),
     {"1": "+3V3", "2": "GND"}),
    ("C7", CAP, "100nF", "Capacitor_SMD:C_0402_1005Metric", (195.58, 50.8),
     {"1": "+3V3", "2": "GND"}),
    ("C8", CAP, "1uF", "Capacitor_SMD:C_0402_1005Metric", (210.82, 50.8),
     {"1": "+3V3", "2": "GND"}),
    ("C9", CAP, "4.7uF", "Capacitor_SMD:C_0603_1608Metric", (226.06, 50.8),
     {"1": "+3V3", "2": "GND"}),
    ("C10", CAP, "100nF", "Capacitor_SMD:C_0402_1005Metric", (180.34, 160.02),
     {"1": "NRST", "2": "GND"}),
    ("R2", RES, "10k", "Resistor_SMD:R_0402_1005Metric", (195.58, 160.02),
     {"1": "BOOT0", "2": "GND"}),
    ("Y1", CRYSTAL, "8MHz", "Crystal:Crystal_SMD_3225-4Pin_3.2x2.5mm", (167.64, 190.5),
     {"1": "OSC_IN", "2": "OSC_OUT"}),
    ("C11", CAP, "12pF", "Capacitor_SMD:C_0402_1005Metric", (187.96, 190.5),
     {"1": "OSC_IN", "2": "GND"}),
    ("C12", CAP, "12pF", "Capacitor_SMD:C_0402_1005Metric", (200.66, 190.5),
     {"1": "OSC_OUT", "2": "GND"}),
    # I2C temperature sensor with pull-ups.
    ("R3", RES, "4.7k", "Resistor_SMD:R_0402_1005Metric", (294.64, 50.8),
     {"1": "+3V3", "2": "I2C_SDA"}),
    ("R4", RES, "4.7k", "Resistor_SMD:R_0402_1005Metric", (309.88, 50.8),
     {"1": "+3V3", "2": "I2C_SCL"}),
    ("R5", RES, "10k", "Resistor_SMD:R_0402_1005Metric", (325.12, 50.8),
     {"1": "+3V3", "2": "TEMP_ALERT"}),
    ("U3", SENSOR, "TMP102", "Package_SON:Texas_DRL0006A", (309.88, 88.9),
     {"5": "+3V3", "2": "GND", "6": "I2C_SDA", "1": "I2C_SCL", "3": "TEMP_ALERT", "4": "GND"}),
    ("C13", CAP, "100nF", "Capacitor_SMD:C_0402_1005Metric", (345.44, 88.9),
     {"1": "+3V3", "2": "GND"}),
    # USB device port with ESD protection and VBUS sensing.
    ("J2", USB, "USB_B_Micro", "Connector_USB:USB_Micro-B_Molex-105017-0001", (289.56, 139.7),
     {"1": "VBUS", "2": "USB_DM", "3": "USB_DP", "4": NC, "5": "GND", "6": "GND"}),
    ("U4", ESD, "USBLC6-2SC6", "Package_TO_SOT_SMD:SOT-23-6", (330.2, 139.7),
     {"1": "USB_DP", "6": "USB_DP", "3": "USB_DM", "4": "USB_DM", "5": "VBUS", "2": "GND"}),
    ("R6", RES, "10k", "Resistor_SMD:R_0402_1005Metric", (294.64, 175.26),
     {"1": "VBUS", "2": "VBUS_SENSE"}),
    ("R7", RES, "20k", "Resistor_SMD:R_0402_1005Metric", (309.88, 175.26),
     {"1": "VBUS_SENSE", "2": "GND"}),
    # Debug header and indicator LEDs.
    ("J3", HEADER5, "SWD", "Connector_PinHeader_2.54mm:PinHeader_1x05_P2.54mm_Vertical",
     (358.14, 175.26), {"1": "+3V3", "2": "SWDIO", "3": "SWCLK", "4": "NRST", "5": "GND"}),
    ("R8", RES, "1k", "Resistor_SMD:R_0402_1005Metric", (40.64, 165.1),
     {"1": "+3V3", "2": "LED_PWR"}),
    ("D3", LED, "Green", "LED_SMD:LED_0603_1608Metric", (60.96, 165.1),
     {"2": "LED_PWR", "1": "GND"}),
    ("R9", RES, "330", "Resistor_SMD:R_0402_1005Metric", (96.52, 165.1),
     {"1": "LED_STATUS", "2": "LED_STATUS_R"}),
    ("D4", LED, "Red", "LED_SMD:LED_0603_1608Metric", (116.84, 165.1),
     {"2": "LED_STATUS_R", "1": "GND"}),
]

# Manufacturer and part number per value, for the BOM.
PART_NUMBERS = {
    "1A": ("Littelfuse", "0466001.NR"), "SMAJ15CA": ("Littelfuse", "SMAJ15CA"),
    "SS34": ("onsemi", "SS34"), "47uF 25V": ("Panasonic", "EEE-FK1E470P"),
    "10uF 25V": ("Murata", "GRM31CR61E106KA12L"), "AP63203WU": ("Diodes Inc", "AP63203WU-7"),
    "4.7uH": ("Bourns", "SRN6045TA-4R7M"), "22uF 10V": ("Murata", "GRM21BR61A226ME44L"),
    "STM32F042K6T6": ("STMicroelectronics", "STM32F042K6T6"),
    "100nF": ("Murata", "GRM155R71C104KA88D"), "1uF": ("Murata", "GRM155R61A105KE15D"),
    "4.7uF": ("Murata", "GRM188R61A475KE15D"), "8MHz": ("Abracon", "ABM8-8.000MHZ-B2-T"),
    "12pF": ("Murata", "GRM1555C1H120JA01D"), "TMP102": ("Texas Instruments", "TMP102AIDRLR"),
    "USB_B_Micro": ("Molex", "1050170001"), "USBLC6-2SC6": ("STMicroelectronics", "USBLC6-2SC6"),
    "Green": ("Kingbright", "APT1608SGC"), "Red": ("Kingbright", "APT1608EC"),
    "12V IN": ("Phoenix Contact", "1729128"), "SWD": ("Samtec", "TSW-105-07-G-S"),
}
RESISTOR_SERIES = ("Yageo", "RC0402FR-07{}L")

STUB = 5.08
DIRECTION = {0: (-1, 0), 180: (1, 0), 90: (0, 1), 270: (0, -1)}


def r2(v):
    return round(v, 2)


def schematic_text(parts, paper="A3"):
    """The schematic of the given parts, as KiCad writes it."""
    items = []
    pwr_count = 0
    used = []
    for ref, sym, value, footprint, (sx, sy), nets in parts:
        if sym not in used:
            used.append(sym)
        listed = {p[0] for p in sym.pins}
        if set(nets) != listed:
            raise SystemExit(f"{ref}: pins {sorted(listed - set(nets))} not assigned, "
                             f"{sorted(set(nets) - listed)} unknown")
        inst = ["symbol", ["lib_id", sym.lib_id], ["at", sx, sy, 0], ["unit", 1],
                ["exclude_from_sim", Sym("no")], ["in_bom", Sym("yes")], ["on_board", Sym("yes")],
                ["dnp", Sym("no")], ["fields_autoplaced", Sym("yes")], ["uuid", uid(ref)],
                prop("Reference", ref, (r2(sx + 2.54), r2(sy - 1.27), 0), justify="left"),
                prop("Value", value, (r2(sx + 2.54), r2(sy + 1.27), 0), justify="left"),
                prop("Footprint", footprint, (sx, sy, 0), hide=True),
                prop("Datasheet", "~", (sx, sy, 0), hide=True),
                prop("Description", sym.description, (sx, sy, 0), hide=True)]
        inst += [["pin", p[0], ["uuid", uid(ref, "pin", p[0])]] for p in sym.pins]
        inst.append(["instances", ["project", PROJECT,
                                   ["path", "/" + ROOT_UUID, ["reference", ref], ["unit", 1]]]])
        items.append(inst)
        for number, _name, _et, px, py, angle, _len, _hidden in sym.pins:
            x, y = r2(sx + px), r2(sy - py)
            net = nets[number]
            if net is None:
                items.append(["no_connect", ["at", x, y], ["uuid", uid(ref, "nc", number)]])
                continue
            dx, dy = DIRECTION[angle]
            ex, ey = r2(x + dx * STUB), r2(y + dy * STUB)
            items.append(["wire", ["pts", ["xy", x, y], ["xy", ex, ey]], stroke(),
                          ["uuid", uid(ref, "wire", number)]])
            if net in POWER_NETS:
                pwr_count += 1
                psym = POWER_NETS[net]
                ground = net == "GND"
                # Point the symbol away from the part it feeds.
                if dy != 0:
                    rot = 0 if (dy > 0) == ground else 180
                else:
                    rot = (90 if dx > 0 else 270) if ground else (270 if dx > 0 else 90)
                pref = f"#PWR{pwr_count:03d}"
                if psym not in used:
                    used.append(psym)
                items.append(
                    ["symbol", ["lib_id", psym.lib_id], ["at", ex, ey, rot], ["unit", 1],
                     ["exclude_from_sim", Sym("no")], ["in_bom", Sym("yes")],
                     ["on_board", Sym("yes")], ["dnp", Sym("no")],
                     ["fields_autoplaced", Sym("yes")], ["uuid", uid(pref)],
                     prop("Reference", pref, (ex, r2(ey + 6.35), 0), hide=True),
                     prop("Value", net, (ex, r2(ey + (3.81 if ground else -3.81)), 0)),
                     prop("Footprint", "", (ex, ey, 0), hide=True),
                     prop("Datasheet", "", (ex, ey, 0), hide=True),
                     prop("Description", psym.description, (ex, ey, 0), hide=True),
                     ["pin", "1", ["uuid", uid(pref, "pin")]],
                     ["instances", ["project", PROJECT, ["path", "/" + ROOT_UUID,
                                                         ["reference", pref], ["unit", 1]]]]])
            else:
                angle_label = {(1, 0): 0, (-1, 0): 180, (0, -1): 90, (0, 1): 270}[(dx, dy)]
                justify = "left bottom" if angle_label in (0, 90) else "right bottom"
                items.append(["label", net, ["at", ex, ey, angle_label],
                              ["fields_autoplaced", Sym("yes")], effects(justify=justify),
                              ["uuid", uid(ref, "label", number)]])

    sch = ["kicad_sch", ["version", 20231120], ["generator", "eeschema"],
           ["generator_version", "8.0"], ["uuid", ROOT_UUID], ["paper", paper],
           ["title_block", ["title", "Sensor node, 12 V input"], ["date", "2026-01-15"],
            ["rev", "A"], ["company", "Ondrava example"],
            ["comment", 1, "12 V in, 3.3 V buck, STM32F042, TMP102 on I2C, USB device"]],
           ["lib_symbols"] + [s.sexp() for s in used]]
    sch += items
    sch.append(["sheet_instances", ["path", "/", ["page", "1"]]])
    return render(sch) + "\n"


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(schematic_text(PARTS))
    write_bom(os.path.join(os.path.dirname(OUT), "sensor-node-bom.csv"))
    write_netlist(os.path.join(os.path.dirname(OUT), "sensor-node-netlist.csv"))
    print(os.path.relpath(OUT))


def csv_row(cells):
    return ",".join('"' + c.replace('"', '""') + '"' if ("," in c or '"' in c) else c
                    for c in cells) + "\n"


def write_bom(path):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(csv_row(["Reference", "Value", "Footprint", "Manufacturer", "MPN"]))
        for ref, sym, value, footprint, _at, _nets in PARTS:
            if sym is RES:
                code = value.upper()
                if "." in code:  # 4.7k -> 4K7
                    whole, fraction = code.rstrip("K").split(".")
                    code = whole + "K" + fraction
                maker, mpn = RESISTOR_SERIES[0], RESISTOR_SERIES[1].format(code)
            else:
                maker, mpn = PART_NUMBERS[value]
            f.write(csv_row([ref, value, footprint.split(":", 1)[1], maker, mpn]))


def write_netlist(path):
    nets = {}
    for ref, sym, _value, _fp, _at, pin_nets in PARTS:
        for number, name, etype, *_rest in sym.pins:
            net = pin_nets[number]
            if net is not None:
                nets.setdefault(net, []).append((ref, number, "" if name == "~" else name, etype))
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(csv_row(["Net", "Reference", "Pin", "PinName", "PinType"]))
        for net, pins in nets.items():
            for ref, number, name, etype in pins:
                f.write(csv_row([net, ref, number, name, etype]))


if __name__ == "__main__":
    main()
