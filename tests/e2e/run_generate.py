#!/usr/bin/env python3
"""One generation request over every way in: standard input/output, the
command line and HTTP must write the same workbook and the same rows. Also the
command line's progress lines, summary, --json output and exit statuses.

    run_generate.py BINARY SOURCE_DIR
"""
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import zipfile

BINARY = sys.argv[1]
SOURCE = sys.argv[2]
DEMO = os.path.join(SOURCE, "examples", "sensor-node")
SCHEMATIC = os.path.join(DEMO, "sensor-node.kicad_sch")
BOM = os.path.join(DEMO, "sensor-node-bom.csv")
OUT = os.path.join(os.environ.get("HOME", "/tmp"), "e2e-generate-%d" % os.getpid())
failures = []

PROGRESS = [
    "[ 10%] Parsing schematic...",
    "[ 15%] Parsing BOM...",
    "[ 25%] Building circuit graph...",
    "[ 35%] Analyzing power paths...",
    "[ 45%] Analyzing signal paths...",
    "[ 50%] Analyzing protection paths...",
    "[ 55%] Estimating component roles...",
    "[ 60%] Loading failure mode database...",
    "[ 70%] Generating DFMEA...",
    "[ 85%] Exporting Excel...",
    "[ 92%] Generating summary report...",
    "[100%] Done!",
]


def check(name, cond, info=""):
    if not cond:
        failures.append(f"{name}: {info}")


def params(output, report):
    return {"schematic_path": SCHEMATIC, "bom_path": BOM, "output_path": output,
            "report_path": report, "product_name": "Sensor node", "company_name": "Example"}


def workbook(path):
    """Every stored entry but the document properties, which carry the save time."""
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}


def rows_of(result):
    return result["dfmea_rows"], result["risk_rows"]


def via_stdio():
    request = {"id": 1, "method": "generate",
               "params": params(os.path.join(OUT, "stdio.xlsx"), os.path.join(OUT, "stdio.md"))}
    p = subprocess.run([BINARY], input=(json.dumps(request) + "\n").encode(),
                       capture_output=True, timeout=120)
    check("stdio exit", p.returncode == 0, p.stderr.decode(errors="replace")[-2000:])
    response = json.loads(p.stdout.decode().splitlines()[0])
    check("stdio result", "result" in response, str(response)[:2000])
    return response.get("result", {})


def via_cli():
    out = os.path.join(OUT, "cli.xlsx")
    report = os.path.join(OUT, "cli.md")
    args = [BINARY, "generate", SCHEMATIC, "--bom", BOM, "--report", report, "--product",
            "Sensor node", "--company", "Example"]
    p = subprocess.run(args + ["-o", out], capture_output=True, timeout=120)
    err = p.stderr.decode(errors="replace")
    check("cli exit", p.returncode == 0, err[-2000:])
    progress = [l for l in err.splitlines() if l.startswith("[")]
    check("cli progress lines", progress == PROGRESS, "\n".join(progress))
    # Without --log-level a one-shot command shows its own output only.
    check("cli no log records", " [INFO] " not in err, err[-2000:])
    summary = p.stdout.decode().splitlines()
    check("cli summary", len(summary) == 3 and summary[0].startswith("DFMEA generated: ")
          and summary[1] == "Workbook: " + out and summary[2] == "Report:   " + report,
          p.stdout.decode())
    j = subprocess.run(args + ["--json", "-o", os.path.join(OUT, "cli-json.xlsx")],
                       capture_output=True, timeout=120)
    check("cli --json exit", j.returncode == 0, j.stderr.decode(errors="replace")[-2000:])
    return out, json.loads(j.stdout.decode())


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def via_http():
    port = free_port()
    token = "e2e-generate-token"
    server = subprocess.Popen([BINARY, "--http", "--port", str(port)], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, ONDRAVA_TOKEN=token))
    try:
        end = time.time() + 20
        while time.time() < end:
            try:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                conn.request("GET", "/health")
                if conn.getresponse().status == 200:
                    break
            except OSError:
                time.sleep(0.05)
        body = json.dumps({"id": 1, "method": "generate",
                           "params": params(os.path.join(OUT, "http.xlsx"),
                                            os.path.join(OUT, "http.md"))})
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        conn.request("POST", "/rpc", body=body, headers={"Content-Type": "application/json",
                                                         "Authorization": "Bearer " + token})
        r = conn.getresponse()
        response = json.loads(r.read())
        check("http status", r.status == 200, str(r.status))
        check("http result", "result" in response, str(response)[:2000])
        return response.get("result", {})
    finally:
        server.terminate()
        server.wait(timeout=20)


def cli_failures():
    p = subprocess.run([BINARY, "generate", BOM, "-o", os.path.join(OUT, "bad.xlsx")],
                       capture_output=True, timeout=60)
    err = p.stderr.decode(errors="replace")
    check("cli failure exit", p.returncode == 1, str(p.returncode))
    check("cli failure text", "ondrava generate: Schematic must be a .kicad_sch file: " + BOM +
          "\n" in err, err[-2000:])
    check("cli failure writes nothing", not os.path.exists(os.path.join(OUT, "bad.xlsx")))
    p = subprocess.run([BINARY, "generate"], capture_output=True, timeout=60)
    check("cli usage exit", p.returncode == 2, str(p.returncode))
    p = subprocess.run([BINARY, "generate", SCHEMATIC, "--lang", "fr"], capture_output=True,
                       timeout=60)
    check("cli bad option exit", p.returncode == 2, str(p.returncode))


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    try:
        stdio = via_stdio()
        cli_path, cli_json = via_cli()
        http_result = via_http()
        reference = workbook(os.path.join(OUT, "stdio.xlsx"))
        check("workbook entries", len(reference) >= 7, str(sorted(reference)))
        for name, path in (("cli", cli_path), ("http", os.path.join(OUT, "http.xlsx"))):
            other = workbook(path)
            check(f"{name} workbook entries", sorted(other) == sorted(reference))
            for entry, data in reference.items():
                check(f"{name} workbook {entry}", other.get(entry) == data)
        with open(os.path.join(OUT, "stdio.md"), "rb") as a, open(os.path.join(OUT, "cli.md"),
                                                                   "rb") as b:
            check("reports", a.read() == b.read())
        for name, result in (("cli --json", cli_json), ("http", http_result)):
            check(f"{name} rows", rows_of(result) == rows_of(stdio))
            check(f"{name} figures", all(result.get(k) == stdio.get(k) for k in (
                "input_type", "analysis_precision", "total_rows", "ap_high", "ap_medium",
                "ap_low")))
        cli_failures()
    finally:
        shutil.rmtree(OUT, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
