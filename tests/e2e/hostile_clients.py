"""Clients that a hostile or careless local process would run against the bridge, on
loopback only, each bounded in count and time: a crowd of sockets kept open, churn of
connects and closes, requests sent slowly, half-closed or reset right after sending,
and probes that time /status meanwhile. Shared by the bridge tests under Wine and the
native ones; each takes the port it speaks to."""
import multiprocessing
import selectors
import socket
import statistics
import struct
import threading
import time

from e2e_support import Answer

LOOPBACK = "127.0.0.1"
# SO_LINGER on, zero seconds: close() sends a reset instead of the orderly end.
RESET_ON_CLOSE = struct.pack("ii", 1, 0)


def request(method, target, port, headers=()):
    text = f"{method} {target} HTTP/1.1\r\nHost: {LOOPBACK}:{port}\r\n"
    return (text + "".join(f"{name}: {value}\r\n" for name, value in headers) + "\r\n").encode()


def connect(port, timeout=30):
    return socket.create_connection((LOOPBACK, port), timeout=timeout)


def read_all(connection):
    raw = b""
    while chunk := connection.recv(65536):
        raw += chunk
    return raw


def reset(connection):
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, RESET_ON_CLOSE)
    connection.close()


def half_closed(port, raw, timeout=30):
    """Sends a whole request, then ends its sending side (a FIN, as `printf | ncat` does)
    and reads the answer to the close."""
    with connect(port, timeout) as connection:
        connection.sendall(raw)
        connection.shutdown(socket.SHUT_WR)
        return Answer(read_all(connection))


def sent_slowly(port, raw, pieces, seconds, timeout=30):
    """A request in equal pieces spread over seconds, then its answer read to the close;
    gives the answer as far as it came and the error that ended it, if any."""
    got = b""
    with connect(port, timeout) as connection:
        try:
            step = -(-len(raw) // pieces)
            for at in range(0, len(raw), step):
                if at:
                    time.sleep(seconds / (pieces - 1))
                connection.sendall(raw[at:at + step])
            while chunk := connection.recv(65536):
                got += chunk
        except OSError as error:
            return Answer(got), error
    return Answer(got), None


def timed_status(port, timeout=15):
    """Seconds /status took, or None when it was not answered within timeout."""
    parts = timed_status_parts(port, timeout)
    return None if parts is None else parts[0] + parts[1]


def timed_status_parts(port, timeout=15):
    """(seconds to connect, seconds from connected to the whole answer) of one /status,
    or None when it was not answered within timeout. The first is the kernel's: a
    connection that a full listen queue turned away is tried again after a second."""
    started = time.monotonic()
    try:
        with connect(port, timeout) as connection:
            connected = time.monotonic()
            connection.sendall(request("GET", "/status", port))
            answer = Answer(read_all(connection))
    except OSError:
        return None
    if answer.status != 200:
        return None
    return connected - started, time.monotonic() - connected


def exchange(port, raw, timeout=30):
    with connect(port, timeout) as connection:
        connection.sendall(raw)
        return read_all(connection)


class Probes:
    """Times /status one after another on a thread of its own until stopped."""

    def __init__(self, port, pause=0.02, timeout=15):
        self.times = []  # seconds, None for a probe that got no answer
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(port, pause, timeout))

    def _run(self, port, pause, timeout):
        while not self._stop.is_set():
            self.times.append(timed_status(port, timeout))
            self._stop.wait(pause)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def summary(times):
    """Median and maximum of answered probes in ms, and how many went unanswered."""
    answered = [t for t in times if t is not None]
    if not answered:
        return f"{len(times)} probes, none answered"
    return (f"median {statistics.median(answered) * 1000:.0f} ms, "
            f"90th percentile {ninetieth_percentile(answered) * 1000:.0f} ms, "
            f"max {max(answered) * 1000:.0f} ms over {len(times)} probes, "
            f"{len(times) - len(answered)} unanswered")


def ninetieth_percentile(times):
    """The answered probe time that nine in ten answered probes do not exceed."""
    answered = sorted(t for t in times if t is not None)
    return answered[max(0, -(-len(answered) * 9 // 10) - 1)] if answered else None


def within(times, limit):
    """True when there were probes and every one was answered within limit seconds."""
    return bool(times) and all(t is not None and t <= limit for t in times)


class Crowd:
    """Keeps `size` sockets open to the port, each having sent `first` (maybe nothing);
    one that the bridge closes is replaced within 50 ms, so the crowd stays whole until
    it is left."""

    def __init__(self, port, size, first=b""):
        self.port = port
        self.size = size
        self.first = first
        self.opened = 0
        self.failed = 0
        self._stop = threading.Event()
        self._full = threading.Event()
        self._thread = threading.Thread(target=self._keep)

    def _open(self, selector):
        try:
            connection = connect(self.port, timeout=5)
            if self.first:
                connection.sendall(self.first)
            connection.setblocking(False)
            selector.register(connection, selectors.EVENT_READ)
            self.opened += 1
        except OSError:
            self.failed += 1

    def _keep(self):
        selector = selectors.DefaultSelector()
        try:
            while not self._stop.is_set():
                # One try for each missing socket a pass: a bridge that refuses them
                # is not flooded faster than it closes them.
                for _ in range(self.size - len(selector.get_map())):
                    self._open(selector)
                self._full.set()
                # Anything readable on a crowd socket is its end: the bridge closed it.
                for key, _ in selector.select(timeout=0.05):
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
        finally:
            for key in list(selector.get_map().values()):
                key.fileobj.close()
            selector.close()

    def __enter__(self):
        self._thread.start()
        self._full.wait(60)
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def _churn(port, until, reset_them, counts):
    made = failed = 0
    while time.time() < until:
        try:
            connection = socket.socket()
            connection.settimeout(2)
            connection.connect((LOOPBACK, port))
            if reset_them:
                reset(connection)
            else:
                connection.close()
            made += 1
        except OSError:
            connection.close()
            failed += 1
    counts.put((made, failed))


def churn(port, seconds, clients, reset_them, during):
    """`clients` processes connect and close (or reset) as fast as they can for seconds
    while during() runs; gives (connections made, connects failed, during's result)."""
    context = multiprocessing.get_context("fork")
    counts = context.Queue()
    until = time.time() + seconds
    workers = [context.Process(target=_churn, args=(port, until, reset_them, counts))
               for _ in range(clients)]
    for worker in workers:
        worker.start()
    try:
        outcome = during(until)
    finally:
        totals = [counts.get(timeout=seconds + 30) for _ in workers]
        for worker in workers:
            worker.join()
    return sum(made for made, _ in totals), sum(failed for _, failed in totals), outcome


def probe_until(port, until, pause=0.2, timeout=15, probe=timed_status):
    """/status timed by probe once every pause seconds up to the wall-clock time until."""
    times = []
    while time.time() < until:
        times.append(probe(port, timeout))
        time.sleep(pause)
    return times


def at_once(count, job):
    """Runs job(i) for i in range(count) on as many threads, released together; gives
    their results (an exception's text in place of a result)."""
    results = [None] * count
    ready = threading.Barrier(count)

    def run(i):
        ready.wait()
        try:
            results[i] = job(i)
        except Exception as error:
            results[i] = repr(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def reset_recaptures(port, count, headers=()):
    """count connections made ahead; the function it gives sends a recapture on each
    and resets it right after, one connection after another within a millisecond or so
    (threads would spread them over more)."""
    connections = [connect(port) for _ in range(count)]
    raw = request("POST", "/recapture", port, headers)

    def send_and_reset():
        for connection in connections:
            connection.sendall(raw)
            reset(connection)

    return send_and_reset
