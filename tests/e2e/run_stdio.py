#!/usr/bin/env python3
"""Request/response transcripts against the real `ondrava` binary over stdio.

Each *.jsonl file in the transcript folder is one session: lines starting
with "> " are sent as they are; lines starting with "< " are the expected
responses, in order. An expected response matches when every member it names
is present with an equal value (objects compare recursively, lists element by
element with equal lengths); a text value "~re:<pattern>" matches by regular
expression. "#" lines are comments. "${ONDRAVA_SOURCE_DIR}" in a line stands
for the source folder, "${HOME}" for the home folder of the run: each session
runs with a fresh, empty one, so user settings written by one never reach
another.
A few behaviours that need process control (shutdown, huge lines, raw bytes)
are checked by the functions at the bottom.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

BINARY = sys.argv[1]
FOLDER = sys.argv[2]
failures = []


def matches(expected, actual):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(
            k in actual and matches(v, actual[k]) for k, v in expected.items())
    if isinstance(expected, list):
        return isinstance(actual, list) and len(expected) == len(actual) and all(
            matches(e, a) for e, a in zip(expected, actual))
    if isinstance(expected, str) and expected.startswith("~re:"):
        return isinstance(actual, str) and re.search(expected[4:], actual) is not None
    return expected == actual and type(expected) == type(actual)


def run(stdin_bytes, timeout=60, env=None):
    p = subprocess.run([BINARY], input=stdin_bytes, capture_output=True, timeout=timeout, env=env)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")


def check(name, cond, info=""):
    if not cond:
        failures.append(f"{name}: {info}")


# Placeholders a transcript may use for input files.
PLACEHOLDERS = {
    "${ONDRAVA_SOURCE_DIR}": os.environ.get("ONDRAVA_SOURCE_DIR", ""),
}


def expand(line, home):
    for name, value in dict(PLACEHOLDERS, **{"${HOME}": home}).items():
        line = line.replace(name, value)
    return line


def run_transcript(path):
    with tempfile.TemporaryDirectory(prefix="ondrava-e2e-home-") as home:
        run_transcript_in(path, home)


def run_transcript_in(path, home):
    sent, expected = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = expand(line.rstrip("\n"), home)
            if line.startswith("> "):
                sent.append(line[2:])
            elif line.startswith("< "):
                expected.append(json.loads(line[2:]))
    env = dict(os.environ, HOME=home)
    rc, out, err = run(("\n".join(sent) + "\n").encode("utf-8"), env=env)
    name = os.path.basename(path)
    check(name, rc == 0, f"exit status {rc}; stderr: {err[-2000:]}")
    got = [json.loads(l) for l in out.splitlines()]
    check(name, len(got) == len(expected), f"{len(got)} responses, expected {len(expected)}: {out}")
    for i, (e, g) in enumerate(zip(expected, got)):
        check(f"{name} response {i + 1}", matches(e, g), f"expected {e}, got {g}")


def shutdown_ends_process():
    p = subprocess.Popen([BINARY], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    p.stdin.write(b'{"id": 1, "method": "shutdown"}\n')
    p.stdin.flush()
    start = time.monotonic()
    line = p.stdout.readline()
    check("shutdown", json.loads(line) == {"id": 1, "result": {"status": "shutting_down"}}, line)
    try:
        rc = p.wait(timeout=5)  # stdin is still open: only the shutdown can end it
    except subprocess.TimeoutExpired:
        p.kill()
        check("shutdown", False, "process still running 5 s after shutdown")
        return
    elapsed = time.monotonic() - start
    check("shutdown", rc == 0, f"exit status {rc}")
    check("shutdown", 0.3 <= elapsed <= 3.0, f"ended after {elapsed:.2f} s")


def hostile_lines_do_not_end_the_loop():
    lines = [
        b"\xff\xfe\x00garbage",
        b'{"id": "\xc3\x28", "method": "ping"}',
        b"[" * 100000,
        b"x" * (100 * 1024 * 1024),
        b'{"id": 5, "method": "ping"}',
    ]
    rc, out, _ = run(b"\n".join(lines) + b"\n", timeout=120)
    got = [json.loads(l) for l in out.splitlines()]
    check("hostile", rc == 0, f"exit status {rc}")
    check("hostile", len(got) == 5, out[:2000])
    if len(got) == 5:
        check("hostile", all(g["error"]["code"] == -32000 for g in got[:3]), got[:3])
        check("hostile", got[3]["error"]["code"] == -32600, got[3])
        check("hostile", got[4] == {"id": 5, "result": {"status": "ok", "version": "0.1.0"}}, got[4])


def deep_nesting_is_refused():
    deep = b'{"id": ' + b"[" * 200000 + b"]" * 200000 + b', "method": "ping"}'
    rc, out, _ = run(deep + b'\n{"id": 2, "method": "ping"}\n', timeout=60)
    got = [json.loads(l) for l in out.splitlines()]
    check("deep nesting", rc == 0, f"exit status {rc}")
    check("deep nesting", len(got) == 2, out[:2000])
    if len(got) == 2:
        check("deep nesting", got[0]["error"] == {
            "code": -32000, "message": "Invalid JSON: nesting deeper than 512 levels"}, got[0])
        check("deep nesting", got[1]["result"]["status"] == "ok", got[1])


def bad_command_lines_exit_2():
    for args in (["--log-level", "VERBOSE"], ["--port", "eighty"], ["--port", "1.5"], ["--nope"]):
        p = subprocess.run([BINARY] + args, capture_output=True, timeout=30)
        check(f"argv {args}", p.returncode == 2, f"exit status {p.returncode}")
    p = subprocess.run([BINARY, "--help"], capture_output=True, timeout=30, text=True)
    check("--help", p.returncode == 0, p.returncode)
    for text in ("Ondrava JSON-RPC Server", "Run in HTTP mode (default for Tauri sidecar)",
                 "HTTP port (default: 8765)", "HTTP host (default: 127.0.0.1)",
                 "Log level (default: INFO)"):
        check("--help", text in p.stdout, f"missing {text!r}")


def stdout_carries_only_responses():
    rc, out, err = run(b'{"id":1,"method":"ping"}\n', timeout=30)
    check("stdout", out.count("\n") == 1, out)
    check("stderr", re.search(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO\] engine[.\w]*: "
                              r"Ondrava Server v0\.1\.0 starting \(log_level=INFO\)", err), err)


for name in sorted(os.listdir(FOLDER)):
    if name.endswith(".jsonl"):
        run_transcript(os.path.join(FOLDER, name))
shutdown_ends_process()
hostile_lines_do_not_end_the_loop()
deep_nesting_is_refused()
bad_command_lines_exit_2()
stdout_carries_only_responses()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("e2e stdio: all transcripts held")
