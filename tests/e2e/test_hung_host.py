"""A host that stops taking messages must not freeze the bridge.

The stand-in hangs on request while another window holds the foreground; a
recapture then, and a /status request queued behind it, must be answered within
a few seconds (the program goes around the hung host to the screen grab), not
after the hang.
"""
import json
import threading
import time

from e2e_support import HOST, OPENED, OTHER, Desktop, ProgramRun, ask, fresh_copy_of_exe, \
    main_under_wine_only, record_browser_urls, temporary_folder, windows_path

HANG_SECONDS = 40
# The probe waits at most a second; the rest is the screen grab and the PNG.
ANSWER_WITHIN = 8.0


def timed(method, target, into, key):
    began = time.monotonic()
    try:
        answer = ask(method, target, timeout=HANG_SECONDS + 30)
        into[key] = (time.monotonic() - began, answer.status, answer.body)
    except OSError as error:
        into[key] = (time.monotonic() - began, None, str(error).encode())


def hung_host_recapture(results):
    hang_file = temporary_folder("orvex_hung_") / "hang.txt"
    with Desktop() as desktop:
        desktop.open(HOST, title="Villa - ARCHICAD 27", options=["--hang-file", windows_path(hang_file)])
        record_browser_urls()
        run = ProgramRun(fresh_copy_of_exe()[1])
        try:
            results.check(run.wait_for(OPENED[-1], 60), "the normal run is up", run.output)
            results.check(b"Orvex: captured ArchiCAD view" in run.output,
                          "the start-up capture worked", run.output)
            # Another window takes the foreground: the recapture would have to activate the host.
            desktop.open(OTHER, title="Mail", pos=(300, 200))

            hang_file.write_text(str(HANG_SECONDS))
            deadline = time.monotonic() + 10
            while hang_file.exists() and time.monotonic() < deadline:
                time.sleep(0.05)
            results.check(not hang_file.exists(), "the stand-in has begun to hang")
            time.sleep(0.5)

            answers = {}
            recapture = threading.Thread(target=timed, args=("POST", "/recapture", answers, "recapture"))
            recapture.start()
            time.sleep(0.3)
            status = threading.Thread(target=timed, args=("GET", "/status", answers, "status"))
            status.start()
            recapture.join()
            status.join()

            seconds, code, body = answers["recapture"]
            print(f"recapture during a {HANG_SECONDS} s hang: {seconds:.2f} s, {code} {body!r}")
            results.check(code == 200 and json.loads(body or b"null") == {"ok": True},
                          "the recapture succeeds through the screen grab", body)
            results.check(seconds < ANSWER_WITHIN,
                          f"the recapture is answered within {ANSWER_WITHIN} s", f"{seconds:.2f} s")
            seconds, code, body = answers["status"]
            print(f"/status queued behind it: {seconds:.2f} s, {code} {body!r}")
            results.check(code == 200 and seconds < ANSWER_WITHIN + 0.3,
                          "a request behind the recapture is answered as quickly", f"{seconds:.2f} s")

            results.check(run.stops_cleanly(), "Ctrl+C still stops the run cleanly", run.output[-200:])
        finally:
            run.kill()


if __name__ == "__main__":
    main_under_wine_only("the hung host", hung_host_recapture)
