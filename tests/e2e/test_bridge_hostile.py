"""The normal run's bridge under Wine against what a hostile or careless local process
does, with the stand-in's canvas showing noise so that a capture is as large as its
pixels (a few MB, more than the socket buffers take in): /status during bursts of
recaptures, a flood of connects and closes (or resets), a crowd of sockets that each
sent one byte beside a slow legitimate request and a download, half-closed clients,
recaptures reset at once, Ctrl+C under load, and failure lines that must collapse.
Each figure is printed on a line starting "measured:".

ORVEX_CHURN_SECONDS (default 10) is how long each churn lasts; a full measurement
takes 30. ORVEX_CHURN_CLIENTS (default 16) is how many processes churn."""
import contextlib
import os
import signal
import socket
import statistics
import threading
import time

from e2e_support import BRIDGE_PORT, GRAB_FALLBACK, OPENED, Answer, Desktop, \
    ProgramRun, ask, console_lines, failure_kinds, fresh_copy_of_exe, main_under_wine_only, \
    record_browser_urls, run_cases
from hostile_cases import RECAPTURED, STATUS_BODY, half_closed_clients, measured, \
    reset_recapture_burst
from hostile_clients import Crowd, Probes, at_once, churn, connect, ninetieth_percentile, \
    probe_until, read_all, request, reset, sent_slowly, summary, timed_status, timed_status_parts, \
    within

PORT = BRIDGE_PORT
RENDER_ADDRESS = "http://localhost:8123/tavrel/"
FROM_PAGE = [("Origin", "http://localhost:8123")]
CHURN_SECONDS = float(os.environ.get("ORVEX_CHURN_SECONDS", "10"))
CHURN_CLIENTS = int(os.environ.get("ORVEX_CHURN_CLIENTS", "16"))
# What the serving loop owes a request that needs no capture, however busy it is.
# Under Wine a /status takes 90 ms now and then with nothing else running, and up to
# 280 ms beside 64 connections arriving at once on a busy machine (each a few wine
# server round trips), so the worst probe has a bound of its own; one that waited for
# a capture takes 0.8 s and more.
STATUS_TARGET = 0.05
STATUS_WORST = 0.5
STATUS_UNDER_CHURN = 1.0
# A connect that takes this long was turned away by a full listen queue and tried again.
SYN_RETRY = 0.9
AFTER_CHURN = 5
STOP_TARGET = 2.0


def screen_size():
    width, height = os.environ.get("ORVEX_SCREEN", "1920x1080").split("x")[:2]
    return int(width), int(height)


class WineCaptures:
    """Counts captures by the line each screen grab prints as it begins."""

    def __init__(self, run):
        self.run = run

    def __call__(self, settle):
        return console_lines(self.run.new_output(settle)).count(GRAB_FALLBACK)


def ms(seconds):
    return f"{seconds * 1000:.0f} ms"


def status_beside_bursts(results, captures):
    """Captures run beside the serving loop: /status and /capture do not wait for them."""
    for size in (8, 64):
        captures(0.3)
        with Probes(PORT) as probes:
            answers = []
            began = time.monotonic()
            bursting = threading.Thread(target=lambda: answers.extend(at_once(
                size, lambda i: ask("POST", "/recapture", FROM_PAGE, timeout=120))))
            bursting.start()
            time.sleep(0.3)  # the first capture is under way
            download_began = time.monotonic()
            download = ask("GET", "/capture", timeout=60)
            download_took = time.monotonic() - download_began
            bursting.join(180)
            burst_took = time.monotonic() - began
        ran = captures(0.5)
        answered = [t for t in probes.times if t is not None]
        measured(f"/status during a burst of {size} recaptures",
                 f"{summary(probes.times)}; the burst took {burst_took:.1f} s, {ran} captures")
        measured(f"/capture during a burst of {size} recaptures",
                 f"{ms(download_took)} for {len(download.body)} bytes")
        wrong = [getattr(a, "raw", a) for a in answers if getattr(a, "body", a) != RECAPTURED]
        results.check(len(answers) == size and not wrong,
                      f"every recapture of a burst of {size} answers ok", wrong[:3])
        results.check(1 <= ran <= 2, f"a burst of {size} recaptures runs one or two captures", ran)
        results.check(len(answered) == len(probes.times) >= 5
                      and statistics.median(answered) <= STATUS_TARGET
                      and ninetieth_percentile(answered) <= STATUS_TARGET
                      and within(answered, STATUS_WORST),
                      f"/status during a burst of {size}: nine in ten within "
                      f"{ms(STATUS_TARGET)}, none beyond {ms(STATUS_WORST)}", summary(probes.times))
        results.check(download.status == 200 and download_took < 0.5,
                      f"/capture is answered from the slot during a burst of {size}",
                      (download.status, ms(download_took)))


