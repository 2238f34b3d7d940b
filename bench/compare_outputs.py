#!/usr/bin/python3
"""Compares the outputs bench/compare_outputs made with two builds.

    compare_outputs.py PAIRS

PAIRS holds one line per generation: tag, then the before and the after
path without extension (.xlsx, .md and .out, the command's summary, beside).
Every workbook part is compared byte for byte (the save time aside); where
one differs, both workbooks are read with openpyxl and every cell compared
(value, style, merged ranges, sheet names and states, column widths) to name
the cells. Reports and summaries are compared as text, the summary's own
folder name aside. Exit status 1 when anything differs.
"""
import os
import sys
import zipfile

import openpyxl


def same_text(before, after):
    if os.path.exists(before) != os.path.exists(after):
        return False
    if not os.path.exists(before):
        return True
    b = open(before, encoding="utf-8", errors="replace").read().replace("/before/", "/side/")
    a = open(after, encoding="utf-8", errors="replace").read().replace("/after/", "/side/")
    return a == b


def style_of(c):
    return (c.number_format, repr(c.font), repr(c.fill), repr(c.border), repr(c.alignment),
            repr(c.protection))


def sheet_facts(ws):
    return [ws.title, ws.sheet_state, sorted(str(r) for r in ws.merged_cells.ranges),
            sorted((k, d.width, d.hidden) for k, d in ws.column_dimensions.items()),
            ws.freeze_panes, str(ws.auto_filter.ref)]


def different_parts(bx, ax):
    zb, za = zipfile.ZipFile(bx), zipfile.ZipFile(ax)
    if sorted(zb.namelist()) != sorted(za.namelist()):
        return ["the packages hold different parts"]
    return [n for n in zb.namelist() if n != "docProps/core.xml" and zb.read(n) != za.read(n)]


def different_cells(bx, ax):
    problems = []
    wb, wa = openpyxl.load_workbook(bx), openpyxl.load_workbook(ax)
    if wb.sheetnames != wa.sheetnames:
        return ["sheet names differ"]
    for name in wb.sheetnames:
        sb, sa = wb[name], wa[name]
        if sheet_facts(sb) != sheet_facts(sa):
            problems.append(f"{name}: sheet layout differs")
        for r in range(1, max(sb.max_row, sa.max_row) + 1):
            for c in range(1, max(sb.max_column, sa.max_column) + 1):
                x, y = sb.cell(r, c), sa.cell(r, c)
                if x.value != y.value or style_of(x) != style_of(y):
                    problems.append(f"{name}!{x.coordinate}: {x.value!r} -> {y.value!r}")
                    if len(problems) > 20:
                        return problems
    return problems


def compare(before, after):
    problems = [ext + " differs" for ext in (".out", ".md")
                if not same_text(before + ext, after + ext)]
    bx, ax = before + ".xlsx", after + ".xlsx"
    if os.path.exists(bx) != os.path.exists(ax):
        return problems + ["workbook written by one side only"]
    if not os.path.exists(bx):
        return problems
    # Byte-identical sheet parts hold identical cells; only a difference is
    # read cell by cell, to name the cells.
    parts = different_parts(bx, ax)
    if parts:
        problems.append("parts differ: " + ", ".join(parts[:8]))
        problems += different_cells(bx, ax) or ["no cell differs (only the package bytes)"]
    return problems


def main():
    bad = count = books = 0
    for line in open(sys.argv[1], encoding="utf-8"):
        tag, before, after = line.rstrip("\n").split("\t")
        count += 1
        books += os.path.exists(before + ".xlsx")
        problems = compare(before, after)
        if problems:
            bad += 1
            print(f"DIFFERENT {tag}")
            for p in problems[:20]:
                print("   ", p)
    print(f"{count} generations compared ({books} workbooks): "
          + ("all the same" if not bad else f"{bad} different"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
