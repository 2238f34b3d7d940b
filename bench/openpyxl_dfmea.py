#!/usr/bin/python3
"""The same DFMEA worksheet written the usual Python way (openpyxl), for the
speed comparison in bench/workbook: the same cells, texts, fonts, fills,
borders, alignment, protection, merged header block, step bands,
conditional formats, filter, widths, print set-up and the six supporting
sheets with their titles.

    openpyxl_dfmea.py ROWS OUT.xlsx
Prints: rows, write time (building the cells and saving), peak RSS, CPU time.
"""
import resource
import sys
import time

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Alignment, Border, Font, PatternFill, Protection, Side

COLUMNS = [  # header, width, editable
    ("Higher Level Element", 20, 0), ("Focus Element", 22, 0),
    ("Lower Level / Characteristic", 20, 0), ("Component Role", 14, 0),
    ("Function of Higher Level", 22, 0), ("Function of Focus Element", 22, 0),
    ("Function of Lower Level", 22, 0), ("Local Effect", 22, 0),
    ("Next Higher Level Effect", 24, 0), ("End Effect", 24, 0), ("Failure Mode (FM)", 20, 0),
    ("Failure Cause (FC)", 22, 0), ("Prevention Control (PC)", 26, 0),
    ("Detection Control (DC)", 26, 0), ("S", 8, 0), ("S Rating Why", 24, 0), ("O", 8, 0),
    ("O Rating Why", 24, 0), ("D", 8, 0), ("D Rating Why", 24, 0), ("AP", 8, 0),
    ("Recommended Action", 28, 0), ("Responsible Person", 14, 1), ("Target Date", 12, 1),
    ("Status", 10, 1), ("Action Taken", 24, 1), ("Revised S", 8, 1), ("Revised O", 8, 1),
    ("Revised D", 8, 1), ("Revised AP", 8, 1), ("Evidence Source", 12, 0),
    ("Confidence", 10, 0), ("Safety / Regulatory", 14, 0), ("Special Char. (SC/CC)", 14, 0),
    ("Review Status", 12, 1)]


