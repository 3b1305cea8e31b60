"""The normal run's bridge under Wine among clients that crowd or misbehave, spoken to
over real loopback TCP: hundreds of idle connections, a client that never reads a
large capture, a burst of recaptures, clients that reset their recapture before its
turn, and a crowd of heads at the size bound. Each case prints what it measured on a
line starting "measured:".

The stand-in fills the screen; ORVEX_SCREEN (as wine_env.sh takes it, e.g. 3840x2160)
gives a larger screen and so a larger capture. The client that never reads holds up a
bridge that writes answers one after another only once the capture is larger than
what the system's socket buffers take in (about 3 MB does it; the 1920x1080 screen
gives under 1 MB), so that case is meant to run on the larger screen."""
import os
import socket
import struct
import threading
import time
from pathlib import Path

from e2e_support import BRIDGE_PORT, GRAB_FALLBACK, OPENED, Desktop, ProgramRun, ask, \
    console_lines, fresh_copy_of_exe, main_under_wine_only, record_browser_urls

JSON_200 = b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n"
RECAPTURED = b'{"ok":true}'
MAX_HEAD_BYTES = 1024 * 1024
TOO_LARGE = b"HTTP/1.0 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n\r\n"


def screen_size():
    width, height = os.environ.get("ORVEX_SCREEN", "1920x1080").split("x")[:2]
    return int(width), int(height)


def measured(what, value):
    print(f"measured: {what}: {value}", flush=True)


def timed_status():
    started = time.monotonic()
    answer = ask("GET", "/status", timeout=60)
    return answer, time.monotonic() - started


def connect():
    return socket.create_connection(("127.0.0.1", BRIDGE_PORT), timeout=60)


def captures_in(output):
    return console_lines(output).count(GRAB_FALLBACK)


def idle_crowd(results):
    idle = [connect() for _ in range(256)]
    time.sleep(0.5)  # the bridge has taken them all in
    answer, took = timed_status()
    measured("/status beside 256 idle connections", f"{took * 1000:.0f} ms")
    results.check(answer.raw.startswith(JSON_200) and took < 2,
                  "/status is answered at once beside 256 idle connections", took)
    for connection in idle:
        connection.close()


def client_that_never_reads(results):
    never_reads = socket.socket()
    # A small receive window, so the capture cannot all wait in the kernel's buffers.
    never_reads.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    never_reads.connect(("127.0.0.1", BRIDGE_PORT))
    never_reads.sendall(f"GET /capture HTTP/1.1\r\nHost: 127.0.0.1:{BRIDGE_PORT}\r\n\r\n".encode())
    time.sleep(0.5)
    answer, took = timed_status()
    measured("/status beside a client that never reads the capture", f"{took * 1000:.0f} ms")
    results.check(answer.raw.startswith(JSON_200) and took < 2,
                  "/status is answered at once beside a client that never reads /capture", took)
    # A whole /capture for a client that reads goes out meanwhile too.
    png = ask("GET", "/capture", timeout=60).body
    measured("capture size", f"{len(png)} bytes")
    if len(png) < 3_000_000:
        print("note: a capture this small may fit in the socket buffers whole; "
              "ORVEX_SCREEN=3840x2160 gives one that does not", flush=True)
    never_reads.close()
    return len(png)


def recapture_burst(results, run):
    run.new_output(0.5)
    answers = [None] * 8
    ready = threading.Barrier(len(answers) + 1)

    def recapture(i):
        ready.wait()
        answers[i] = ask("POST", "/recapture", timeout=120)

    askers = [threading.Thread(target=recapture, args=(i,)) for i in range(len(answers))]
    for asker in askers:
        asker.start()
    ready.wait()
    time.sleep(0.2)  # the first capture has begun
    _, status_wait = timed_status()
    for asker in askers:
        asker.join(120)
    captures = captures_in(run.new_output(1))
    measured("captures caused by 8 concurrent recaptures", captures)
    measured("/status wait during the burst", f"{status_wait * 1000:.0f} ms")
    results.check(all(a is not None and a.body == RECAPTURED for a in answers),
                  "every recapture of the burst answers ok", [a and a.body for a in answers])
    results.check(1 <= captures <= 2, "a burst of 8 recaptures causes one or two captures",
                  captures)


def reset_right_after_sending():
    connection = connect()
    connection.sendall(f"POST /recapture HTTP/1.1\r\nHost: 127.0.0.1:{BRIDGE_PORT}\r\n\r\n"
                       .encode())
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def reset_recaptures(results, run):
    run.new_output(0.5)
    # Bare: nothing else in hand, the bridge may have begun before the reset arrives.
    for _ in range(10):
        reset_right_after_sending()
    bare = captures_in(run.new_output(4))
    measured("captures caused by 10 reset recaptures (bridge idle)", bare)
    results.check(bare <= 1, "10 recaptures reset right after sending cause at most one capture",
                  bare)
    # Behind a recapture in hand, each reset one waits for its turn: none is run.
    answers = []
    asker = threading.Thread(target=lambda: answers.append(ask("POST", "/recapture", timeout=60)))
    asker.start()
    results.check(run.wait_for(GRAB_FALLBACK, 20), "the recapture in hand has begun")
    for _ in range(10):
        reset_right_after_sending()
    asker.join(60)
    behind = captures_in(run.new_output(4))
    measured("captures caused by 10 reset recaptures behind one in hand", behind)
    results.check(answers and answers[0].body == RECAPTURED and behind == 0,
                  "recaptures reset while waiting their turn cause no capture", behind)


