#!/usr/bin/env python3
"""HTTP transcripts and process behaviour against the real `ondrava --http`.

Each *.txt file in the transcript folder is one session against a fresh
server: "> METHOD target [body]" sends a request, "< status [json]" is the
expected answer (JSON members compared as in run_stdio.py). The functions at
the bottom check what needs process control: the page, Host and Origin
refusals, signals, the shutdown method, and the three-port fallback.
"""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

BINARY = sys.argv[1]
FOLDER = sys.argv[2]
# Every server of these checks takes its access token from the environment,
# and every request sends it unless a check says otherwise.
TOKEN = "e2e-" + "5" * 40
failures = []


def check(name, cond, info=""):
    if not cond:
        failures.append(f"{name}: {info}")


def matches(expected, actual):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(
            k in actual and matches(v, actual[k]) for k, v in expected.items())
    if isinstance(expected, str) and expected.startswith("~re:"):
        return isinstance(actual, str) and re.search(expected[4:], actual) is not None
    return expected == actual and type(expected) == type(actual)


def port_run(n):
    """A port p such that p .. p+n-1 are free right now."""
    for _ in range(100):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        p = s.getsockname()[1]
        s.close()
        if p + n > 65535:
            continue
        held = []
        try:
            for q in range(p, p + n):
                t = socket.socket()
                t.bind(("127.0.0.1", q))
                held.append(t)
            return p
        except OSError:
            pass
        finally:
            for t in held:
                t.close()
    raise RuntimeError("no free port run")


class Server:
    def __init__(self, port, extra=(), token=TOKEN, home=None):
        env = dict(os.environ)
        if home:
            env["HOME"] = home
        env.pop("ONDRAVA_TOKEN", None)
        if token:
            env["ONDRAVA_TOKEN"] = token
        self.proc = subprocess.Popen([BINARY, "--http", "--port", str(port), *extra],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.requested = port

    def wait_bound(self, port, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                return False
            try:
                if request(port, "GET", "/health")[0] == 200:
                    return True
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self, sig=signal.SIGTERM, timeout=20):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
        return self.proc.returncode, out.decode(), err.decode("utf-8", "replace")


def request(port, method, target, body=None, headers=None, token=TOKEN):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = dict(headers or {})
    if token and "Authorization" not in headers:
        headers["Authorization"] = "Bearer " + token
    try:
        data = body.encode("utf-8") if isinstance(body, str) else body
        conn.request(method, target, body=data, headers=headers)
        r = conn.getresponse()
        return r.status, r.read(), {k.lower(): v for k, v in r.getheaders()}
    finally:
        conn.close()


def run_transcript(path):
    name = os.path.basename(path)
    port = port_run(1)
    server = Server(port)
    if not server.wait_bound(port):
        rc, _, err = server.stop()
        check(name, False, f"server did not start (rc {rc}): {err[-2000:]}")
        return
    pending = None
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("> "):
                parts = line[2:].split(" ", 2)
                pending = (parts[0], parts[1], parts[2] if len(parts) > 2 else None)
            elif line.startswith("< "):
                method, target, body = pending
                status, got, _ = request(port, method, target, body)
                want = line[2:].split(" ", 1)
                where = f"{name}:{n} {method} {target}"
                check(where, status == int(want[0]), f"status {status}, body {got[:300]!r}")
                if len(want) > 1:
                    try:
                        actual = json.loads(got)
                    except ValueError:
                        actual = None
                    check(where, matches(json.loads(want[1]), actual), f"got {got[:300]!r}")
    rc, _, err = server.stop()
    check(name, rc == 0, f"exit status {rc} after SIGTERM")


def check_signals_and_logs():
    for sig, text in ((signal.SIGTERM, "Received signal 15, shutting down..."),
                      (signal.SIGINT, "Shutting down...")):
        port = port_run(1)
        server = Server(port)
        ok = server.wait_bound(port)
        check(f"signal {sig}", ok, "server did not start")
        rc, out, err = server.stop(sig)
        check(f"signal {sig}", rc == 0, f"exit status {rc}")
        check(f"signal {sig}", text in err, err[-2000:])
        check(f"signal {sig}", out == "", f"stdout must stay empty: {out!r}")
        for line in (f"Ondrava Web UI: http://127.0.0.1:{port}/",
                     f"HTTP JSON-RPC server listening on http://127.0.0.1:{port}/rpc",
                     f"Health check: http://127.0.0.1:{port}/health"):
            check(f"start-up log ({sig})", line in err, line)


def check_page_and_safety():
    port = port_run(1)
    server = Server(port)
    server.wait_bound(port)
    status, body, headers = request(port, "GET", "/index.html#top")
    check("page", status in (200, 500), f"status {status}")
    check("page", headers.get("content-type") == "text/html; charset=utf-8", headers)
    if status == 500:  # a build without web/index.html
        check("fallback page", b"Web UI failed to load" in body, body[:200])
    else:
        check("page", body.lstrip().lower().startswith(b"<!doctype html"), body[:80])
    status, _, _ = request(port, "GET", "/health", headers={"Host": f"evil.example:{port}"})
    check("DNS rebinding", status == 403, f"status {status}")
    status, body, headers = request(port, "POST", "/rpc", '{"id":1,"method":"ping"}',
                                    {"Origin": "http://evil.example"})
    check("foreign origin", status == 403, f"status {status}")
    check("no wildcard", "access-control-allow-origin" not in headers, headers)
    own = f"http://localhost:{port}"
    status, body, headers = request(port, "POST", "/rpc", '{"id":1,"method":"ping"}',
                                    {"Origin": own, "Host": f"localhost:{port}"})
    check("own origin", status == 200 and headers.get("access-control-allow-origin") == own,
          f"{status} {headers}")
    # Too large: refused from the headers alone.
    conn = socket.create_connection(("127.0.0.1", port), timeout=30)
    conn.sendall((f"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                  f"Authorization: Bearer {TOKEN}\r\n"
                  "Content-Length: 10485761\r\n\r\n").encode())
    raw = b""
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        raw += chunk
    conn.close()
    check("413", raw.startswith(b"HTTP/1.1 413"), raw[:200])
    check("413", b"Request body too large (10485761 bytes)" in raw, raw[-300:])
    # A multipart upload from a plain browser form.
    boundary = "b0undary"
    form = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; "
            f"filename=\"dir/e2e-upload.csv\"\r\n\r\nRef,Value\r\nR1,10k\r\n--{boundary}--\r\n")
    status, body, _ = request(port, "POST", "/upload", form,
                              {"Content-Type": f"multipart/form-data; boundary={boundary}"})
    check("upload", status == 200, f"{status} {body[:300]!r}")
    if status == 200:
        answer = json.loads(body)
        check("upload", answer["filename"] == "e2e-upload.csv", answer)
        with open(answer["path"], encoding="utf-8", newline="") as f:
            check("upload", f.read() == "Ref,Value\r\nR1,10k", answer["path"])
        os.remove(answer["path"])
    server.stop()