def letter(c):
    s = ""
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def row_values(i):
    aps = "HMLL"
    conf = "HMML"
    ref = "U%d" % (i // 5 + 1)
    ap = aps[i % 4]
    return ["Power Supply / 3.3 V rail", ref + " (TPS62130 buck converter)",
            "Output stage and feedback divider", "Power",
            "Supply 3.3 V within 3 % to the MCU and sensors", "Convert 12 V to 3.3 V at up to 3 A",
            "Hold the feedback voltage at 0.8 V", "Output voltage out of regulation",
            "MCU brown-out reset, sensor readings invalid",
            "Device stops measuring; user sees no data",
            "Output short to ground (mode %d)" % (i % 5),
            "Thermal overstress of the output switch",
            "Derating to 80 % of rated current per design guideline",
            "Power-on self test of the rail voltage", 1 + i % 10,
            "Loss of the primary function of the device without safety impact.",
            1 + (i // 10) % 10,
            "Mature part family with field history in a cabin environment.",
            1 + (i // 100) % 10,
            "Detected by end-of-line functional test with rail monitoring.", ap,
            "Add thermal derating verification test" if ap != "L" else "", "", "", "Open", "",
            "", "", "", "", "Template", conf[i % 4], "", "", "Unreviewed"]


def main(rows, out):
    t0 = time.perf_counter()
    c0 = time.process_time()
    thin = Side(style="thin")
    border = Border(left=thin, right=thin, top=thin, bottom=thin)
    data_font = Font(name="Calibri", size=9)
    data_align = Alignment(wrap_text=True, vertical="top")
    locked, unlocked = Protection(locked=True), Protection(locked=False)
    wb = Workbook()
    ws = wb.active
    ws.title = "DFMEA Worksheet"
    ws["A1"] = "Design FMEA (DFMEA)"
    ws["A1"].font = Font(name="Calibri", size=14, bold=True, color="1F4E79")
    ws.merge_cells("A1:AI1")
    for i in range(17):
        r, c = (2 + i, 1) if i < 9 else (2 + i - 9, 5)
        cell = ws.cell(row=r, column=c, value="Label %d" % i)
        cell.font = Font(name="Calibri", size=9, bold=True)
        cell.fill = PatternFill("solid", fgColor="D6E4F0", bgColor="D6E4F0")
        cell.border = border
        v = ws.cell(row=r, column=c + 1, value="Value %d" % i)
        v.font = Font(name="Calibri", size=9)
        v.border = border
        ws.merge_cells(start_row=r, start_column=c + 1, end_row=r, end_column=c + 2)
    band_font = Font(name="Calibri", size=10, bold=True, color="FFFFFF")
    band_fill = PatternFill("solid", fgColor="1F4E79", bgColor="1F4E79")
    for first, last, text in ((1, 4, "Step 2"), (5, 7, "Step 3"), (8, 12, "Step 4"),
                              (13, 21, "Step 5"), (22, 30, "Step 6"), (31, 35, "Meta")):
        cell = ws.cell(row=11, column=first, value=text)
        cell.font, cell.fill, cell.border = band_font, band_fill, border
        cell.alignment = Alignment(horizontal="center", vertical="center")
        ws.merge_cells(start_row=11, start_column=first, end_row=11, end_column=last)
    head_font = Font(name="Calibri", size=9, bold=True)
    head_fill = PatternFill("solid", fgColor="FFF2CC", bgColor="FFF2CC")
    for c, (text, width, _) in enumerate(COLUMNS, 1):
        cell = ws.cell(row=12, column=c, value=text)
        cell.font, cell.fill, cell.border = head_font, head_fill, border
        cell.alignment = Alignment(wrap_text=True, horizontal="center", vertical="center")
        ws.column_dimensions[letter(c)].width = width
    for i in range(rows):
        r = 13 + i
        for c, value in enumerate(row_values(i), 1):
            cell = ws.cell(row=r, column=c, value=value)
            cell.font = data_font
            cell.alignment = data_align
            cell.border = border
            cell.protection = unlocked if COLUMNS[c - 1][2] else locked
    last = 12 + rows
    if rows:
        for text, fill, font in (("H", "FF4444", Font(bold=True, color="FFFFFF")),
                                 ("M", "FFD700", Font(bold=True, color="000000")),
                                 ("L", "90EE90", Font(color="000000"))):
            ws.conditional_formatting.add(
                "U13:U%d" % last,
                CellIsRule(operator="equal", formula=['"%s"' % text],
                           fill=PatternFill("solid", fgColor=fill, bgColor=fill), font=font))
        ws.conditional_formatting.add("AF13:AF%d" % last, CellIsRule(
            operator="equal", formula=['"L"'],
            fill=PatternFill("solid", fgColor="FFA500", bgColor="FFA500")))
        ws.conditional_formatting.add("AI13:AI%d" % last, CellIsRule(
            operator="equal", formula=['"Unreviewed"'],
            fill=PatternFill("solid", fgColor="D3D3D3", bgColor="D3D3D3")))
        ws.conditional_formatting.add("O13:O%d" % last, CellIsRule(
            operator="greaterThanOrEqual", formula=["9"], font=Font(bold=True)))
        ws.auto_filter.ref = "A12:AI%d" % last
    ws.page_setup.paperSize = 8
    ws.page_setup.orientation = "landscape"
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.print_title_rows = "11:12"
    ws.protection.sheet = True
    ws.freeze_panes = "A13"
    for name in ("Analysis Summary", "Assumptions & Limitations", "Review Checklist",
                 "Change Log", "SOD Rating Criteria", "AP Matrix"):
        s = wb.create_sheet(name)
        s["A1"] = name
        s["A1"].font = Font(name="Calibri", size=12, bold=True, color="1F4E79")
    wb["Change Log"].sheet_state = "hidden"
    wb.save(out)
    ms = (time.perf_counter() - t0) * 1000
    cpu_ms = (time.process_time() - c0) * 1000
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("rows %7d  write %9.1f ms  peak %6.1f MB  cpu %9.1f ms" % (rows, ms, peak, cpu_ms))


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
