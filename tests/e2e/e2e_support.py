"""Shared pieces of the end-to-end tests: running the Windows programs under Wine.

The tests expect DISPLAY and WINEPREFIX to be set up already (wine_env.sh does it)
and the `windows` build in the folder named by ORVEX_WINDOWS_BUILD.
"""
import atexit
import os
import re
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("ORVEX_WINDOWS_BUILD", ROOT / "build" / "windows"))
EXE = BUILD / "orvex_render" / "OrvexRender.exe"
E2E = BUILD / "tests" / "e2e"
HOST = E2E / "ArchiCAD_standin.exe"      # its executable name marks it as ArchiCAD
OTHER = E2E / "cadhost_standin.exe"      # the same program under a neutral name
# On Windows itself the programs run directly; elsewhere through Wine.
UNDER_WINE = os.name != "nt"
RUNNER = ["wine"] if UNDER_WINE else []


class Results:
    """Counts checks and prints the closing line the CI reads."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
            print(f"ok: {what}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL: {what} {detail}", flush=True)
        return condition

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 else 1


def wine(*args, capture_output=False, timeout=None, **kwargs):
    """Runs a Windows program to its end. With capture_output its streams are read until
    the program has ended, not until the pipes close: Wine hands them on to the helpers
    it starts for the program (its desktop process), which outlive it."""
    if not capture_output:
        return subprocess.run([*RUNNER, *map(str, args)], timeout=timeout, **kwargs)
    process = start(*args, **kwargs)
    try:
        out, err = read_to_exit(process, timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


def start(*args, cwd=None):
    """Starts a Windows program; its stdout and stderr are pipes of bytes."""
    return subprocess.Popen([*RUNNER, *map(str, args)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=cwd)


def read_to_exit(process, timeout):
    """Everything the process writes to stdout and stderr until it has ended and its
    last bytes are read; raises subprocess.TimeoutExpired when it is still running after
    timeout seconds (None: no limit)."""
    streams = {process.stdout: bytearray(), process.stderr: bytearray()}
    selector = selectors.DefaultSelector()
    for stream in streams:
        selector.register(stream, selectors.EVENT_READ)
    deadline = None if timeout is None else time.monotonic() + timeout
    try:
        while selector.get_map():
            ended = process.poll() is not None
            events = selector.select(timeout=0.2)
            if not events and ended:
                break  # ended before this wait, and nothing more came
            for key, _ in events:
                chunk = os.read(key.fileobj.fileno(), 65536)
                if chunk:
                    streams[key.fileobj] += chunk
                else:
                    selector.unregister(key.fileobj)
            if not ended and deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(process.args, timeout,
                                                bytes(streams[process.stdout]))
    finally:
        selector.close()
    # Both pipes can end just before the process does.
    remaining = None if deadline is None else max(0.0, deadline - time.monotonic())
    try:
        process.wait(remaining)
    except subprocess.TimeoutExpired:
        raise subprocess.TimeoutExpired(process.args, timeout,
                                        bytes(streams[process.stdout])) from None
    return bytes(streams[process.stdout]), bytes(streams[process.stderr])


def temporary_folder(prefix):
    """A new folder that is removed when the test script ends."""
    folder = Path(tempfile.mkdtemp(prefix=prefix))
    atexit.register(shutil.rmtree, folder, True)
    return folder


def fresh_copy_of_exe(folder=None):
    """The program in a folder of its own (a new one unless given), so that its base
    folder is ours."""
    folder = folder or temporary_folder("orvex_e2e_")
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy2(EXE, folder / EXE.name)
    return folder, folder / EXE.name


def record_browser_urls():
    """Points Wine's browser launcher at a script that writes each URL to a file."""
    folder = temporary_folder("orvex_browser_")
    log = folder / "urls.txt"
    script = folder / "record_url.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n')
    script.chmod(0o755)
    write_registry_value(r"HKCU\Software\Wine\WineBrowser", "Browsers", "REG_SZ", script)
    return log


