#!/usr/bin/env python3
"""Regeneration against the real program: generate a corpus design, edit the
workbook as a person would (openpyxl; with --libreoffice also saved again by
LibreOffice), change the design (remove a part, add a part, change a value,
rewire a pull-up), regenerate with --previous and check that every edit is
kept, the removed part listed, the new part new and the changed parts flagged.

usage: run_regen.py ONDRAVA CORPUS_DIR [--libreoffice]
Exit 0 passed, 1 failed, 77 skipped (openpyxl or, with --libreoffice, soffice
missing).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid

try:
    import openpyxl
except ImportError:
    print("SKIP: python3-openpyxl not installed")
    sys.exit(77)

ONDRAVA, CORPUS = sys.argv[1], sys.argv[2]
LIBREOFFICE = "--libreoffice" in sys.argv[3:]
DESIGN = os.path.join(CORPUS, "kicad", "candleLight-v2-kicad9", "candleLight.kicad_sch")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# --- the design, changed as a person would ---------------------------------

def top_level_symbols(text):
    """(start, end) of every top-level (symbol ...) block of a schematic."""
    blocks, depth, start, i, in_string = [], 0, None, 0, False
    while i < len(text):
        c = text[i]
        if in_string:
            if c == "\\":
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c == "(":
            depth += 1
            if depth == 2 and text.startswith("(symbol", i) and text[i + 7] in " \n\t\r":
                start = i
        elif c == ")":
            if depth == 2 and start is not None:
                blocks.append((start, i + 1))
                start = None
            depth -= 1
        i += 1
    return blocks


def symbol_of(text, reference):
    for start, end in top_level_symbols(text):
        if '(property "Reference" "%s"' % reference in text[start:end]:
            return start, end
    raise SystemExit("no symbol %s in the design" % reference)


def changed_design(text):
    # Remove R9.
    start, end = symbol_of(text, "R9")
    text = text[:start] + text[end:]
    # Change R3's value (the NRST pull-up).
    start, end = symbol_of(text, "R3")
    block = re.sub(r'\(property "Value" "[^"]*"', '(property "Value" "4.7k"', text[start:end], 1)
    text = text[:start] + block + text[end:]
    # Add R99: a copy of R8 in its place, so in parallel with it.
    start, end = symbol_of(text, "R8")
    copy = text[start:end].replace('"R8"', '"R99"')
    copy = re.sub(r'\(uuid "[^"]*"\)', lambda _: '(uuid "%s")' % uuid.uuid4(), copy)
    text = text[:end] + "\n\t" + copy + text[end:]
    # Rewire the CAN_S pull-up R4 (with the transceiver pin it shares a wire
    # with) to NRST: the second CAN_S label is the one on their wire.
    labels = [m.start() for m in re.finditer(r'\(global_label "CAN_S"', text)]
    at = labels[1]
    text = text[:at] + '(global_label "NRST"' + text[at + len('(global_label "CAN_S"'):]
    return text


# --- the workbook ---------------------------------------------------------------

def columns_of(ws):
    for row in ws.iter_rows(min_row=1, max_row=40):
        names = {str(c.value).strip(): c.column for c in row if c.value is not None}
        if "Focus Element" in names and "Failure Mode (FM)" in names:
            return row[0].row, names
    raise SystemExit("no heading row in " + ws.title)


def rows_by_key(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    heading, cols = columns_of(ws)
    rows = {}
    for r in range(heading + 1, ws.max_row + 1):
        focus = ws.cell(r, cols["Focus Element"]).value
        mode = ws.cell(r, cols["Failure Mode (FM)"]).value
        if not focus or not mode:
            continue
        rows.setdefault((str(focus).split()[0], mode), r)
    return wb, ws, cols, rows


def first_row(rows, reference):
    return sorted((r, k) for k, r in rows.items() if k[0] == reference)[0]


def run(*args):
    p = subprocess.run([ONDRAVA, *args], capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit("ondrava %s failed (%d): %s" % (args[0], p.returncode, p.stderr))
    return p.stdout


# Each part keeps its own rows here (--no-group), so the R99 added in parallel
# with R8 can be checked apart from it; a grouped row is keyed by each of its
# members (tests/regen/row_key_test.cpp).
def main():
    if not os.path.exists(DESIGN):
        print("SKIP: corpus design not found: " + DESIGN)
        return 77
    if LIBREOFFICE and shutil.which("soffice") is None:
        print("SKIP: soffice not installed (libreoffice-calc)")
        return 77
    tmp = tempfile.mkdtemp(prefix="ondrava-regen-")
    try:
        return scenario(tmp)
    finally:
        if os.environ.get("ONDRAVA_KEEP_TEMP"):
            print("kept", tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


def scenario(tmp):
    v1 = os.path.join(tmp, "v1", "candleLight.kicad_sch")
    v2 = os.path.join(tmp, "v2", "candleLight.kicad_sch")
    os.makedirs(os.path.dirname(v1))
    os.makedirs(os.path.dirname(v2))
    with open(DESIGN, encoding="utf-8") as f:
        text = f.read()
    with open(v1, "w", encoding="utf-8") as f:
        f.write(text)
    with open(v2, "w", encoding="utf-8") as f:
        f.write(changed_design(text))

    # The design changes as `ondrava diff` sees them.
    diff = json.loads(run("diff", v1, v2, "--json"))
    kinds = {(c["change"], c["reference"]) for c in diff["changes"]}
    check(("removed", "R9") in kinds, "diff: R9 removed")
    check(("added", "R99") in kinds, "diff: R99 added")
    changes = {c["reference"]: c for c in diff["changes"] if c["change"] == "changed"}
    check("value" in changes.get("R3", {}).get("changed", []), "diff: R3 value changed")
    check(changes.get("R4", {}).get("nets_joined") == ["NRST"], "diff: R4 rewired to NRST")
    table = run("diff", v1, v2)
    check(re.search(r"changed\s+R3\s+value\s+10K\s+4.7k", table) is not None, "diff table")

    first = os.path.join(tmp, "first.xlsx")
    run("generate", v1, "--no-group", "-o", first)

    # A person's review: an S override on R3, an action on R5, a reworded
    # effect on R8, R9 reviewed and closed.
    wb, ws, cols, rows = rows_by_key(first)
    first_keys = set(rows)
    check(any(s.sheet_state == "veryHidden" for s in wb.worksheets), "record sheet very hidden")
    r3, r3_key = first_row(rows, "R3")
    r5, r5_key = first_row(rows, "R5")
    r8, r8_key = first_row(rows, "R8")
    r9, r9_key = first_row(rows, "R9")
    s_before = int(ws.cell(r3, cols["S"]).value)
    s_override = 10 if s_before != 10 else 9
    ws.cell(r3, cols["S"]).value = s_override
    ws.cell(r5, cols["Recommended Action"]).value = "Add a series resistor to the BOOT0 strap"
    ws.cell(r5, cols["Responsible Person"]).value = "K. Tanaka"
    ws.cell(r5, cols["Status"]).value = "In Progress"
    ws.cell(r8, cols["End Effect"]).value = "Status LED stays dark; the user cannot see traffic"
    ws.cell(r9, cols["Review Status"]).value = "Reviewed"
    ws.cell(r9, cols["Status"]).value = "Closed"
    edited = os.path.join(tmp, "edited.xlsx")
    wb.save(edited)

    if LIBREOFFICE:
        out = os.path.join(tmp, "lo")
        profile = "file://" + os.path.join(tmp, "lo-profile")
        p = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                            "--convert-to", "xlsx", "--outdir", out, edited],
                           capture_output=True, text=True, timeout=240)
        edited = os.path.join(out, "edited.xlsx")
        if p.returncode != 0 or not os.path.exists(edited):
            raise SystemExit("LibreOffice round trip failed: " + p.stdout + p.stderr)

    second = os.path.join(tmp, "second.xlsx")
    result = json.loads(run("generate", v2, "--no-group", "--previous", edited, "-o", second, "--json"))
    regen = result.get("regeneration", {})
    print(json.dumps({k: v for k, v in regen.items() if k != "removed_rows"}, indent=1))

    check(regen.get("previous_had_record") is True, "the record survived the round trip")
    check("R99" in regen.get("new_parts", []), "R99 listed as a new part")
    check("R9" in regen.get("removed_parts", []), "R9 listed as a removed part")
    removed = [r for r in regen.get("removed_rows", []) if r["reference"] == "R9"]
    check(removed and all(r["part_removed"] for r in removed), "R9's rows listed as removed")
    check(any(r["failure_mode"] == r9_key[1] and r["review_status"] == "Reviewed"
              and r["status"] == "Closed" for r in removed), "R9's review state listed")
    changed = {(c["reference"], c["what"]) for c in regen.get("changed_parts", [])}
    check(("R3", "value") in changed, "R3's value change found")
    check(("R4", "nets") in changed, "R4's rewiring found")

    wb, ws, cols, rows = rows_by_key(second)
    check(r3_key in rows, "R3's row still there")
    if r3_key in rows:
        r = rows[r3_key]
        check(int(ws.cell(r, cols["S"]).value) == s_override, "S override kept")
        check(ws.cell(r, cols["Review Status"]).value == "Re-review", "R3 marked for re-review")
    if r5_key in rows:
        r = rows[r5_key]
        check(ws.cell(r, cols["Recommended Action"]).value ==
              "Add a series resistor to the BOOT0 strap", "action kept")
        check(ws.cell(r, cols["Responsible Person"]).value == "K. Tanaka", "responsible kept")
        check(ws.cell(r, cols["Status"]).value == "In Progress", "status kept")
    else:
        check(False, "R5's row still there")
    if r8_key in rows:
        check(ws.cell(rows[r8_key], cols["End Effect"]).value ==
              "Status LED stays dark; the user cannot see traffic", "reworded effect kept")
    else:
        check(False, "R8's row still there")
    check(not any(k[0] == "R9" for k in rows), "R9 has no rows")
    new_rows = [r for k, r in rows.items() if k[0] == "R99"]
    check(new_rows and all(ws.cell(r, cols["Review Status"]).value == "Unreviewed"
                           for r in new_rows), "R99's rows unreviewed")
    # R4's rows of the first workbook are to be re-reviewed; a mode the
    # rewiring brought is new.
    r4_rows = [(k in first_keys, r) for k, r in rows.items() if k[0] == "R4"]
    check(r4_rows and all(ws.cell(r, cols["Review Status"]).value ==
                          ("Re-review" if kept else "Unreviewed") for kept, r in r4_rows),
          "R4's rows marked for re-review")

    log = next(s for s in wb.worksheets if s.title == "Change Log")
    check(log.sheet_state == "visible", "change log shown")
    logged = "\n".join(" | ".join("" if c is None else str(c) for c in row)
                       for row in log.iter_rows(values_only=True))
    check("R9 / " + r9_key[1] in logged, "change log lists R9's removed row")
    check("Reviewed" in logged, "change log keeps R9's review state")

    # A third run from the second workbook carries the same work again.
    third = os.path.join(tmp, "third.xlsx")
    again = json.loads(run("generate", v2, "--no-group", "--previous", second, "-o", third, "--json"))
    regen = again.get("regeneration", {})
    check(regen.get("new_rows") == 0 and not regen.get("removed_rows"),
          "an unchanged design regenerates without new or removed rows")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed" + (" (LibreOffice round trip)" if LIBREOFFICE else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
