"""A host that stops taking messages must not freeze the bridge.

The stand-in hangs on request while another window holds the foreground; a
recapture then, and a /status request queued behind it, must be answered within
a few seconds (the program goes around the hung host to the screen grab), not
after the hang.
"""
import http.client
import json
import shutil
import signal
import sys
import tempfile
import threading
import time
from pathlib import Path

from e2e_support import BUILD, Results, fresh_copy_of_exe, read_until, record_browser_urls, \
    start, wait_for_file

E2E = BUILD / "tests" / "e2e"
HOST = E2E / "ArchiCAD_standin.exe"
OTHER = E2E / "cadhost_standin.exe"
HANG_SECONDS = 40
# The probe waits at most a second; the rest is the screen grab and the PNG.
ANSWER_WITHIN = 8.0


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def timed_request(method, target, into, key):
    began = time.monotonic()
    try:
        connection = http.client.HTTPConnection("127.0.0.1", 17432, timeout=HANG_SECONDS + 30)
        connection.request(method, target)
        answer = connection.getresponse()
        into[key] = (time.monotonic() - began, answer.status, answer.read())
        connection.close()
    except OSError as error:
        into[key] = (time.monotonic() - began, None, str(error).encode())


def hung_host_recapture(results):
    folder = Path(tempfile.mkdtemp(prefix="orvex_hung_"))
    hang_file = folder / "hang.txt"
    report = folder / "windows.txt"
    processes = []
    try:
        processes.append(start(HOST, "--title", "Villa - ARCHICAD 27", "--out", windows_path(report),
                               "--hang-file", windows_path(hang_file)))
        results.check(wait_for_file(report, 30), "the stand-in host is up")
        record_browser_urls()
        _, exe = fresh_copy_of_exe()
        run = start(exe)
        processes.append(run)
        out = read_until(run, b"Press Ctrl+C here to stop.\r\n", 60)
        results.check(b"Orvex: captured ArchiCAD view" in out, "the start-up capture worked", out)
        # Another window takes the foreground, so the recapture would have to activate the host.
        other_report = folder / "other.txt"
        processes.append(start(OTHER, "--title", "Mail", "--pos", "300,200", "--out",
                               windows_path(other_report)))
        results.check(wait_for_file(other_report, 30), "another window holds the foreground")

        hang_file.write_text(str(HANG_SECONDS))
        deadline = time.monotonic() + 10
        while hang_file.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        results.check(not hang_file.exists(), "the stand-in has begun to hang")
        time.sleep(0.5)

        answers = {}
        recapture = threading.Thread(target=timed_request,
                                     args=("POST", "/recapture", answers, "recapture"))
        recapture.start()
        time.sleep(0.3)
        status = threading.Thread(target=timed_request, args=("GET", "/status", answers, "status"))
        status.start()
        recapture.join()
        status.join()

        seconds, code, body = answers["recapture"]
        print(f"recapture during a {HANG_SECONDS} s hang: {seconds:.2f} s, {code} {body!r}")
        results.check(code == 200 and json.loads(body) == {"ok": True},
                      "the recapture succeeds through the screen grab", body)
        results.check(seconds < ANSWER_WITHIN, f"the recapture is answered within {ANSWER_WITHIN} s",
                      f"{seconds:.2f} s")
        seconds, code, body = answers["status"]
        print(f"/status queued behind it: {seconds:.2f} s, {code} {body!r}")
        results.check(code == 200 and seconds < ANSWER_WITHIN + 0.3,
                      "a request behind the recapture is answered as quickly", f"{seconds:.2f} s")

        run.send_signal(signal.SIGINT)
        rest, _ = run.communicate(timeout=30)
        results.check(run.returncode == 0 and rest.endswith(b"\r\nOrvex: stopped.\r\n"),
                      "Ctrl+C still stops the run cleanly", rest)
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    results = Results()
    hung_host_recapture(results)
    sys.exit(results.finish())
