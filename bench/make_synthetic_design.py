#!/usr/bin/env python3
"""Writes a synthetic KiCad schematic of about N components for benchmarks:
copies of the demo sensor node tiled on one sheet. Each copy has its own
references (U2 of copy 3 is U302) and its own signal nets; the supply nets
+12V, +3V3 and GND are shared, so ground grows with the design as it would.

    make_synthetic_design.py COMPONENTS OUT.kicad_sch
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                                "tools"))
import make_demo_schematic as demo  # noqa: E402

TILE_W, TILE_H, COLUMNS = 406.4, 228.6, 20


def copy_parts(k):
    parts = []
    for ref, sym, value, footprint, (x, y), nets in demo.PARTS:
        m = re.fullmatch(r"([A-Z]+)(\d+)", ref)
        new_ref = f"{m.group(1)}{int(m.group(2)) + 100 * k}" if k else ref
        at = (round(x + TILE_W * (k % COLUMNS), 2), round(y + TILE_H * (k // COLUMNS), 2))
        new_nets = {pin: (net if net is None or net in demo.POWER_NETS or not k
                          else f"{net}_{k}") for pin, net in nets.items()}
        parts.append((new_ref, sym, value, footprint, at, new_nets))
    return parts


def main():
    wanted, out = int(sys.argv[1]), sys.argv[2]
    copies = max(1, round(wanted / len(demo.PARTS)))
    parts = [p for k in range(copies) for p in copy_parts(k)]
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(demo.schematic_text(parts, paper="A0"))
    print(len(parts))


if __name__ == "__main__":
    main()