def peak_memory_kib(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return {key: int(value.split()[0]) for key, value in
            (line.split(":", 1) for line in status.splitlines()) if key in ("VmRSS", "VmHWM")}


def big_heads(results, pid):
    before = peak_memory_kib(pid)
    head = f"GET /status HTTP/1.1\r\nHost: 127.0.0.1:{BRIDGE_PORT}\r\n".encode()
    line = b"X: " + b"a" * 32000 + b"\r\n"
    while len(head) + len(line) <= MAX_HEAD_BYTES:
        head += line
    head += b"X: " + b"a" * (MAX_HEAD_BYTES - len(head)) + b"\r\n\r\n"  # just over the bound
    answers = [None] * 256

    def send(i):
        try:
            with connect() as connection:
                connection.sendall(head)
                raw = b""
                while chunk := connection.recv(65536):
                    raw += chunk
                answers[i] = raw
        except OSError as error:
            answers[i] = repr(error).encode()

    senders = [threading.Thread(target=send, args=(i,)) for i in range(len(answers))]
    started = time.monotonic()
    for sender in senders:
        sender.start()
    time.sleep(0.5)
    status, status_took = timed_status()
    for sender in senders:
        sender.join(120)
    took = time.monotonic() - started
    after = peak_memory_kib(pid)
    refused = sum(answer == TOO_LARGE for answer in answers)
    # A head still not read whole at its time-out (the crowd moves through the few
    # places for large heads in turn) is closed without an answer.
    unanswered = sum(answer == b"" or answer.startswith(b"ConnectionResetError")
                     for answer in answers)
    measured("256 heads of 1 MiB", f"{refused} answered 431, {unanswered} closed at their "
             f"time-out, in {took:.1f} s; /status meanwhile {status_took * 1000:.0f} ms")
    measured("memory before them", f"RSS {before['VmRSS'] // 1024} MiB, "
             f"peak {before['VmHWM'] // 1024} MiB")
    measured("memory after them", f"RSS {after['VmRSS'] // 1024} MiB, "
             f"peak {after['VmHWM'] // 1024} MiB")
    results.check(refused > 0 and refused + unanswered == len(answers),
                  "a head over 1 MiB in all answers 431, or none once its time is up",
                  [a[:60] for a in answers if a != TOO_LARGE][:3])
    results.check(status.raw.startswith(JSON_200) and status_took < 2,
                  "/status is answered at once among the large heads", status_took)
    results.check(after["VmHWM"] - before["VmRSS"] < 64 * 1024,
                  "256 heads of 1 MiB raise the peak memory by less than 64 MiB",
                  (before, after))


def program_pid(run, exe):
    """The process that runs the program: Wine's loader becomes it, or starts it."""
    name = exe.name.encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes()
            stat = (entry / "stat").read_text().split()
        except OSError:
            continue
        if name in cmdline and (entry.name == str(run.process.pid)
                                or stat[3] == str(run.process.pid)):
            return int(entry.name)
    return run.process.pid


def crowded_run(results, folder, exe):
    record_browser_urls()
    (folder / "render_url.txt").write_text("http://localhost:8123/tavrel/")
    width, height = screen_size()
    with Desktop() as desk:
        desk.open(pos=(0, 0), size=(width, height))
        run = ProgramRun(exe)
        try:
            results.check(run.wait_for(OPENED[-1], 60), "the run with a host announces itself")
            pid = program_pid(run, exe)
            for case in (lambda: idle_crowd(results),
                         lambda: client_that_never_reads(results),
                         lambda: recapture_burst(results, run),
                         lambda: reset_recaptures(results, run),
                         lambda: big_heads(results, pid)):
                try:
                    case()
                except Exception as error:  # a broken case is a failure, not the end
                    results.check(False, "a crowd case ran to its end", repr(error))
            err = console_lines(run.stop())
            # Clients that went away mid-answer are reported, nothing else is.
            results.check(run.process.returncode == 0 and all(
                line.startswith("Orvex: bridge request failed: ") for line in err),
                "the run stops cleanly at Ctrl+C", (run.process.returncode, err))
        finally:
            run.kill()


if __name__ == "__main__":
    main_under_wine_only("the crowded bridge",
                         lambda results: crowded_run(results, *fresh_copy_of_exe()),
                         on_bridge_port=True)
