#!/usr/bin/env python3
"""The command line against inputs a user gets wrong: every mistake must end in
one line on standard error that names it, the documented exit status, and no
folder or file left behind. Also the help of every subcommand.

    run_cli.py BINARY SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys

BINARY = sys.argv[1]
SOURCE = sys.argv[2]
DEMO = os.path.join(SOURCE, "examples", "sensor-node")
SCHEMATIC = os.path.join(DEMO, "sensor-node.kicad_sch")
BOM = os.path.join(DEMO, "sensor-node-bom.csv")
NETLIST = os.path.join(DEMO, "sensor-node-netlist.csv")
TMP = os.path.join(os.environ.get("HOME", "/tmp"), "e2e-cli-%d" % os.getpid())
failures = []

# (name, arguments, exit status, first line of standard error (a prefix when it
# ends with "..."), paths under TMP that must not exist afterwards).
CASES = [
    ("generate: schematic missing", ["generate", "{tmp}/missing.kicad_sch", "-o",
                                     "{tmp}/new/dfmea.xlsx"],
     1, "ondrava generate: Schematic not found: {tmp}/missing.kicad_sch", ["new"]),
    ("generate: a folder as schematic", ["generate", "{tmp}", "-o", "{tmp}/new/dfmea.xlsx"],
     1, "ondrava generate: Schematic is a folder, not a file: {tmp}", ["new"]),
    ("generate: the board file", ["generate", "{tmp}/board.kicad_pcb", "-o", "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Schematic must be a .kicad_sch file: {tmp}/board.kicad_pcb "
        "(did you mean {tmp}/board.kicad_sch?)", ["new"]),
    ("generate: a CSV as schematic", ["generate", BOM, "-o", "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Schematic must be a .kicad_sch file: " + BOM, ["new"]),
    ("generate: BOM missing", ["generate", SCHEMATIC, "--bom", "{tmp}/missing.csv", "-o",
                               "{tmp}/new/x.xlsx"],
     1, "ondrava generate: BOM file not found: {tmp}/missing.csv", ["new"]),
    ("generate: Type B BOM missing", ["generate", "--bom-csv", "{tmp}/missing.csv", "--netlist",
                                      NETLIST, "-o", "{tmp}/new/x.xlsx"],
     1, "ondrava generate: BOM CSV not found: {tmp}/missing.csv", ["new"]),
    ("generate: Type B netlist a folder", ["generate", "--bom-csv", BOM, "--netlist", "{tmp}",
                                           "-o", "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Netlist is a folder, not a file: {tmp}", ["new"]),
    ("generate: unreadable schematic", ["generate", "{tmp}/garbage.kicad_sch", "-o",
                                        "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Schematic parse error: Failed to parse schematic: "
        "{tmp}/garbage.kicad_sch (...", ["new"]),
    ("generate: unreadable BOM", ["generate", SCHEMATIC, "--bom", "{tmp}/board.kicad_pcb", "-o",
                                  "{tmp}/new/x.xlsx"],
     1, "ondrava generate: BOM parse error: Failed to parse BOM file: {tmp}/board.kicad_pcb (...",
     ["new"]),
    ("generate: output under a file", ["generate", SCHEMATIC, "-o", "{tmp}/plain/x.xlsx"],
     1, "ondrava generate: Output error: Output directory is not writable: {tmp}/plain", []),
    ("generate: unknown profile", ["generate", SCHEMATIC, "--profile", "cabin", "-o",
                                   "{tmp}/new/x.xlsx"],
     2, "ondrava generate: Unknown environmental profile \"cabin\"; known: \"Cabin\", ...",
     ["new"]),
    ("generate: no input", ["generate", "--bom-csv", BOM],
     2, "ondrava generate: give a SCHEMATIC, or --bom-csv and --netlist (see ondrava generate "
        "--help)", []),
    ("analyze: schematic missing", ["analyze", "{tmp}/missing.kicad_sch", "--table"],
     1, "ondrava analyze: Schematic not found: {tmp}/missing.kicad_sch", []),
    ("analyze: the board file", ["analyze", "{tmp}/board.kicad_pcb"],
     1, "ondrava analyze: Schematic must be a .kicad_sch file: {tmp}/board.kicad_pcb "
        "(did you mean {tmp}/board.kicad_sch?)", []),
    ("analyze: unreadable schematic", ["analyze", "{tmp}/garbage.kicad_sch"],
     1, "ondrava analyze: Failed to parse schematic: {tmp}/garbage.kicad_sch (...", []),
    ("analyze: no input", ["analyze"],
     2, "ondrava analyze: give a SCHEMATIC, or --bom-csv and --netlist (see ondrava analyze "
        "--help)", []),
    ("netlist: schematic missing", ["netlist", "{tmp}/missing.kicad_sch"],
     1, "ondrava netlist: Schematic not found: {tmp}/missing.kicad_sch", []),
    ("netlist: output under a file", ["netlist", SCHEMATIC, "-o", "{tmp}/plain/nets.csv"],
     1, "ondrava netlist: Cannot write {tmp}/plain/nets.csv (Not a directory)", []),
    ("lint: workbook missing", ["lint", "{tmp}/missing.xlsx"],
     2, "ondrava lint: Workbook not found: {tmp}/missing.xlsx", []),
    ("lint: a folder", ["lint", "{tmp}"],
     2, "ondrava lint: Workbook is a folder, not a file: {tmp}", []),
    ("lint: not a workbook", ["lint", SCHEMATIC],
     2, "ondrava lint: Not an Excel workbook (.xlsx/.xlsm): " + SCHEMATIC + " (...", []),
    ("lint: a workbook without FMEA columns", ["lint", "{tmp}/plain.xlsx"],
     2, "ondrava lint: No FMEA worksheet to lint in {tmp}/plain.xlsx (...", []),
    ("mistyped subcommand", ["genrate"],
     2, "The following argument was not expected: genrate", []),
]


def fill(text):
    return text.replace("{tmp}", TMP)


def check(name, cond, info=""):
    if not cond:
        failures.append(f"{name}: {info}")


def run_case(name, args, status, first_line, gone):
    p = subprocess.run([BINARY] + [fill(a) for a in args], capture_output=True, timeout=120,
                       stdin=subprocess.DEVNULL)
    err = p.stderr.decode(errors="replace")
    # Progress lines come first on a run that got going; the message follows.
    lines = [l for l in err.splitlines() if not l.startswith("[")]
    check(name + " exit", p.returncode == status, f"{p.returncode}\n{err[-1500:]}")
    expected = fill(first_line)
    got = lines[0] if lines else ""
    if expected.endswith("..."):
        check(name + " message", got.startswith(expected[:-3]), got)
    else:
        check(name + " message", got == expected, got)
    check(name + " one line", len(lines) == 1 or args[0] == "genrate", err[-1500:])
    for path in gone:
        check(name + " leaves nothing", not os.path.exists(os.path.join(TMP, path)), path)


def output_folder():
    """-o naming a folder writes the default workbook name inside it."""
    folder = os.path.join(TMP, "out")
    os.makedirs(folder)
    p = subprocess.run([BINARY, "generate", SCHEMATIC, "--max-modes", "1", "-o", folder],
                       capture_output=True, timeout=120)
    check("-o folder exit", p.returncode == 0, p.stderr.decode(errors="replace")[-1500:])
    written = os.path.join(folder, "dfmea_output.xlsx")
    check("-o folder workbook", os.path.isfile(written), str(os.listdir(folder)))
    check("-o folder summary", ("Workbook: " + written + "\n") in p.stdout.decode(),
          p.stdout.decode())


def helps():
    for sub in ([], ["generate"], ["analyze"], ["netlist"], ["lint"]):
        p = subprocess.run([BINARY] + sub + ["--help"], capture_output=True, timeout=60)
        out = p.stdout.decode()
        check(f"help {sub} exit", p.returncode == 0, str(p.returncode))
        if sub:
            check(f"help {sub} exit statuses", "Exit status: 0 " in out, out)
        else:
            check("help names the modes", "--http" in out and "standard input" in out, out)


def main():
    shutil.rmtree(TMP, ignore_errors=True)
    os.makedirs(TMP)
    try:
        with open(os.path.join(TMP, "board.kicad_pcb"), "w") as f:
            f.write("(kicad_pcb (version 20221018))\n")
        shutil.copy(SCHEMATIC, os.path.join(TMP, "board.kicad_sch"))
        with open(os.path.join(TMP, "garbage.kicad_sch"), "w") as f:
            f.write("this is not a schematic\n")
        shutil.copy(os.path.join(SOURCE, "tests", "fixtures", "lint", "no_failure_mode.xlsx"),
                    os.path.join(TMP, "plain.xlsx"))
        with open(os.path.join(TMP, "plain"), "w") as f:
            f.write("a file, not a folder\n")
        for case in CASES:
            run_case(*case)
        output_folder()
        helps()
    finally:
        shutil.rmtree(TMP, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
