#!/usr/bin/env python3
"""End-to-end tests of HTTP.dll through kestrel-host.exe under Wine.

  windows_end_to_end.py CASE

The servers (the project's Python test server, squid) run here on the
Linux side, on loopback; kestrel-host.exe runs under Wine in the prefix the
environment names (scripts/wine-prefix.sh). Settings come from the
environment that CTest sets:
  KESTREL_HOST_EXE, KESTREL_PLUGIN_DLL   the Windows binaries under test
  KESTREL_ROOT_CERT_TOOL                 adds a CA to the prefix's root store
  KESTREL_EXIT_WHILE_RUNNING             ends its process with a read running
  KESTREL_TEST_SERVER                    http_test_server.py
  KESTREL_LINUX_HOST, KESTREL_LINUX_PLUGIN   the Linux build, for the manifest
"""
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HOST = os.environ["KESTREL_HOST_EXE"]
PLUGIN = os.environ["KESTREL_PLUGIN_DLL"]
WINE = shutil.which("wine") or "wine"


def windows_path(path):
    """The Wine name of a Linux path: Z: is the root of the Linux file system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_host(lines, progress=None, timeout=120, extra_args=()):
    args = [WINE, HOST]
    if progress:
        args += ["--progress", progress]
    args += list(extra_args) + [windows_path(PLUGIN)] + lines
    # Files, not pipes: the desktop process that Wine starts for the host's
    # window when none runs inherits the host's standard error and keeps it
    # open until it exits itself, minutes later on a busy prefix.
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        start = time.monotonic()
        code = subprocess.run(args, stdout=out_file, stderr=err_file, timeout=timeout,
                              stdin=subprocess.DEVNULL).returncode
        elapsed = time.monotonic() - start
        out_file.seek(0)
        err_file.seek(0)
        out = out_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
        err = err_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
    return code, out, err, elapsed


def run_host_timed(lines, timeout=150):
    """Like run_host, and when each line of the output came (seconds from the
    start), for a failure message that shows where the time went. The time
    returned runs to the host's exit, not to the end of its output (the
    desktop process that Wine may start meanwhile keeps the pipe open, see
    run_host)."""
    args = [WINE, HOST, windows_path(PLUGIN)] + lines
    start = time.monotonic()
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    stamped = []

    def read():
        for raw in process.stdout:
            stamped.append((time.monotonic() - start, raw.decode("utf-8", "replace").rstrip()))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        code = process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    exited = time.monotonic() - start
    # What the host wrote is in the pipe once it has exited.
    reader.join(5)
    lines_read = list(stamped)
    out = "\n".join(line for _, line in lines_read) + "\n"
    timeline = "".join(f"{t:7.3f} {line}\n" for t, line in lines_read
                       if not line.startswith("! p ="))
    timeline += f"{exited:7.3f} (exit {code})\n"
    if reader.is_alive():
        timeline += "(the output pipe was still open 5 s after the exit)\n"
    return code, out, timeline, exited


def notifications(out, variable):
    return re.findall(r'^! ' + re.escape(variable) + r' = "(.*)"$', out, flags=re.M)


class TestServer:
    """http_test_server.py on an ephemeral loopback port."""

    def __init__(self, cert=None, key=None):
        args = [sys.executable, os.environ["KESTREL_TEST_SERVER"]]
        if cert:
            args += ["--cert", cert, "--key", key]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        check(line.startswith("PORT "), f"the test server did not start: {line!r}")
        self.port = int(line.split()[1])

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Squid:
    """squid on a loopback port that asks for an account (basic_ncsa_auth),
    no cache; its access log shows every answer it gave."""

    SQUID = "/usr/sbin/squid"
    NCSA_AUTH = "/usr/lib/squid/basic_ncsa_auth"

    def __init__(self, user, password):
        for program in (self.SQUID, self.NCSA_AUTH):
            if not os.access(program, os.X_OK):
                raise Failure(f"{program} is not installed (scripts/setup.sh installs squid)")
        # A folder of its own: run as root, squid works as the "proxy" account,
        # which must be able to reach it.
        self.folder = tempfile.mkdtemp(prefix="kestrel-squid-")
        hashed = subprocess.run(["openssl", "passwd", "-apr1", password], check=True,
                                capture_output=True, text=True).stdout.strip()
        with open(os.path.join(self.folder, "passwd"), "w") as f:
            f.write(f"{user}:{hashed}\n")
        effective_user = ""
        if os.geteuid() == 0:
            import pwd
            account = pwd.getpwnam("proxy")
            for path in (self.folder, os.path.join(self.folder, "passwd")):
                os.chown(path, account.pw_uid, account.pw_gid)
            effective_user = "cache_effective_user proxy\n"
        self.process = None
        for _ in range(5):
            self.port = free_port()
            config = os.path.join(self.folder, "squid.conf")
            with open(config, "w") as f:
                f.write(f"http_port 127.0.0.1:{self.port}\n"
                        f"pid_filename {self.folder}/squid.pid\n"
                        f"cache_log {self.folder}/cache.log\n"
                        f"access_log stdio:{self.folder}/access.log\n"
                        f"coredump_dir {self.folder}\n"
                        "cache_store_log none\ncache deny all\ncache_mem 0 MB\n"
                        "logfile_rotate 0\npinger_enable off\nshutdown_lifetime 0 seconds\n"
                        "via on\nstrip_query_terms off\nforwarded_for delete\n"
                        f"auth_param basic program {self.NCSA_AUTH} {self.folder}/passwd\n"
                        "auth_param basic children 2 startup=1 idle=1\n"
                        "auth_param basic realm kestrel-test\n"
                        "acl loopback src 127.0.0.1/32\nacl account proxy_auth REQUIRED\n"
                        "http_access allow loopback account\nhttp_access deny all\n"
                        + effective_user)
            self.process = subprocess.Popen(
                [self.SQUID, "-N", "-n", f"kestrelwine{os.getpid()}", "-f", config],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            import socket
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                    return
                except OSError:
                    time.sleep(0.05)
            self.process.kill()
            self.process.wait()
        self.close()
        raise Failure("squid did not start")

    def log(self):
        with open(os.path.join(self.folder, "access.log"), errors="replace") as f:
            return f.read()

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def session(port, resource, *more):
    return [":load web", "web.host host=127.0.0.1", f"web.port port={port}",
            f"web.resource resource={resource}", *more]


# ---- Cases ------------------------------------------------------------------

def case_download(tmp):
    """A download into a new folder of a local file, with progress."""
    size = 3 * 1024 * 1024 + 17
    server = TestServer()
    try:
        target = os.path.join(tmp, "a", "b", "big.bin")
        code, out, err, _ = run_host(session(
            server.port, f"/big?size={size}",
            f"web.local path={windows_path(target)}", "web.bufferSize size=65536", "web.start",
            "web.setNotify event=onProgress result=p", "&web.read ->done", ":wait 60000",
            "web.stop"))
    finally:
        server.close()
    check(code == 0, f"kestrel-host exited with {code}: {err}")
    check(notifications(out, "done") == ["0"], f"read did not answer 0:\n{out}")
    progress = [int(v) for v in notifications(out, "p")]
    check(progress and progress == sorted(progress) and progress[-1] == size,
          f"progress not rising to {size}: {progress[:5]}...{progress[-3:]}")
    check(len(progress) >= size // 65536, f"only {len(progress)} progress notifications")
    with open(target, "rb") as f:
        data = f.read()
    pattern = b"abcdefghijklmnopqrstuvwxyz"
    want = (pattern * (size // len(pattern) + 1))[:size]
    check(data == want, f"the local file differs ({len(data)} bytes)")


def case_progress_bar(tmp):
    """The console progress bar of kestrel-host.exe while a download runs."""
    server = TestServer()
    try:
        code, out, err, _ = run_host(session(
            server.port, "/big?size=1000000", "web.bufferSize size=8192", "web.start",
            "web.setNotify event=onProgress result=p", "&web.read ->done", ":wait 60000"),
            progress="p", extra_args=["--total", "1000000"])
    finally:
        server.close()
    check(code == 0, f"kestrel-host exited with {code}: {err}")
    check("100%" in err and "[" in err, f"no progress bar on the console:\n{err}")
    check(notifications(out, "done") == ["0"], f"read did not answer 0:\n{out}")


def case_proxy_authentication(tmp):
    """Through a proxy that asks for an account: its 407, then one retry of
    the same request with the credentials, which squid lets through."""
    server = TestServer()
    proxy = Squid("kestrel", "s3cret")
    try:
        common = session(server.port, "/echo/proxied?x=1", "web.proxyServer server=127.0.0.1",
                         f"web.proxyPort port={proxy.port}")
        code, out, err, _ = run_host(common + [
            "web.start", "&web.read ->without", ":wait 30000",
            "web.getLastResponse result=status", "web.stop"])
        denied_without = proxy.log().count("TCP_DENIED/407")
        code2, out2, err2, _ = run_host(common + [
            "web.proxyUser userID=kestrel", "web.proxyPswd password=s3cret",
            "web.start", "&web.read ->with", ":wait 30000", "web.getBuffer result=body",
            "web.getLastResponse result=status", "web.stop"])
        log = proxy.log()
    finally:
        proxy.close()
        server.close()
    check(code == 0 and code2 == 0, f"kestrel-host failed: {err}{err2}")
    check(notifications(out, "without") == ["13"],
          f"without credentials the read did not answer 13 (proxy authentication):\n{out}")
    check('status = "407"' in out, f"the proxy's 407 was not reported:\n{out}")
    check(denied_without >= 1, f"squid denied nothing:\n{log}")
    check(notifications(out2, "with") == ["0"], f"with credentials the read failed:\n{out2}")
    check('status = "200"' in out2, f"not the origin's 200:\n{out2}")
    # With the account: denied first, then let through. (Wine's WinINet asks
    # again by itself on a 407 as well, so squid may deny more than once.)
    later = [line for line in log.splitlines() if "/echo/proxied" in line][denied_without:]
    answers = [m.group(1) for m in (re.search(r" TCP_\w+/(\d+) ", line) for line in later) if m]
    check(len(answers) >= 2 and set(answers[:-1]) == {"407"} and answers[-1] == "200",
          f"not 407 and then 200 for the request with the account:\n{log}")
    check(re.search(r"TCP_MISS/200 .* GET http://127\.0\.0\.1:\d+/echo/proxied\?x=1 kestrel ", log),
          f"squid did not pass the request on for the account:\n{log}")
    body = out2[out2.find("body = "):]
    check("Via: " in body and "squid" in body, f"the request did not come through squid:\n{out2}")
    check("Proxy-Authorization" not in body, "the proxy passed the credentials on to the server")


def make_ca(folder, name):
    ca_key, ca = os.path.join(folder, name + "-ca.key"), os.path.join(folder, name + "-ca.pem")
    key, csr = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".csr")
    cert, ext = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                # Wine's certificate check matches the host only against DNS
                # names, also for an address (Windows matches the IP entry).
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\n")
    steps = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
         "-days", "2", "-subj", f"/CN=Kestrel {name} Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
         "-subj", "/CN=127.0.0.1"],
        ["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", cert, "-days", "2", "-extfile", ext],
    ]
    for step in steps:
        subprocess.run(step, check=True, capture_output=True)
    return ca, cert, key


def case_https(tmp):
    """HTTPS checked strictly: trusted once the test CA is in the prefix's root store."""
    trusted_ca, cert, key = make_ca(tmp, "trusted")
    _, other_cert, other_key = make_ca(tmp, "untrusted")
    tool = os.environ["KESTREL_ROOT_CERT_TOOL"]
    done = subprocess.run([WINE, tool, windows_path(trusted_ca)], capture_output=True, timeout=60)
    check(done.returncode == 0, f"the CA could not be added: {done.stderr.decode(errors='replace')}")
    lines = ["web.protocol protocol=HTTPS", "web.start", "&web.read ->done", ":wait 30000",
             "web.getBuffer result=body", "web.stop"]
    good = TestServer(cert, key)
    bad = TestServer(other_cert, other_key)
    try:
        code, out, err, _ = run_host(session(good.port, "/x?body=secret%20page", *lines))
        code2, out2, err2, _ = run_host(session(bad.port, "/x?body=secret%20page", *lines))
    finally:
        good.close()
        bad.close()
    check(code == 0 and code2 == 0, f"kestrel-host failed: {err}{err2}")
    check(notifications(out, "done") == ["0"], f"HTTPS with the trusted CA failed:\n{out}")
    check('body = "secret page"' in out, f"the HTTPS body is missing:\n{out}")
    check(notifications(out2, "done") == ["7"],
          f"a certificate of an unknown CA was not refused with 7:\n{out2}")


