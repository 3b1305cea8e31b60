"""The load generator of the soak test: mixed requests on loopback, bounded in
rounds, counted and checked. Every request opens its own connection, as the bridge
answers one request per connection."""
import socket
import threading
import time

from e2e_support import BRIDGE_PORT, Answer

PORT = BRIDGE_PORT
HOST = f"127.0.0.1:{PORT}"


class Tally:
    """Counts under a lock: the load runs on several threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.faults = []

    def add(self, key, n=1):
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + n

    def fault(self, text):
        with self.lock:
            self.faults.append(text)
            self.counts["faults"] = self.counts.get("faults", 0) + 1

    def get(self, key):
        with self.lock:
            return self.counts.get(key, 0)


def connect():
    client = socket.create_connection(("127.0.0.1", PORT), timeout=30)
    client.settimeout(30)
    return client


def exchange(raw):
    """Sends raw bytes, reads the answer to the end."""
    client = connect()
    try:
        client.sendall(raw)
        data = b""
        while chunk := client.recv(65536):
            data += chunk
    finally:
        client.close()
    return Answer(data)


def request(method, target, extra=b""):
    return f"{method} {target} HTTP/1.1\r\nHost: {HOST}\r\n".encode() + extra + b"\r\n"


class Expectation:
    """What the slot holds during one round: the answers must match it."""

    def __init__(self, ts, png):
        self.ts = ts
        self.png = png


def asked(tally, name, raw, check, counted_as="answered"):
    """One request; check gives the problem with its answer, or nothing."""
    try:
        answer = exchange(raw)
    except OSError as error:
        tally.fault(f"{name}: {error}")
        return
    tally.add("sent")
    tally.add(counted_as)
    problem = check(answer)
    if problem:
        tally.fault(f"{name}: {problem}")


def well_formed(tally, name, raw, check):
    asked(tally, name, raw, check)


def refused(tally, name, raw, expected_status):
    asked(tally, name, raw,
          lambda answer: None if answer.status == expected_status
          else f"{answer.status}, not {expected_status}", "refused")


def abandoned(tally, raw, read_nothing):
    """Sends part or all of a request and goes away without reading."""
    try:
        client = connect()
        client.sendall(raw)
        if read_nothing:
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        client.close()
        tally.add("sent")
        tally.add("abandoned")
    except OSError as error:
        tally.fault(f"abandoned: {error}")


def mixed_round(tally, expect, origin, workers=4):
    """One round of mixed requests from several threads; the slot must not change."""

    def status_ok(answer):
        want = b'{"ready":true,"ts":%d}' % expect.ts
        if answer.status != 200 or answer.body != want:
            return f"{answer.status} {answer.body!r}, not {want!r}"

    def capture_ok(answer):
        if answer.status != 200:
            return f"status {answer.status}"
        length = answer.header("Content-Length")
        if length is None or int(length) != len(answer.body):
            return f"Content-Length {length} for {len(answer.body)} bytes"
        if answer.body != expect.png:
            return "a PNG that is not the stored capture"

    def preflight_ok(answer):
        if answer.status != 200 or answer.header("Access-Control-Allow-Origin") != origin:
            return f"{answer.status} {answer.headers}"

    def not_found_ok(answer):
        if answer.status != 404 or answer.header("Access-Control-Allow-Origin") is not None:
            return f"{answer.status} {answer.headers}"

    def not_implemented_ok(answer):
        if answer.status != 501:
            return f"{answer.status}"

    origin_header = f"Origin: {origin}\r\n".encode()
    preflight = origin_header + b"Access-Control-Request-Method: GET\r\n"
    jobs = []
    for i in range(6):
        jobs.append(lambda: well_formed(tally, "status", request("GET", "/status"), status_ok))
        jobs.append(lambda: well_formed(tally, "status from the page",
                                        request("GET", "/status", origin_header), status_ok))
    for i in range(3):
        jobs.append(lambda: well_formed(tally, "capture", request("GET", "/capture"), capture_ok))
    jobs += [
        lambda: well_formed(tally, "preflight", request("OPTIONS", "/capture", preflight),
                            preflight_ok),
        lambda: well_formed(tally, "404", request("GET", "/nothing-here"), not_found_ok),
        lambda: well_formed(tally, "501", request("DELETE", "/status"), not_implemented_ok),
        lambda: refused(tally, "malformed", b"NONSENSE\r\n\r\n", 400),
        lambda: refused(tally, "long request line",
                        b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n", 414),
        lambda: refused(tally, "long header", request("GET", "/status", b"X-Big: " + b"b" * 70000 + b"\r\n"), 431),
        lambda: refused(tally, "many headers",
                        request("GET", "/status", b"".join(b"X-%d: 1\r\n" % n for n in range(101))), 431),
        lambda: refused(tally, "foreign origin", request("GET", "/capture", b"Origin: https://evil.example\r\n"), 403),
        lambda: abandoned(tally, b"GET /sta", False),
        lambda: abandoned(tally, request("GET", "/capture"), True),
    ]
    idle = []
    try:
        for _ in range(2):
            idle.append(connect())  # opened ahead of need, never used
            tally.add("idle")
    except OSError as error:
        tally.fault(f"idle: {error}")

    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not jobs:
                    return
                job = jobs.pop()
            job()

    threads = [threading.Thread(target=worker) for _ in range(workers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for client in idle:
        client.close()


def recapture(tally):
    try:
        answer = exchange(request("POST", "/recapture"))
    except OSError as error:
        tally.fault(f"recapture: {error}")
        return False
    tally.add("sent")
    tally.add("answered")
    tally.add("recaptures")
    if answer.status != 200 or answer.body != b'{"ok":true}':
        tally.fault(f"recapture: {answer.status} {answer.body!r}")
        return False
    return True


def slot_now(tally):
    """The slot's pair, read as status, capture, status: equal times frame the bytes."""
    for _ in range(5):
        first = exchange(request("GET", "/status")).body
        png = exchange(request("GET", "/capture")).body
        second = exchange(request("GET", "/status")).body
        tally.add("sent", 3)
        tally.add("answered", 3)
        if first == second and first.startswith(b'{"ready":true,"ts":'):
            return Expectation(int(first[len(b'{"ready":true,"ts":'):-1]), png)
        time.sleep(0.2)
    tally.fault("the slot never held still")
    return None