def check_token():
    """The token: printed with the page address (never logged), required by
    /rpc and /upload, recorded in a private run file; --no-token for scripts."""
    # A home of its own: other tests running meanwhile write run files too.
    home = os.path.join(os.path.expanduser("~"), "e2e-http-token-%d" % os.getpid())
    os.makedirs(home, exist_ok=True)
    run_file = os.path.join(home, ".ondrava", "http_service.json")
    ping = '{"id":1,"method":"ping"}'
    for name, token, extra in (("from the environment", TOKEN, ()), ("made at start", None, ())):
        port = port_run(1)
        server = Server(port, extra, token=token, home=home)
        check(f"token {name}", server.wait_bound(port), "server did not start")
        try:
            with open(run_file, encoding="utf-8") as f:
                info = json.load(f)
            mode = os.stat(run_file).st_mode & 0o777
        except (OSError, ValueError) as e:
            info, mode = {}, None
            check(f"run file {name}", False, str(e))
        check(f"run file {name}", mode == 0o600, oct(mode or 0))
        check(f"run file {name}", os.stat(os.path.dirname(run_file)).st_mode & 0o777 == 0o700)
        check(f"run file {name}", info.get("port") == port, info)
        used = token or info.get("token", "")
        check(f"token {name}", token is not None or re.fullmatch("[0-9a-f]{64}", used), used)
        check(f"run file {name}", info.get("token") == used, info)
        status, body, _ = request(port, "GET", "/health", token=None)
        check(f"health {name}", status == 200 and json.loads(body).get("instance") ==
              info.get("instance"), body)
        for label, auth, want in (("no token", None, 401), ("wrong token", "nope", 401),
                                  ("the token", used, 200)):
            status, body, headers = request(port, "POST", "/rpc", ping, token=auth)
            check(f"rpc with {label} ({name})", status == want, f"{status} {body[:200]!r}")
        status, _, _ = request(port, "POST", "/upload", "x", {"Content-Type":
                               "multipart/form-data; boundary=b"}, token=None)
        check(f"upload without token ({name})", status == 401, status)
        status, _, headers = request(port, "GET", "/", token=None)
        check(f"page open ({name})", status in (200, 500), status)
        check(f"page not framed ({name})", headers.get("x-frame-options") == "DENY", headers)
        check(f"page policy ({name})", headers.get("content-security-policy", "")
              .startswith("default-src 'none'"), headers)
        rc, out, err = server.stop()
        check(f"address printed ({name})",
              f"Open the page at: http://127.0.0.1:{port}/#token={used}" in err, err[-1500:])
        log = os.path.join(home, ".ondrava", "logs", "engine.log")
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                check(f"token never logged ({name})", used not in f.read())
        check(f"run file removed ({name})", not os.path.exists(run_file))
    port = port_run(1)
    server = Server(port, ("--no-token",), token=None, home=home)
    server.wait_bound(port)
    status, body, _ = request(port, "POST", "/rpc", ping, token=None)
    check("--no-token", status == 200, f"{status} {body[:200]!r}")
    _, _, err = server.stop()
    check("--no-token address", f"Open the page at: http://127.0.0.1:{port}/\n" in err,
          err[-1500:])
    shutil.rmtree(home, ignore_errors=True)