def churn_beside_status(results, reset_them):
    how = "reset" if reset_them else "closed"
    made, failed, parts = churn(
        PORT, CHURN_SECONDS, CHURN_CLIENTS, reset_them,
        lambda until: probe_until(PORT, until, probe=timed_status_parts))
    times = [None if p is None else p[0] + p[1] for p in parts]
    served = [None if p is None else p[1] for p in parts]
    turned_away = sum(1 for p in parts if p is not None and p[0] >= SYN_RETRY)
    measured(f"/status during {CHURN_SECONDS:.0f} s of connects {how} at once by "
             f"{CHURN_CLIENTS} processes",
             f"{summary(times)}; from connected to answered {summary(served)}; "
             f"{turned_away} probes connected only on the kernel's second try; "
             f"{made / CHURN_SECONDS:.0f} connects a second ({made} made, {failed} failed)")
    # The clients connect faster than the bridge can take connections in under Wine
    # (two wine server calls each), so the listen queue is full most of the time and
    # the kernel turns a probe's connect away now and then: its retry after a second is
    # no wait of the bridge's, and how many it turns away follows the machine's load
    # (0 to 4 of some 25 here). What the bridge owes is the answer once it has the
    # connection, and the probes let in at the first try within the bound whole.
    results.check(within(served, STATUS_UNDER_CHURN),
                  f"/status answered within {ms(STATUS_UNDER_CHURN)} of connecting through a "
                  f"churn of connects {how}, none unanswered", summary(served))
    first_try = [t for p, t in zip(parts, times) if p is not None and p[0] < SYN_RETRY]
    results.check(bool(first_try) and None not in times
                  and ninetieth_percentile(first_try) <= STATUS_UNDER_CHURN,
                  f"nine in ten /status let in at the first try within "
                  f"{ms(STATUS_UNDER_CHURN)} connect included, through a churn of connects "
                  f"{how}", summary(first_try))
    # What the churn left in the listener's queue (thousands under Wine) is taken in
    # first, at a few thousand a second.
    time.sleep(AFTER_CHURN)
    after = timed_status(PORT)
    measured(f"/status {AFTER_CHURN} s after the churn ({how})",
             "no answer" if after is None else ms(after))
    results.check(after is not None and after <= STATUS_UNDER_CHURN,
                  f"{AFTER_CHURN} s after the churn ({how}) /status is answered within "
                  f"{ms(STATUS_UNDER_CHURN)}", after)


class SlowDownload:
    """A /capture read at a pace that makes it last about `seconds`, on its own thread."""

    def __init__(self, seconds):
        self.seconds = seconds
        self.raw = b""
        self.error = None
        self.connection = socket.socket()
        # A small window: the PNG waits with the bridge, not in this side's buffers.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8192)
        self.connection.settimeout(30)
        self.connection.connect(("127.0.0.1", PORT))
        self.connection.sendall(request("GET", "/capture", PORT))
        self.started = threading.Event()
        self.thread = threading.Thread(target=self._read)
        self.thread.start()
        self.started.wait(30)

    def _read(self):
        try:
            while b"\r\n\r\n" not in self.raw:
                self.raw += self.connection.recv(8192)
            length = Answer(self.raw).header("Content-Length")
            pace = int(length) / self.seconds if length else 1e6  # bytes a second
            began = time.monotonic()
            self.started.set()
            while chunk := self.connection.recv(8192):
                self.raw += chunk
                time.sleep(max(0.0, len(self.raw) / pace - (time.monotonic() - began)))
        except OSError as error:
            self.error = error
        finally:
            self.started.set()
            self.connection.close()

    def answer(self):
        self.thread.join(60)
        return Answer(self.raw)


def room_without_harm(results):
    """600 sockets that each sent one byte, kept open: a request at an ordinary pace and
    a download begun before them still get their whole answers."""
    expected = ask("GET", "/capture", timeout=60).body
    download = SlowDownload(5)
    with Crowd(PORT, 600, first=b"G") as crowd:
        began = time.monotonic()
        slow, slow_error = sent_slowly(PORT, request("GET", "/status", PORT, FROM_PAGE), 5, 2)
        slow_took = time.monotonic() - began
        answer = download.answer()
    measured("600 one-byte sockets kept open",
             f"{crowd.opened} opened in all ({crowd.failed} connects failed)")
    measured("a /status head in 5 pieces over 2 s beside them",
             f"{slow.status_line or 'closed without an answer'} after {slow_took:.1f} s"
             + (f", {slow_error!r}" if slow_error else ""))
    measured("a /capture download begun before them",
             f"{len(answer.body)} of {len(expected)} bytes"
             + (f", then {download.error!r}" if download.error else ""))
    results.check(slow.status == 200 and STATUS_BODY.fullmatch(slow.body) is not None,
                  "a request sent at an ordinary pace beside 600 one-byte sockets is answered",
                  slow.raw[:200])
    results.check(answer.status == 200 and answer.body == expected
                  and answer.header("Content-Length") == str(len(expected)),
                  "a download begun before the crowd completes with the whole PNG",
                  f"{len(answer.body)} of {len(expected)} bytes, {download.error!r}")