def write_registry_value(key, name, kind, data):
    """Sets a value in the Wine prefix's registry, e.g. ("HKCU\\...", "LogPixels",
    "REG_DWORD", 144)."""
    # In a prefix that is still settling after its creation the first write can fail.
    for _ in range(5):
        if wine("reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f",
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(1)
    raise RuntimeError(f"{key}\\{name} could not be written")


def read_registry_value(key, name):
    """The value's data as `reg query` shows it (a REG_DWORD as 0x...), or None."""
    run = wine("reg", "query", key, "/v", name, capture_output=True, timeout=60)
    for line in run.stdout.decode(errors="replace").splitlines():
        parts = line.split()
        if run.returncode == 0 and len(parts) >= 3 and parts[0] == name:
            return parts[2]
    return None


def delete_registry_value(key, name):
    wine("reg", "delete", key, "/v", name, "/f", stdout=subprocess.DEVNULL,
         stderr=subprocess.DEVNULL)


def read_until(process, marker, timeout):
    """Reads stdout until a line holding marker arrives; gives every byte read."""
    data = b""
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    deadline = time.monotonic() + timeout
    while marker not in data and time.monotonic() < deadline:
        if not selector.select(timeout=0.2):
            continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        data += chunk
    selector.close()
    return data


def wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if Path(path).exists() and Path(path).stat().st_size > 0:
            return True
        time.sleep(0.1)
    return False


def size_of(rect):
    """Width and height of (left, top, right, bottom)."""
    return rect[2] - rect[0], rect[3] - rect[1]


def windows_path(path):
    """The Wine path of a host path: Z: is the host's root."""
    return "Z:" + str(path).replace("/", "\\")


# The stand-in's canvas pattern for the pixel at (x, y) of the canvas (README.md).
def canvas_rows(width, height):
    """The stand-in's canvas pattern as RGB rows of bytes, top row first."""
    return [bytes(v for x in range(width) for v in ((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255))
            for y in range(height)]


def _unfilter(kind, line, above, bpp):
    """One PNG scan line back to its bytes, as RFC 2083 section 6 defines the five filters."""
    if kind == 0:
        return bytes(line)
    out = bytearray(line)
    n = len(out)
    if kind == 1:
        for i in range(bpp, n):
            out[i] = (out[i] + out[i - bpp]) & 255
    elif kind == 2:
        for i in range(n):
            out[i] = (out[i] + above[i]) & 255
    elif kind == 3:
        for i in range(n):
            left = out[i - bpp] if i >= bpp else 0
            out[i] = (out[i] + ((left + above[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(n):
            if i >= bpp:
                a, c = out[i - bpp], above[i - bpp]
            else:
                a = c = 0
            b = above[i]
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    else:
        raise ValueError(f"unknown filter type {kind}")
    return bytes(out)


def decode_png(data):
    """Decodes the PNG form of a capture: 8-bit RGB, no interlace.

    Gives (width, height, rows), rows being RGB bytes, top row first. Raises
    ValueError for a bad signature or CRC, chunks out of place, any other kind of
    picture, or a zlib stream that is damaged, short or followed by more data.
    """
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    chunks, at = [], 8
    while at < len(data):
        if at + 12 > len(data):
            raise ValueError("a chunk runs past the end")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) != length or len(crc) != 4:
            raise ValueError("a chunk runs past the end")
        if zlib.crc32(kind + body) != struct.unpack(">I", crc)[0]:
            raise ValueError(f"bad CRC in {kind!r}")
        chunks.append((kind, body))
        at += 12 + length
    kinds = [kind for kind, _ in chunks]
    if kinds[:1] != [b"IHDR"] or kinds[-1:] != [b"IEND"] or b"IDAT" not in kinds:
        raise ValueError(f"chunks out of place: {kinds}")
    first = kinds.index(b"IDAT")
    count = kinds.count(b"IDAT")
    if kinds[first:first + count] != [b"IDAT"] * count:
        raise ValueError("the IDAT chunks are not consecutive")
    width, height, depth, colour, method, filtering, interlace = struct.unpack(
        ">IIBBBBB", chunks[0][1])
    if (depth, colour, method, filtering, interlace) != (8, 2, 0, 0, 0):
        raise ValueError(f"not 8-bit RGB without interlace: {chunks[0][1].hex()}")
    inflater = zlib.decompressobj()
    raw = inflater.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    if not inflater.eof or inflater.unused_data:
        raise ValueError("the zlib stream is short or followed by more data")
    stride = width * 3
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{len(raw)} bytes of image data for {width}x{height}")
    rows, above = [], bytes(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        above = _unfilter(line[0], line[1:], above, 3)
        rows.append(above)
    return width, height, rows


def canvas_difference(png, width, height):
    """None when the PNG bytes are the stand-in's canvas of that size, else what is wrong."""
    try:
        return first_difference(decode_png(png)[2], canvas_rows(width, height))
    except ValueError as error:
        return repr(error)


def first_difference(rows, expected):
    """None when the two pictures are equal, else a text naming the first pixel that differs."""
    if len(rows) != len(expected) or (rows and len(rows[0]) != len(expected[0])):
        return f"size {len(rows[0]) // 3 if rows else 0}x{len(rows)}, expected " \
               f"{len(expected[0]) // 3 if expected else 0}x{len(expected)}"
    for y, (got, want) in enumerate(zip(rows, expected)):
        if got != want:
            x = next(i for i in range(len(got)) if got[i] != want[i]) // 3
            return f"pixel ({x},{y}) is {tuple(got[3 * x:3 * x + 3])}, " \
                   f"expected {tuple(want[3 * x:3 * x + 3])}"
    return None


class Desktop:
    """Stand-in windows; ends them all on leaving (or on close_all)."""

    def __init__(self):
        self.processes = []
        self.opened = 0
        self.folder = Path(tempfile.mkdtemp(prefix="orvex_desktop_"))

    def open(self, exe=HOST, title="Untitled - Floor Plan", pos=(60, 40), size=(1300, 850),
             minimized=False, options=()):
        """Starts a stand-in (with further options of its command line); gives its report:
        name -> (handle, left, top, right, bottom)."""
        report = self.folder / f"windows{self.opened}.txt"
        self.opened += 1
        args = [exe, "--title", title, "--pos", "%d,%d" % pos, "--size", "%d,%d" % size,
                "--out", windows_path(report), *options]
        if minimized:
            args.append("--minimized")
        self.processes.append(start(*args))
        if not wait_for_file(report, 30):
            raise RuntimeError(f"{exe.name} wrote no window report")
        return self._read(report)

    def reports(self):
        """Every stand-in's window report as it stands now, in the order they were opened."""
        return [self._read(self.folder / f"windows{i}.txt") for i in range(self.opened)]

    @staticmethod
    def _read(report):
        windows = {}
        for line in report.read_text().splitlines():
            name, *numbers = line.split()
            windows[name] = tuple(int(n) for n in numbers)
        return windows

    def close_all(self):
        """Ends every stand-in started so far, as a crash or a kill would."""
        for process in self.processes:
            process.kill()
            process.wait()
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close_all()
        shutil.rmtree(self.folder, ignore_errors=True)


# What the program prints, as the user reads it.
DIAG = "Orvex [diag]: "
BULLET = "  \u2022 "
NOT_DETECTED = DIAG + "ArchiCAD not detected. Open windows:"
BRIDGE_PORT = 17432
NO_HOST_YET = "Orvex: ArchiCAD not detected yet ({}) \u2014 Tavrel will open and wait for it."
BRIDGE_RUNNING = f"Orvex: bridge running on http://127.0.0.1:{BRIDGE_PORT}"
WATCHING = "Orvex: watching for ArchiCAD to open\u2026"
OPENED = ["Orvex: Tavrel opened in your browser.",
          "       Change your ArchiCAD view, then click 'Re-capture from ArchiCAD' in Tavrel.",
          "       Press Ctrl+C here to stop."]
DETECTED = "Orvex: ArchiCAD detected \u2014 view captured automatically."
# Under Wine, PrintWindow of another process's window is black: the screen grab is left.
GRAB_FALLBACK = "Orvex: PrintWindow failed \u2014 falling back to screen grab."
STOPPED = ["", "Orvex: stopped."]


def console_lines(data):
    """The lines of what a Windows program wrote: UTF-8, each line ended by CR LF.

    Raises ValueError when the bytes are no such text.
    """
    text = data.decode("utf-8")
    if text and not text.endswith("\r\n"):
        raise ValueError(f"the output does not end with CR LF: {text[-40:]!r}")
    lines = text.split("\r\n")[:-1]
    if any("\n" in line or "\r" in line for line in lines):
        raise ValueError("a line break other than CR LF")
    return lines


def failure_kinds(lines):
    """How many lines of each kind: a line's kind is its text without numbers and
    without what stands in parentheses or brackets (a count, a client's address)."""
    kinds = {}
    for line in lines:
        kind = " ".join(re.sub(r"\([^)]*\)|\[[^]]*\]|\d+", "", line).split())
        kinds[kind] = kinds.get(kind, 0) + 1
    return kinds


def without_diagnostics(lines):
    """The program's messages without discovery's diagnostics, which the watcher prints
    from its own thread between them."""
    return [line for line in lines if not line.startswith((DIAG, BULLET))]


def loopback_listener(port=BRIDGE_PORT):
    """A socket listening on 127.0.0.1:port. Connections that the bridge closed itself
    linger in TIME_WAIT for a minute; they must not make the port look taken."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", port))
        listener.listen()
    except OSError:
        listener.close()
        raise
    return listener


def port_is_free(port=BRIDGE_PORT):
    try:
        loopback_listener(port).close()
    except OSError:
        return False
    return True


def run_cases(results, cases, what):
    """Runs each case; a broken case is a failure, not the end of the run."""
    for case in cases:
        try:
            case()
        except Exception as error:
            results.check(False, what, repr(error))


def main_under_wine_only(what, checks, on_bridge_port=False):
    """The whole of a test file whose checks need Wine's ways (a SIGINT that arrives as
    CTRL_C_EVENT, its browser hook, its hangs): runs checks(results) and exits with the
    closing line. On Windows itself it says that `what` is checked under Wine only."""
    results = Results()
    if not UNDER_WINE:
        print(f"skipped: {what} is checked under Wine only")
    elif on_bridge_port and not port_is_free():
        results.check(False, f"port {BRIDGE_PORT} is free for the tests",
                      "another program listens there; wine_env.sh gives the tests a network of "
                      "their own where unshare is allowed")
    else:
        checks(results)
    sys.exit(results.finish())


class Answer:
    """One HTTP answer as read up to the close of the connection."""

    def __init__(self, raw):
        self.raw = raw
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        self.status_line = lines[0]
        self.headers = [tuple(line.split(": ", 1)) for line in lines[1:] if line]
        self.status = int(self.status_line.split(" ")[1]) if " " in self.status_line else 0

    def header(self, name):
        values = [value for key, value in self.headers if key.lower() == name.lower()]
        return values[0] if len(values) == 1 else None


def ask(method, target, headers=(), port=BRIDGE_PORT, host=None, timeout=30):
    """One request over a fresh loopback connection, as a web app's browser would send it;
    the answer is read until the bridge closes the connection."""
    request = f"{method} {target} HTTP/1.1\r\nHost: {host or f'127.0.0.1:{port}'}\r\n"
    request += "".join(f"{name}: {value}\r\n" for name, value in headers) + "\r\n"
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(request.encode())
        raw = b""
        while chunk := connection.recv(65536):
            raw += chunk
    return Answer(raw)


class ProgramRun:
    """One normal run of the program, its console read as it comes."""

    def __init__(self, exe):
        self.process = start(exe)
        self.output = b""

    def wait_for(self, line, timeout):
        marker = line.encode() + b"\r\n"
        self.output += read_until(self.process, marker, timeout)
        return marker in self.output

    def new_output(self, seconds):
        """What the program prints within the next few seconds."""
        got = read_until(self.process, b"\0", seconds)
        self.output += got
        return got

    def stop(self):
        """Ctrl+C; gives what came on standard error."""
        self.process.send_signal(signal.SIGINT)
        return self.read_to_exit(30)

    def stops_cleanly(self):
        """Ctrl+C; true when the run then printed its stop lines and ended with status 0."""
        self.stop()
        return self.ended_cleanly()

    def ended_cleanly(self):
        """True once the run has printed its stop lines and ended with status 0."""
        return self.process.returncode == 0 and \
            self.output.endswith("\r\n".join(STOPPED).encode() + b"\r\n")

    def read_to_exit(self, timeout):
        """Reads on until the program has ended; gives what came on standard error."""
        try:
            rest, err = read_to_exit(self.process, timeout)
        except subprocess.TimeoutExpired as expired:
            self.output += expired.output
            raise RuntimeError(f"still running {timeout} s later; the last output: "
                               f"{self.output[-300:]!r}") from None
        self.output += rest
        return err

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