def case_upload(tmp):
    """A multipart/form-data upload of a file with URL-encoded fields."""
    png = (b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0"
           + bytes(range(256)) * 40)
    path = os.path.join(tmp, "pic.dat")
    with open(path, "wb") as f:
        f.write(png)
    server = TestServer()
    try:
        code, out, err, _ = run_host(session(
            server.port, "/echo/upload", "web.method method=post",
            # Files go with URL-encoded fields only, and say so in a header.
            r'web.headers headers="Content-Type: application/x-www-form-urlencoded\r\n"',
            "web.request data=a=1&b=two",
            f"web.inputFile name=pic path={windows_path(path)}",
            f"web.local path={windows_path(os.path.join(tmp, 'echo.txt'))}",
            "web.bufferSize size=4096", "web.start", "&web.read ->done", ":wait 30000",
            "web.stop"))
    finally:
        server.close()
    check(code == 0, f"kestrel-host exited with {code}: {err}")
    check(notifications(out, "done") == ["0"], f"the upload failed:\n{out}")
    with open(os.path.join(tmp, "echo.txt"), "rb") as f:
        echo = f.read()
    head, _, body = echo.partition(b"\r\n\r\n")
    check(head.startswith(b"POST /echo/upload HTTP/1.1"), f"not a POST: {head[:80]!r}")
    m = re.search(rb"Content-Type: multipart/form-data; boundary=(\S+)", head)
    check(m is not None, f"no multipart content type:\n{head.decode(errors='replace')}")
    check(png in body, "the file's bytes are not in the body")
    file_part = body[body.find(b'name="pic"'):]
    # Wine's urlmon names PNG data "image/x-png" (the Linux build's libmagic
    # says "image/png"); the name is what the system answers, passed on as is.
    check(re.search(rb"^Content-type: image/x-png\r\n", file_part, flags=re.I | re.M) is not None,
          "the file part is not typed image/x-png:\n" + repr(file_part[:300]))
    for name, value in ((b"a", b"1"), (b"b", b"two")):
        field = rb'name="' + name + rb'"\r\n(?:[^\r\n]+\r\n)*\r\n' + value + rb"\r\n"
        check(re.search(field, body) is not None, f"the form field {name!r} is missing")
    m2 = re.search(rb"Content-Length: (\d+)", head)
    check(m2 is not None and int(m2.group(1)) == len(body), "the body length is wrong")


