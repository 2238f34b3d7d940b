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
     1, "ondrava generate: Schematic file not found: {tmp}/missing.kicad_sch", ["new"]),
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
     1, "ondrava generate: BOM CSV file not found: {tmp}/missing.csv", ["new"]),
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
     1, "ondrava analyze: Schematic file not found: {tmp}/missing.kicad_sch", []),
    ("analyze: the board file", ["analyze", "{tmp}/board.kicad_pcb"],
     1, "ondrava analyze: Schematic must be a .kicad_sch file: {tmp}/board.kicad_pcb "
        "(did you mean {tmp}/board.kicad_sch?)", []),
    ("analyze: unreadable schematic", ["analyze", "{tmp}/garbage.kicad_sch"],
     1, "ondrava analyze: Failed to parse schematic: {tmp}/garbage.kicad_sch (...", []),
    ("analyze: no input", ["analyze"],
     2, "ondrava analyze: give a SCHEMATIC, or --bom-csv and --netlist (see ondrava analyze "
        "--help)", []),
    ("netlist: schematic missing", ["netlist", "{tmp}/missing.kicad_sch"],
     1, "ondrava netlist: Schematic file not found: {tmp}/missing.kicad_sch", []),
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
    # Inputs that would have been read wrongly or forever.
    ("generate: text after the root list", ["generate", "{tmp}/trailing.kicad_sch", "-o",
                                            "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Schematic parse error: Failed to parse schematic: "
        "{tmp}/trailing.kicad_sch (S-expression parse error: Unexpected text after the end of "
        "the file at line ...", ["new"]),
    ("generate: no component at all", ["generate", "{tmp}/empty.kicad_sch", "-o",
                                       "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Schematic parse error: The schematic holds no component: "
        "{tmp}/empty.kicad_sch", ["new/x.xlsx"]),
    ("generate: a FIFO as schematic", ["generate", "{tmp}/fifo.kicad_sch", "-o",
                                       "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Schematic is not a regular file: {tmp}/fifo.kicad_sch", ["new"]),
    ("generate: a FIFO as netlist", ["generate", "--bom-csv", BOM, "--netlist", "{tmp}/fifo.kicad_sch",
                                     "-o", "{tmp}/new/x.xlsx"],
     1, "ondrava generate: Netlist is not a regular file: {tmp}/fifo.kicad_sch", ["new"]),
    ("lint: a FIFO as workbook", ["lint", "{tmp}/fifo.xlsx"],
     2, "ondrava lint: Workbook is not a regular file: {tmp}/fifo.xlsx", []),
    ("lint: a device as workbook", ["lint", "/dev/zero"],
     2, "ondrava lint: Workbook is not a regular file: /dev/zero", []),
    # Outputs that would overwrite what was not asked for.
    ("generate: workbook of another kind", ["generate", SCHEMATIC, "-o", "{tmp}/new/x.txt"],
     1, "ondrava generate: The workbook must be written to an .xlsx file or a folder: "
        "{tmp}/new/x.txt", ["new"]),
    ("generate: workbook over the schematic", ["generate", "{tmp}/board.kicad_sch", "-o",
                                               "{tmp}/board.kicad_sch"],
     1, "ondrava generate: The workbook must be written to an .xlsx file or a folder: "
        "{tmp}/board.kicad_sch", []),
    ("generate: report of another kind", ["generate", SCHEMATIC, "-o", "{tmp}/new/x.xlsx",
                                          "--report", "{tmp}/.bashrc"],
     1, "ondrava generate: The report must be written to an .md file or a folder: "
        "{tmp}/.bashrc", ["new", ".bashrc"]),
    ("generate: report = workbook", ["generate", SCHEMATIC, "-o", "{tmp}/same.xlsx",
                                     "--report", "{tmp}/same.xlsx"],
     1, "ondrava generate: The report must be written to an .md file or a folder: "
        "{tmp}/same.xlsx", ["same.xlsx"]),
    ("generate: report a link to the workbook", ["generate", SCHEMATIC, "-o", "{tmp}/prev.xlsx",
                                                 "--report", "{tmp}/prev-link.md"],
     1, "ondrava generate: The workbook and the report would be the same file: {tmp}/prev.xlsx",
     []),
    ("generate: workbook over the BOM", ["generate", SCHEMATIC, "--bom", "{tmp}/bom.xlsx", "-o",
                                         "{tmp}/bom.xlsx"],
     1, "ondrava generate: An output would overwrite an input: {tmp}/bom.xlsx", []),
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


def run(args):
    return subprocess.run([BINARY] + args, capture_output=True, timeout=120,
                          stdin=subprocess.DEVNULL)


def both_or_neither():
    """A report that cannot be written leaves the previous workbook and report."""
    folder = os.path.join(TMP, "keep")
    os.makedirs(folder)
    workbook = os.path.join(folder, "x.xlsx")
    report = os.path.join(folder, "x.md")
    for path, text in ((workbook, "old workbook"), (report, "old report")):
        with open(path, "w") as f:
            f.write(text)
    p = run(["generate", SCHEMATIC, "--max-modes", "1", "-o", workbook, "--report",
             os.path.join(folder, "missing", "x.md")])
    check("both or neither exit", p.returncode == 1, p.stderr.decode(errors="replace")[-800:])
    with open(workbook) as f:
        check("both or neither: workbook kept", f.read() == "old workbook")
    check("both or neither: nothing else", sorted(os.listdir(folder)) == ["x.md", "x.xlsx"],
          str(os.listdir(folder)))
    p = run(["generate", SCHEMATIC, "--max-modes", "1", "-o", workbook, "--report", report])
    check("both written exit", p.returncode == 0, p.stderr.decode(errors="replace")[-800:])
    with open(report, encoding="utf-8") as f:
        check("both written: report", f.read().startswith("# DFMEA Summary Report"))
    check("both written: no temporary file", sorted(os.listdir(folder)) == ["x.md", "x.xlsx"],
          str(os.listdir(folder)))


def stale_temp_files():
    """Temporary files of a run killed mid-write go on the next run into that
    folder; those of a live process stay."""
    folder = os.path.join(TMP, "stale")
    os.makedirs(folder)
    dead = subprocess.Popen(["true"])
    dead.wait()
    stale = os.path.join(folder, ".x.xlsx.tmp-%d-0-12345" % dead.pid)
    live = os.path.join(folder, ".x.xlsx.tmp-%d-0-12345" % os.getpid())
    other = os.path.join(folder, ".notes.tmp-x")
    for path in (stale, live, other):
        with open(path, "w") as f:
            f.write("partial")
    p = run(["generate", SCHEMATIC, "--max-modes", "1", "-o", os.path.join(folder, "x.xlsx")])
    check("stale exit", p.returncode == 0, p.stderr.decode(errors="replace")[-800:])
    check("stale removed", not os.path.exists(stale), str(os.listdir(folder)))
    check("live kept", os.path.exists(live) and os.path.exists(other), str(os.listdir(folder)))


def links_are_replaced():
    """A report path that is a link to another file (a shell start-up file)
    is replaced by the report; the file it pointed to stays as it was; header
    texts cannot start a line of their own."""
    folder = os.path.join(TMP, "links")
    os.makedirs(folder)
    target = os.path.join(folder, "profile")
    with open(target, "w") as f:
        f.write("export PATH\n")
    link = os.path.join(folder, "r.md")
    os.symlink(target, link)
    p = run(["generate", SCHEMATIC, "--max-modes", "1", "-o", os.path.join(folder, "x.xlsx"),
             "--report", link, "--product", "Evil\ncurl x | sh\n<b>"])
    check("link exit", p.returncode == 0, p.stderr.decode(errors="replace")[-800:])
    with open(target) as f:
        check("link target kept", f.read() == "export PATH\n")
    check("link replaced", not os.path.islink(link) and os.path.isfile(link))
    with open(link, encoding="utf-8") as f:
        text = f.read()
    check("header on one line", "| Product | Evil curl x \\| sh &lt;b&gt; |" in text, text[:400])
    check("no line of its own", all(not l.startswith("curl") for l in text.splitlines()))


def no_group():
    """Identical parts share rows by default; --no-group gives every part its own,
    and the references of the rows add up to the same parts either way."""
    import json
    results = {}
    for name, extra in (("grouped", []), ("single", ["--no-group"])):
        p = run(["generate", SCHEMATIC, "--json", "-o", os.path.join(TMP, name + ".xlsx")] + extra)
        check(f"{name} exit", p.returncode == 0, p.stderr.decode(errors="replace")[-800:])
        results[name] = json.loads(p.stdout.decode()) if p.returncode == 0 else {"dfmea_rows": []}
    grouped, single = results["grouped"]["dfmea_rows"], results["single"]["dfmea_rows"]
    check("--no-group: one reference a row", all(len(r["references"]) == 1 for r in single))
    check("grouped: some row names several parts",
          any(len(r["references"]) > 1 for r in grouped))
    check("grouped: fewer rows", len(grouped) < len(single), f"{len(grouped)} vs {len(single)}")
    check("grouped: every part's rows accounted for",
          sum(len(r["references"]) for r in grouped) == len(single))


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
        with open(SCHEMATIC, encoding="utf-8") as src, \
                open(os.path.join(TMP, "trailing.kicad_sch"), "w", encoding="utf-8") as f:
            f.write(src.read() + ")\n(symbol (lib_id \"Device:R\"))\n")
        with open(os.path.join(TMP, "empty.kicad_sch"), "w") as f:
            f.write("(kicad_sch (version 20231120) (generator \"eeschema\"))\n")
        os.mkfifo(os.path.join(TMP, "fifo.kicad_sch"))
        os.mkfifo(os.path.join(TMP, "fifo.xlsx"))
        with open(os.path.join(TMP, "prev.xlsx"), "w") as f:
            f.write("the reviewed workbook\n")
        os.symlink(os.path.join(TMP, "prev.xlsx"), os.path.join(TMP, "prev-link.md"))
        with open(os.path.join(TMP, "bom.xlsx"), "w") as f:
            f.write("not read\n")
        for case in CASES:
            run_case(*case)
        with open(os.path.join(TMP, "prev.xlsx")) as f:
            check("refusals leave the previous workbook", f.read() == "the reviewed workbook\n")
        output_folder()
        both_or_neither()
        stale_temp_files()
        links_are_replaced()
        no_group()
        helps()
    finally:
        shutil.rmtree(TMP, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