def ctrl_c_under_load(results, run, captures):
    """Ctrl+C while clients never read a large capture, an idle crowd waits and
    recaptures are in flight: the run ends within STOP_TARGET, a recapture in hand
    still answered."""
    captures(0.3)
    never_read = []
    for _ in range(4):
        client = socket.socket()
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        client.connect(("127.0.0.1", PORT))
        client.sendall(request("GET", "/capture", PORT))
        never_read.append(client)
    idle = [connect(PORT) for _ in range(200)]
    answers = []
    recaptures = threading.Thread(target=lambda: answers.extend(at_once(
        8, lambda i: Answer(exchange_until_closed(request("POST", "/recapture", PORT))))))
    recaptures.start()
    results.check(run.wait_for(GRAB_FALLBACK, 20), "a recapture is in hand")
    time.sleep(0.1)
    signalled = time.monotonic()
    run.process.send_signal(signal.SIGINT)
    while run.process.poll() is None and time.monotonic() - signalled < 30:
        time.sleep(0.01)
    took = time.monotonic() - signalled
    err = run.read_to_exit(30)
    recaptures.join(30)
    for client in never_read + idle:
        client.close()
    ok = sum(a.body == RECAPTURED for a in answers)
    measured("Ctrl+C to exit with 4 clients not reading a capture, 200 idle and 8 "
             "recaptures in flight", f"{took:.2f} s; {ok} of 8 recaptures answered ok")
    results.check(took <= STOP_TARGET, f"Ctrl+C under load ends the run within {STOP_TARGET} s",
                  f"{took:.2f} s")
    results.check(run.ended_cleanly(), "and it ends with the stop message and status 0",
                  (run.process.returncode, run.output[-100:]))
    results.check(ok >= 1 and all(a.body in (RECAPTURED, b"") for a in answers),
                  "the recapture in hand is answered whole; the others whole or not at all",
                  [a.raw[:80] for a in answers])
    return err


def exchange_until_closed(raw):
    try:
        with connect(PORT, 60) as connection:
            connection.sendall(raw)
            return read_all(connection)
    except OSError:
        return b""


@contextlib.contextmanager
def run_beside_noisy_host(results, folder, exe):
    """A normal run with the stand-in on the whole screen, its canvas noise."""
    record_browser_urls()
    (folder / "render_url.txt").write_text(RENDER_ADDRESS)
    width, height = screen_size()
    with Desktop() as desk:
        desk.open(pos=(0, 0), size=(width, height), options=["--noise"])
        run = ProgramRun(exe)
        try:
            results.check(run.wait_for(OPENED[-1], 60), "the run with a host announces itself")
            yield run
        finally:
            run.kill()


def hostile_run(results, folder, exe):
    with run_beside_noisy_host(results, folder, exe) as run:
        captures = WineCaptures(run)
        run_cases(results, (lambda: status_beside_bursts(results, captures),
                            lambda: half_closed_clients(results, PORT, captures, FROM_PAGE),
                            lambda: reset_recapture_burst(results, PORT, captures, FROM_PAGE),
                            lambda: room_without_harm(results),
                            lambda: churn_beside_status(results, False),
                            lambda: churn_beside_status(results, True)),
                  "a hostile case ran to its end")
        err = ctrl_c_under_load(results, run, captures)
        measured("standard error lines of the whole run", len(console_lines(err)))


def many_reset_downloads(count):
    """Clients that take a little of a large /capture and reset: each one a failure to
    send."""
    for _ in range(count):
        client = socket.socket()
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        client.settimeout(10)
        client.connect(("127.0.0.1", PORT))
        client.sendall(request("GET", "/capture", PORT))
        client.recv(4096)
        reset(client)


def failure_lines_collapse(results, folder, exe):
    """A hundred clients that reset mid-answer within a few seconds: a few lines of each
    kind on standard error, not a hundred."""
    with run_beside_noisy_host(results, folder, exe) as run:
        began = time.monotonic()
        many_reset_downloads(100)
        took = time.monotonic() - began
        time.sleep(0.5)
        lines = console_lines(run.stop())
    kinds = failure_kinds(lines)
    measured(f"standard error after 100 clients reset mid-answer within {took:.1f} s",
             f"{len(lines)} lines, by kind {kinds}")
    results.check(took < 10 and lines and max(kinds.values()) <= 2,
                  "failures within 10 s give at most two lines of each kind", kinds)
    results.check(run.ended_cleanly(), "and the run still stops cleanly")


if __name__ == "__main__":
    def all_cases(results):
        folder, exe = fresh_copy_of_exe()
        run_cases(results, (lambda: hostile_run(results, folder, exe),
                            lambda: failure_lines_collapse(results, folder, exe)),
                  "a hostile run ran to its end")

    main_under_wine_only("the bridge among hostile clients", all_cases, on_bridge_port=True)