def case_manifest(tmp):
    """The manifest and the command list are the Linux build's, byte for byte."""
    linux_host = os.environ.get("KESTREL_LINUX_HOST", "")
    linux_plugin = os.environ.get("KESTREL_LINUX_PLUGIN", "")
    check(os.access(linux_host, os.X_OK) and os.path.exists(linux_plugin),
          f"the Linux build is needed for the comparison ({linux_host}, {linux_plugin}): "
          "run scripts/test.sh first")
    lines = [":get Plugin_Manifest", ":get Plugin_Commands", ":get Plugin_Version",
             ":get Min_Kestrel_Ver"]
    code, out, err, _ = run_host(lines)
    linux = subprocess.run([linux_host, linux_plugin] + lines, capture_output=True, timeout=60)
    check(code == 0 and linux.returncode == 0, f"a host failed: {err}")
    want = linux.stdout.decode("utf-8")
    check(len(want) > 10000, "the Linux manifest is too short")
    check(out == want, "the manifests differ:\n" + "".join(
        f"line {i}: {a!r} != {b!r}\n" for i, (a, b) in
        enumerate(zip(out.splitlines(), want.splitlines())) if a != b)[:2000])


def case_unload_while_running(tmp):
    """Unloading with commands running (a stalled read, a running download) ends
    promptly and cleanly.

    Under Wine, closing a request handle does not interrupt a read that is
    blocked in the socket (on Windows it does), so the stalled read keeps its
    worker until the library unloads: that waits for it for two seconds, then
    ends the thread, whose code is about to be unmapped."""
    server = TestServer()
    try:
        stalled = session(server.port, "/stall?size=100000&stall_after=5000",
                          "web.bufferSize size=1000", "web.start",
                          "web.setNotify event=onProgress result=p", "&web.read ->done",
                          ":sleep 300", ":unload web")
        code, out, timeline, elapsed = run_host_timed(stalled)
        check(code == 0, f"kestrel-host exited with {code} (a crash?):\n{timeline}")
        check("5000" in notifications(out, "p"), f"the read did not get going:\n{timeline}")
        # About 8 s: the host's own wait for the command (5 s), the
        # library's (2 s) and Wine's start and exit; the bound is for a hang.
        check(elapsed < 60, f"the unload during a stalled read took {elapsed:.1f} s:\n{timeline}")
        running = session(server.port, "/slow?size=2000000&piece=1000&piece_delay_ms=1",
                          "web.bufferSize size=1000", "web.start", "&web.read ->done",
                          ":sleep 300")
        code, out, timeline, elapsed = run_host_timed(running)
        check(code == 0, f"kestrel-host exited with {code} (a crash?):\n{timeline}")
        check(elapsed < 60, f"the unload during a download took {elapsed:.1f} s:\n{timeline}")
    finally:
        server.close()


