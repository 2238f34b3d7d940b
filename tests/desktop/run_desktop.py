#!/usr/bin/env python3
"""The desktop application as a user meets it, against the real binaries.

    run_desktop.py window   DESKTOP SERVICE OUTDIR   native window under Xvfb
    run_desktop.py browser  DESKTOP SERVICE OUTDIR   no display: browser fallback
    run_desktop.py noserver DESKTOP SERVICE OUTDIR   no server comes up: exit status 1

window: a stale `ondrava --http` holds the port; the desktop app must stop it,
start its own server, open its window (screenshot in OUTDIR) and give the page
a bridge whose calls reach the native side and come back with the dialog's
answer (a test hook answers the dialogs). SIGTERM closes the window, which ends
the process and frees the port.

browser: without a display the app opens the page with xdg-open (a stand-in on
PATH records the address) and keeps serving until Ctrl+C.

noserver: the port and the next two are held by something that never answers:
after the health wait the app writes its two error lines and exits with 1.

Xvfb, ImageMagick or x11-utils missing fails the window test, unless ONDRAVA_SKIP_DESKTOP_TESTS=1 is set
(then it exits 77, which CTest reports as skipped).
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)


def free_port():
    # Three consecutive free ports, so the service's own fallback ports
    # cannot land on somebody else's server either.
    for _ in range(100):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port > 65000:
            continue
        ok = True
        for k in (1, 2):
            with socket.socket() as s:
                try:
                    s.bind(("127.0.0.1", port + k))
                except OSError:
                    ok = False
        if ok:
            return port
    raise RuntimeError("no free port")


def port_in_use(port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


def health(port):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/health", timeout=2) as r:
            return r.status, json.loads(r.read())
    except Exception as e:  # noqa: BLE001 - any failure means "not healthy"
        return 0, str(e)


class Lines:
    """Collects a stream's lines on a thread; wait_for blocks for a match."""

    def __init__(self, stream, echo_prefix):
        self.lines = []
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._pump, args=(stream, echo_prefix), daemon=True)
        self.thread.start()

    def _pump(self, stream, prefix):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            print(prefix, line, flush=True)
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()

    def wait_for(self, pred, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    if pred(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def text(self):
        with self.cond:
            return "\n".join(self.lines)


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        raise RuntimeError("Xvfb did not report a display")
    return xvfb, ":" + number.decode().strip()


def base_env():
    env = dict(os.environ)
    env["GSETTINGS_BACKEND"] = "memory"  # no dconf session under Xvfb
    env["NO_AT_BRIDGE"] = "1"
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DISPLAY", None)
    return env


BRIDGE_CHECK = r"""
(async () => {
  const report = (m) => window.webkit.messageHandlers.ondravaTest.postMessage(m);
  const until = async (cond, ms) => {
    const end = Date.now() + ms;
    while (!cond() && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    return cond();
  };
  try {
    const b = window.pywebview;
    report({step: 'bridge', present: !!(b && b.api), ops: b && b.api ? Object.keys(b.api) : []});
    if (REAL_PAGE) {
      // The page's own Browse... buttons: a chosen path fills the field, a
      // cancelled dialog leaves it as it was.
      const schematic = document.getElementById('schematic-path');
      const lint = document.getElementById('lint-path');
      document.getElementById('browse-schematic').click();
      await until(() => schematic.value !== '', 20000);
      const first = schematic.value;
      document.getElementById('browse-schematic').click();
      document.getElementById('browse-lint').click();
      await until(() => lint.value !== '', 20000);
      await new Promise((r) => setTimeout(r, 300));
      report({step: 'page', title: document.title, schematic: first,
              after_cancel: schematic.value, lint: lint.value});
      // The format guide is a page of the same origin in a frame: the
      // window's navigation rules must let it in.
      document.getElementById('guide-link').click();
      const frame = document.getElementById('guide-frame');
      const guideText = () => {
        try {
          const d = frame.contentDocument;
          return d && d.location.pathname.startsWith('/docs/') && d.body ? d.body.innerText : '';
        } catch (e) { return ''; }
      };
      await until(() => guideText().length > 200, 20000);
      report({step: 'guide', path: frame.contentDocument.location.pathname,
              chars: guideText().length});
      document.getElementById('guide-close').click();
    }
    // A navigation away from the service's origin is refused: the page
    // stays. (localhost is another origin, answered at once by the service.)
    const before = location.href;
    location.href = location.origin.replace('127.0.0.1', 'localhost') + '/health';
    await new Promise((r) => setTimeout(r, 1500));
    report({step: 'navigation', stayed: location.href === before});
    try { b.api.browse_schematic = () => 'hijacked'; } catch (e) {}
    for (const op of ['browse_schematic', 'browse_bom', 'browse_output', 'browse_folder',
                      'browse_lint_file', 'browse_netlist']) {
      const result = await b.api[op]();
      report({step: 'call', op, result});
    }
    let refused = '';
    try {
      await window.webkit.messageHandlers.ondravaBridge.postMessage('remove_everything');
    } catch (e) { refused = String(e && e.message || e); }
    report({step: 'unknown', refused});
    report({step: 'done', title: document.title});
  } catch (e) {
    report({step: 'error', message: String(e && e.stack || e)});
  }
})();
"""


def page_status(port):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code
    except Exception:  # noqa: BLE001
        return 0


def check_window(display):
    """The window as the X server sees it: title, size and minimum size."""
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                          timeout=30).stdout
    lines = [l.split() for l in tree.splitlines() if '"Ondrava":' in l]
    check(len(lines) == 1, f"one window titled Ondrava: {lines}")
    if len(lines) != 1:
        return
    window_id = lines[0][0]
    check(any(w.startswith("900x720+") for w in lines[0]), f"the window is 900 x 720: {lines[0]}")
    hints = subprocess.run(["xprop", "-id", window_id, "WM_NORMAL_HINTS"], env=env,
                           capture_output=True, text=True, timeout=30).stdout
    check("program specified minimum size: 600 by 500" in hints,
          f"the window's minimum size is 600 x 500: {hints!r}")


def test_window(desktop, service, outdir):
    if any(shutil.which(t) is None for t in ("Xvfb", "import", "xwininfo", "xprop")):
        if os.environ.get("ONDRAVA_SKIP_DESKTOP_TESTS") == "1":
            print("SKIP: Xvfb, ImageMagick or x11-utils missing and ONDRAVA_SKIP_DESKTOP_TESTS=1")
            return SKIP
        print("FAIL: Xvfb, ImageMagick and x11-utils are needed (scripts/install-deps installs them;"
              " set ONDRAVA_SKIP_DESKTOP_TESTS=1 to skip)")
        return 1

    port = free_port()
    work = tempfile.mkdtemp(prefix="desktop-test-")
    answers = [os.path.join(work, "board.kicad_sch"), "", os.path.join(work, "out.xlsx"),
               work, os.path.join(work, "fmea.xlsx"), os.path.join(work, "board.net")]

    # The stale service and the desktop app share a home of their own: the
    # app stops the stale service with the token from its run file there,
    # whatever other tests running meanwhile write to theirs.
    home = os.path.join(work, "home")
    os.makedirs(home)
    stale = subprocess.Popen([service, "--http", "--port", str(port)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, HOME=home))
    for _ in range(100):
        if health(port)[0] == 200:
            break
        time.sleep(0.1)
    check(health(port)[0] == 200, "the stale service answers before the desktop app starts")
    # Both processes carry the same compiled-in page: with it, the page's own
    # buttons are driven too (a build without the page serves its fallback).
    real_page = page_status(port) == 200
    page_answers = [os.path.join(work, "page board.kicad_sch"), "",
                    os.path.join(work, "page fmea.xlsx")]
    script = os.path.join(work, "bridge_check.js")
    with open(script, "w") as f:
        f.write(BRIDGE_CHECK.replace("REAL_PAGE", "true" if real_page else "false"))

    xvfb, display = start_xvfb()
    app = None
    try:
        env = base_env()
        env["HOME"] = home
        env["DISPLAY"] = display
        env["ONDRAVA_DESKTOP_TEST_SCRIPT"] = script
        env["ONDRAVA_DESKTOP_TEST_DIALOG_ANSWER"] = "\n".join(
            (page_answers if real_page else []) + answers)
        app = subprocess.Popen([desktop, "--port", str(port)], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out = Lines(app.stdout, "out|")
        err = Lines(app.stderr, "err|")

        check(err.wait_for(lambda l: l.endswith(f"Port {port} is now free"), 30) is not None,
              "the stale instance was shut down")
        try:
            stale.wait(10)
        except subprocess.TimeoutExpired:
            pass
        check(stale.poll() == 0, f"the stale service ended with status 0 (got {stale.poll()})")

        done = out.wait_for(lambda l: '"step":"done"' in l or '"step":"error"' in l, 90)
        check(done is not None and '"step":"done"' in done, f"the page script finished: {done}")
        reports = [json.loads(l.split(" ", 1)[1]) for l in out.lines if l.startswith("TEST-REPORT ")]
        by_step = {}
        for r in reports:
            by_step.setdefault(r["step"], []).append(r)
        bridge = by_step.get("bridge", [{}])[0]
        check(bridge.get("present") is True, "the page sees window.pywebview.api")
        check(bridge.get("ops") == ["browse_schematic", "browse_bom", "browse_output",
                                    "browse_folder", "browse_lint_file", "browse_netlist"],
              f"the six operations are published: {bridge.get('ops')}")
        calls = {r["op"]: r["result"] for r in by_step.get("call", [])}
        check(calls == {"browse_schematic": answers[0], "browse_bom": None,
                        "browse_output": answers[2], "browse_folder": answers[3],
                        "browse_lint_file": answers[4], "browse_netlist": answers[5]},
              f"each call resolves with the dialog's answer, null when cancelled: {calls}")
        if real_page:
            page = by_step.get("page", [{}])[0]
            check(page.get("title") == "Ondrava — DFMEA", f"the page is shown: {page}")
            check(page.get("schematic") == page_answers[0],
                  f"Browse... fills the schematic field: {page.get('schematic')!r}")
            check(page.get("after_cancel") == page_answers[0],
                  f"a cancelled dialog keeps the previous path: {page.get('after_cancel')!r}")
            check(page.get("lint") == page_answers[2],
                  f"Browse... in the lint tab fills its field: {page.get('lint')!r}")
            guide = by_step.get("guide", [{}])[0]
            check(guide.get("path", "").startswith("/docs/input_format_guide_")
                  and guide.get("chars", 0) > 200, f"the format guide shows in its frame: {guide}")
        else:
            print("note: this build carries no web page; the page's buttons were not driven")
        check(by_step.get("navigation", [{}])[0].get("stayed") is True,
              "a navigation to another origin is refused")
        refused = by_step.get("unknown", [{}])[0].get("refused", "")
        check("Unknown bridge operation" in refused, f"an unknown operation is refused: {refused!r}")
        for op in ("browse_schematic", "browse_bom", "browse_output", "browse_folder",
                   "browse_lint_file", "browse_netlist"):
            check(err.wait_for(lambda l, op=op: l.endswith(f"Bridge call {op}"), 1) is not None,
                  f"the native side received {op}")
        check(err.wait_for(lambda l: l.endswith("Bridge call browse_bom answered null"), 1)
              is not None, "the cancelled dialog answered null on the native side")

        check_window(display)

        os.makedirs(outdir, exist_ok=True)
        shot = os.path.join(outdir, "desktop-window.png")
        subprocess.run(["import", "-display", display, "-window", "root", shot], check=True,
                       timeout=60)
        colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True,
                                 text=True, timeout=60).stdout.strip()
        print("screenshot:", shot, "colours:", colours, flush=True)
        check(colours.isdigit() and int(colours) > 16, f"the window shows a page ({colours} colours)")

        app.send_signal(signal.SIGTERM)
        try:
            rc = app.wait(30)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, f"closing the window ends the app with status 0 (got {rc})")
        out.thread.join(5)
        err.thread.join(5)
        check("Window closed — shutting down" in err.text(), "the app logs the window's close")
        check(not port_in_use(port), "the port is free once the window is closed")
    finally:
        for p in (app, stale):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if FAILURES else 0