def check_shutdown_method():
    port = port_run(1)
    server = Server(port)
    server.wait_bound(port)
    status, body, _ = request(port, "POST", "/rpc", '{"id":9,"method":"shutdown"}')
    check("shutdown", status == 200 and json.loads(body)["result"]["status"] == "shutting_down",
          body)
    try:
        rc = server.proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        rc = None
    check("shutdown", rc == 0, f"exit status {rc}")
    server.stop()


def check_port_fallback():
    p = port_run(4)
    servers = []
    try:
        for i in range(3):
            s = Server(p)
            servers.append(s)
            check(f"fallback {i}", s.wait_bound(p + i), f"instance {i} did not bind {p + i}")
        fourth = Server(p)
        try:
            rc = fourth.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            rc = None
        _, _, err = fourth.stop()
        check("all ports taken", rc == 1, f"exit status {rc}")
        check("all ports taken", f"All ports {p}-{p + 2} in use, cannot start server" in err,
              err[-2000:])
        check("all ports taken", f"Port {p} in use (" in err and f"trying port {p + 1}" in err,
              err[-2000:])
    finally:
        for s in servers:
            s.stop()


def check_sigterm_on_any_thread():
    """SIGTERM stops the server whichever of its threads the kernel hands it
    to, including the one that waits for signals (its read is interrupted)."""
    import ctypes
    import platform
    tgkill = {"x86_64": 234, "aarch64": 131}.get(platform.machine())
    if tgkill is None:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    index = 0
    while True:
        port = port_run(1)
        server = Server(port)
        ok = server.wait_bound(port)
        check("sigterm on a thread", ok, "server did not start")
        pid = server.proc.pid
        tids = sorted(int(t) for t in os.listdir(f"/proc/{pid}/task"))
        if index >= len(tids):
            server.stop()
            return
        libc.syscall(tgkill, pid, tids[index], signal.SIGTERM)
        try:
            rc = server.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            rc = None
        rc2, _, err = server.stop(signal.SIGKILL)
        check(f"sigterm on thread {index} of {len(tids)}", rc == 0,
              f"exit status {rc if rc is not None else 'none: still running after 10 s'}\n{err[-1500:]}")
        index += 1


for entry in sorted(os.listdir(FOLDER)):
    if entry.endswith(".txt"):
        run_transcript(os.path.join(FOLDER, entry))
check_signals_and_logs()
check_sigterm_on_any_thread()
check_page_and_safety()
check_token()
check_shutdown_method()
check_port_fallback()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("e2e.http: all checks passed")