def case_exit_while_running(tmp):
    """A process that ends while a read of the plug-in runs, without
    unloading it first, ends at once with its own exit code."""
    server = TestServer()
    try:
        for _ in range(3):
            # The output goes to a file, not a pipe (see run_host).
            with tempfile.TemporaryFile() as err:
                start = time.monotonic()
                process = subprocess.Popen([WINE, os.environ["KESTREL_EXIT_WHILE_RUNNING"],
                                            windows_path(PLUGIN), str(server.port)],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=err)
                try:
                    code = process.wait(timeout=50)
                except subprocess.TimeoutExpired:
                    process.kill()
                    code = process.wait()
                elapsed = time.monotonic() - start
                err.seek(0)
                check(code == 3, f"exited with {code}: {err.read().decode(errors='replace')}")
            # About 1 s; the bound is for a hang.
            check(elapsed < 30, f"the exit took {elapsed:.1f} s")
    finally:
        server.close()


def wine_reg(*args):
    done = subprocess.run([WINE, "reg", *args, "/f"], capture_output=True, timeout=60)
    check(done.returncode == 0, f"reg {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")


def wine_reg_default(key):
    """The default value of a registry key in the prefix, or None."""
    done = subprocess.run([WINE, "reg", "query", key, "/ve"], capture_output=True, timeout=60)
    m = re.search(r"REG_SZ\s+(.*?)\r?$", done.stdout.decode(errors="replace"), flags=re.M)
    return m.group(1) if done.returncode == 0 and m else None