def test_browser(desktop, service, outdir):
    port = free_port()
    work = tempfile.mkdtemp(prefix="desktop-browser-")
    opened = os.path.join(work, "opened.txt")
    fake = os.path.join(work, "xdg-open")
    with open(fake, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{opened}"\n')
    os.chmod(fake, 0o755)
    for name in ("open",):  # macOS spelling, in case
        os.symlink(fake, os.path.join(work, name))
    env = base_env()
    env["PATH"] = work + os.pathsep + env.get("PATH", "")
    app = subprocess.Popen([desktop, "--port", str(port)], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    out = Lines(app.stdout, "out|")
    err = Lines(app.stderr, "err|")
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not os.path.exists(opened):
            time.sleep(0.1)
        time.sleep(0.2)
        text = open(opened).read() if os.path.exists(opened) else ""
        # The address carries the token of the service the app started.
        check(re.fullmatch(rf"http://127\.0\.0\.1:{port}/#token=[0-9a-f]{{64}}\n", text),
              f"the page address went to the browser: {text!r}")
        status, body = health(port)
        check(status == 200 and isinstance(body, dict) and body.get("status") == "ok"
              and body.get("version") == "0.1.0",
              f"the server keeps serving in browser mode: {status} {body}")
        check(err.wait_for(lambda l: "opening the browser instead" in l, 5) is not None,
              "the fallback is logged as a warning")
        app.send_signal(signal.SIGINT)
        try:
            rc = app.wait(30)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, f"Ctrl+C ends the app with status 0 (got {rc})")
        err.thread.join(5)
        out.thread.join(5)
        check(err.text().endswith("Shutting down..."), "Ctrl+C is logged as the last line")
        check(out.text() == "", "nothing is written to standard output")
        check(not port_in_use(port), "the port is free afterwards")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if FAILURES else 0


def test_no_server(desktop, service, outdir):
    # Three consecutive ports held by listeners that never answer: the
    # shutdown request goes unanswered, the app's own server cannot bind, and
    # the health wait runs out with the real 15-second limit.
    port = free_port()
    holders = []
    for k in range(3):
        s = socket.socket()
        s.bind(("127.0.0.1", port + k))
        s.listen(128)  # room for every probe: none is ever accepted
        holders.append(s)
    work = tempfile.mkdtemp(prefix="desktop-noserver-")
    opened = os.path.join(work, "opened.txt")
    fake = os.path.join(work, "xdg-open")
    with open(fake, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{opened}"\n')
    os.chmod(fake, 0o755)
    env = base_env()
    env["PATH"] = work + os.pathsep + env.get("PATH", "")
    try:
        run = subprocess.run([desktop, "--port", str(port)], env=env, capture_output=True,
                             timeout=90)
        err = run.stderr.decode("utf-8", "replace")
        print(err)
        check(run.returncode == 1, f"the app exits with status 1 (got {run.returncode})")
        check(err.endswith("ERROR: Ondrava server failed to start.\n"
                           "Please check the logs for details.\n"),
              "the two error lines end standard error")
        for line in (f"Port {port} is in use — sending shutdown to stale server...",
                     f"Port {port} still in use after shutdown attempt",
                     f"All ports {port}-{port + 2} in use, cannot start server",
                     "Server failed to start within timeout"):
            check(line in err, f"logged: {line}")
        check(run.stdout == b"", "nothing is written to standard output")
        check(not os.path.exists(opened), "no browser was opened")
    finally:
        for s in holders:
            s.close()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if FAILURES else 0


def main():
    modes = {"window": test_window, "browser": test_browser, "noserver": test_no_server}
    if len(sys.argv) != 5 or sys.argv[1] not in modes:
        print(__doc__)
        return 2
    mode, desktop, service, outdir = sys.argv[1:]
    rc = modes[mode](desktop, service, outdir)
    if rc == 0:
        print("PASS")
    return rc


if __name__ == "__main__":
    sys.exit(main())