def case_default_browser(tmp):
    """The system queries on the real registry and version resources: the
    program that opens .htm files, and the user's proxy settings."""
    fixtures = os.environ["KESTREL_VERSION_FIXTURES"]
    exe = windows_path(os.path.join(fixtures, "tiny_version.exe"))
    classes = r"HKLM\Software\Classes"  # Wine's HKEY_CLASSES_ROOT shows only these
    settings = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
    lines = [":load web", "web.getDefaultBrowser result=b", "web.getDefaultProxyServer result=s",
             "web.getDefaultProxyPort result=p"]
    # A fresh prefix associates no program with .htm files, and sets no proxy.
    code, out, err, _ = run_host(lines)
    check(code == 0, f"kestrel-host exited with {code}: {err}")
    check('b = ""' in out and 's = ""' in out and 'p = ""' in out,
          f"answers in Wine's own settings:\n{out}")
    stock = wine_reg_default(classes + r"\.htm")
    try:
        # Wine's own class for web pages opens winebrowser.exe, which has no
        # version resource: an empty description and version with the blank
        # between them (on Windows the browser names itself and its version).
        wine_reg("add", classes + r"\.htm", "/ve", "/d", "htmlfile")
        code, out, err, _ = run_host(lines[:2])
        check(code == 0 and 'b = " "' in out, f"not winebrowser's empty answer:\n{out}{err}")
        wine_reg("add", classes + r"\.htm", "/ve", "/d", "KestrelTestPage")
        wine_reg("add", classes + r"\KestrelTestPage\shell\open\command", "/ve", "/d",
                 f'"{exe}" -nohome "%1"')
        wine_reg("add", settings, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1")
        wine_reg("add", settings, "/v", "ProxyServer", "/d", "proxy.example:3128")
        code, out, err, _ = run_host(lines)
    finally:
        if stock is None:
            subprocess.run([WINE, "reg", "delete", classes + r"\.htm", "/f"], capture_output=True)
        else:
            subprocess.run([WINE, "reg", "add", classes + r"\.htm", "/ve", "/d", stock, "/f"],
                           capture_output=True)
        subprocess.run([WINE, "reg", "delete", classes + r"\KestrelTestPage", "/f"],
                       capture_output=True)
        subprocess.run([WINE, "reg", "add", settings, "/v", "ProxyEnable", "/t", "REG_DWORD",
                        "/d", "0", "/f"], capture_output=True)
        subprocess.run([WINE, "reg", "delete", settings, "/v", "ProxyServer", "/f"],
                       capture_output=True)
    check(code == 0, f"kestrel-host exited with {code}: {err}")
    check('b = "Kestrel Fixture Tool 0006.0000.12345.2180"' in out,
          f"not the fixture's description and version:\n{out}")
    check('s = "proxy.example"' in out and 'p = "3128"' in out, f"not the user's proxy:\n{out}")


CASES = {
    "Download": case_download,
    "ProgressBar": case_progress_bar,
    "ProxyAuthentication": case_proxy_authentication,
    "Https": case_https,
    "Upload": case_upload,
    "Manifest": case_manifest,
    "UnloadWhileRunning": case_unload_while_running,
    "ExitWhileRunning": case_exit_while_running,
    "DefaultBrowser": case_default_browser,
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} {'|'.join(CASES)}", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="kestrel-wine-") as tmp:
        try:
            CASES[sys.argv[1]](tmp)
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print(f"{sys.argv[1]}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
