"""The normal run's bridge under Wine, spoken to over real loopback TCP as the web app
would: before the host exists, after the watcher has found it, recaptures that work
and one that fails, the origin rules, a host that is there from the start, a port
that is taken, and the stop at Ctrl+C."""
import json
import re
import socket
import time

from e2e_support import BRIDGE_PORT, BRIDGE_RUNNING, DETECTED, E2E, GRAB_FALLBACK, NOT_DETECTED, \
    NO_HOST_YET, OPENED, OTHER, STOPPED, UNDER_WINE, WATCHING, Desktop, ProgramRun, ask, \
    canvas_difference, console_lines, fresh_copy_of_exe, loopback_listener, main_under_wine_only, \
    port_is_free, record_browser_urls, run_cases, size_of, wine, without_diagnostics

RENDER_ADDRESS = "http://localhost:8123/tavrel/?from=orvex"
RENDER_ORIGIN = "http://localhost:8123"
JSON_200 = b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n"
NOT_READY = b'{"ready":false,"ts":0}'
READY = re.compile(rb'\{"ready":true,"ts":(\d+)\}')
FORBIDDEN = b"HTTP/1.0 403 Forbidden\r\n"


def cors(origin="*"):
    text = (f"Access-Control-Allow-Origin: {origin}\r\n"
            "Access-Control-Allow-Methods: GET,POST,OPTIONS\r\n"
            "Access-Control-Allow-Headers: *\r\n"
            "Access-Control-Allow-Private-Network: true\r\n"
            "Cache-Control: no-cache\r\n")
    # An answer that names the page's origin depends on the request.
    return (text if origin == "*" else text + "Vary: Origin\r\n").encode()


def from_page(origin=RENDER_ORIGIN):
    return [("Origin", origin)]


def capture_ts(results, what):
    answer = ask("GET", "/status")
    match = READY.fullmatch(answer.body)
    results.check(answer.raw == JSON_200 + cors() + b"\r\n" + answer.body and match is not None,
                  what, answer.raw)
    return int(match.group(1)) if match else None


def open_idle_connections(results):
    """Connections that a browser opens ahead of need, one silent and one with half a
    head, must not hold up a request that has arrived whole."""
    silent = socket.create_connection(("127.0.0.1", BRIDGE_PORT))
    half = socket.create_connection(("127.0.0.1", BRIDGE_PORT))
    half.sendall(f"GET /status HTTP/1.1\r\nHost: 127.0.0.1:{BRIDGE_PORT}\r\n".encode())
    started = time.monotonic()
    answer = ask("GET", "/status", timeout=10)
    results.check(answer.body == NOT_READY and time.monotonic() - started < 2,
                  "a whole request is answered at once while other connections sit idle",
                  time.monotonic() - started)
    return started, [silent, half]


def idle_connections_dropped(results, opened, connections):
    # The bridge gives a request head a few seconds to arrive, then closes.
    time.sleep(max(0.0, opened + 6 - time.monotonic()))
    for connection in connections:
        connection.settimeout(5)
        try:
            closed = connection.recv(100) == b""
        except OSError:
            closed = False
        connection.close()
        results.check(closed, "an idle connection is closed once its head is overdue")


def before_the_host(results):
    results.check(ask("GET", "/status").raw == JSON_200 + cors() + b"\r\n" + NOT_READY,
                  "before any capture /status answers ready false, time 0")
    results.check(ask("GET", "/capture").raw
                  == b"HTTP/1.0 204 No Content\r\nContent-Type: image/png\r\n" + cors()
                  + b"Content-Length: 0\r\n\r\n", "before any capture /capture answers 204")
    results.check(ask("GET", "/status", from_page()).raw
                  == JSON_200 + cors(RENDER_ORIGIN) + b"\r\n" + NOT_READY,
                  "a request from the render address's page is answered with that origin")
    preflight = ask("OPTIONS", "/recapture", from_page() + [
        ("Access-Control-Request-Method", "POST"),
        ("Access-Control-Request-Private-Network", "true")])
    results.check(preflight.raw == b"HTTP/1.0 200 OK\r\n" + cors(RENDER_ORIGIN) + b"\r\n",
                  "the preflight from the render address's page is allowed", preflight.raw)
    for headers, what in ((from_page("http://localhost:8124"), "another port"),
                          (from_page("https://localhost:8123"), "another scheme"),
                          (from_page("https://attacker.example"), "another site"),
                          (from_page("null"), "an opaque origin"),
                          ([], "a foreign Host")):
        # A page that re-points its own name at 127.0.0.1 sends that name as Host.
        host = f"rebound.example:{BRIDGE_PORT}" if not headers else None
        for method, target in (("OPTIONS", "/capture"), ("GET", "/status"), ("GET", "/capture")):
            answer = ask(method, target, headers, host=host)
            results.check(answer.status_line.encode() + b"\r\n" == FORBIDDEN
                          and b"Access-Control" not in answer.raw,
                          f"{method} {target} with {what} is refused without the CORS set",
                          answer.raw)


def watcher_cadence(results, run, announced):
    """Without a host the watcher tries at once, then every 3 seconds (plus the time of
    an attempt), and each attempt leaves discovery's diagnostics."""
    run.new_output(max(0.0, announced + 7.5 - time.monotonic()))
    lines = console_lines(run.output)
    attempts = lines[lines.index(NO_HOST_YET.format("no_window")):].count(NOT_DETECTED)
    results.check(attempts == 3, "7.5 s after the start the watcher has tried three times",
                  attempts)


def host_found_by_the_watcher(results, run, desk):
    opened = time.monotonic()
    windows = desk.open(size=(1000, 720))
    results.check(run.wait_for(DETECTED, 30), "the watcher notices the stand-in and says so")
    print(f"detected {time.monotonic() - opened:.1f} s after the stand-in opened")
    first_ts = capture_ts(results, "/status turns ready with the capture's time")
    results.check(first_ts is not None and abs(first_ts - time.time()) < 30,
                  "the capture's time is the wall clock in whole seconds", first_ts)
    width, height = size_of(windows["canvas"][1:])
    answer = ask("GET", "/capture", from_page())
    results.check(answer.raw.startswith(b"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n"
                                        + cors(RENDER_ORIGIN)
                                        + f"Content-Length: {len(answer.body)}\r\n\r\n".encode()),
                  "/capture answers 200 with the PNG's length", answer.raw[:400])
    results.check(canvas_difference(answer.body, width, height) is None,
                  f"/capture is the stand-in's {width}x{height} canvas, pixel for pixel",
                  canvas_difference(answer.body, width, height))
    return first_ts


def recaptures(results, run, desk, first_ts):
    # A host of another size shows that a recapture really captures afresh.
    desk.close_all()
    windows = desk.open(size=(840, 600))
    width, height = size_of(windows["canvas"][1:])
    started = time.monotonic()
    answer = ask("POST", "/recapture", from_page())
    print(f"recapture answered in {time.monotonic() - started:.1f} s")
    results.check(answer.raw == JSON_200 + cors(RENDER_ORIGIN) + b'\r\n{"ok":true}',
                  "a recapture from the render address's page answers ok", answer.raw)
    fresh = ask("GET", "/capture").body
    results.check(canvas_difference(fresh, width, height) is None,
                  f"after it /capture is the new {width}x{height} canvas",
                  canvas_difference(fresh, width, height))
    second_ts = capture_ts(results, "/status stays ready")
    results.check(first_ts is not None and second_ts is not None and second_ts >= first_ts,
                  "the recapture's time is not before the first capture's", (first_ts, second_ts))
    results.check(GRAB_FALLBACK in console_lines(run.new_output(0.5)) or not UNDER_WINE,
                  "the recapture printed how it captured")

    refused = ask("POST", "/recapture", from_page("https://attacker.example"))
    results.check(refused.status_line == "HTTP/1.0 403 Forbidden"
                  and b"Access-Control" not in refused.raw,
                  "a recapture from another site is refused", refused.raw)
    results.check(run.new_output(2) == b"", "and no capture ran for it")

    desk.close_all()
    failed = ask("POST", "/recapture")
    results.check(failed.raw == JSON_200 + cors() + b'\r\n{"ok":false,"err":"no_window"}',
                  "with the stand-in closed a recapture answers ok false with the reason",
                  failed.raw)
    results.check(json.loads(failed.body) == {"ok": False, "err": "no_window"},
                  "the failure body parses as JSON")
    results.check(ask("GET", "/capture").body == fresh and capture_ts(results, "/status is still "
                  "ready after the failed recapture") == second_ts,
                  "the failed recapture leaves the last capture and its time in place")
    results.check(ask("GET", "/nowhere").raw == b"HTTP/1.0 404 Not Found\r\n\r\n",
                  "an unknown target answers a bare 404")


def stop_during_recapture(results, run, desk):
    """Ctrl+C while a recapture is in hand: it is answered in full before the stop."""
    import threading
    desk.open(size=(700, 500))
    answers = []
    asking = threading.Thread(target=lambda: answers.append(ask("POST", "/recapture")))
    asking.start()
    # The screen grab waits a little after this line, so the request is still in hand.
    results.check(run.wait_for(GRAB_FALLBACK, 20) or not UNDER_WINE, "the recapture has begun")
    err = run.stop()
    asking.join(30)
    results.check([answer.raw for answer in answers] == [JSON_200 + cors() + b'\r\n{"ok":true}'],
                  "a recapture in hand at Ctrl+C is answered in full", answers)
    return err


def whole_run(results, folder, exe):
    urls = record_browser_urls()
    (folder / "render_url.txt").write_text(RENDER_ADDRESS)
    run = ProgramRun(exe)
    try:
        with Desktop() as desk:
            results.check(run.wait_for(OPENED[-1], 60), "the run announces itself", run.output)
            announced = time.monotonic()
            opened, idle = open_idle_connections(results)
            before_the_host(results)
            watcher_cadence(results, run, announced)
            first_ts = host_found_by_the_watcher(results, run, desk)
            recaptures(results, run, desk, first_ts)
            idle_connections_dropped(results, opened, idle)
            err = stop_during_recapture(results, run, desk)
        results.check(run.process.returncode == 0, "Ctrl+C in the wait ends the run with status 0",
                      run.process.returncode)
        results.check(err == b"", "nothing on standard error", err)
        lines = console_lines(run.output)
        messages = without_diagnostics(lines)
        results.check(messages[:6] == [NO_HOST_YET.format("no_window"), BRIDGE_RUNNING, WATCHING,
                                       *OPENED],
                      "messages 2 (no_window), 3, 4 and 5 to 7 in that order", messages)
        results.check(messages.count(DETECTED) == 1 and lines[-2:] == STOPPED,
                      "the detection line once; at the end an empty line and the stop line",
                      messages)
        results.check(urls.exists() and urls.read_text().startswith(RENDER_ADDRESS + "&_arch=1&"),
                      "the browser was sent to the render address")
    finally:
        run.kill()
    results.check(port_is_free(), "after the stop the bridge's port is free again")


def foreground():
    return int(wine(E2E / "foreground_probe.exe", capture_output=True, timeout=60).stdout)


def recapture_under_another_window(results, desk, width, height):
    """The user works in another window that covers ArchiCAD's canvas and asks for a
    recapture: the canvas is captured all the same, and the user's window gets the
    foreground back."""
    mail = desk.open(OTHER, title="Mail", pos=(100, 80), size=(900, 650))["main"][0]
    results.check(foreground() == mail, "the covering window has the foreground")
    answer = ask("POST", "/recapture")
    results.check(answer.body == b'{"ok":true}', "a recapture under another window works",
                  answer.raw)
    difference = canvas_difference(ask("GET", "/capture").body, width, height)
    results.check(difference is None, "it captured the canvas, not the window over it", difference)
    results.check(foreground() == mail, "the covering window has the foreground again")


def capture_test_beside_the_run(results):
    """The capture-test mode binds nothing, so it also works while a normal run serves."""
    folder, exe = fresh_copy_of_exe()
    run = wine(exe, "--capture-test", capture_output=True, timeout=120)
    results.check(run.returncode == 0 and (folder / "_capture_test.png").exists(),
                  "the capture test works beside a normal run", run.stdout[-300:])


def host_at_start(results, folder, exe):
    """ArchiCAD already open: the start-up capture fills the slot and no watcher starts."""
    record_browser_urls()
    (folder / "render_url.txt").write_text(RENDER_ADDRESS)
    with Desktop() as desk:
        width, height = size_of(desk.open(size=(960, 700))["canvas"][1:])
        run = ProgramRun(exe)
        try:
            results.check(run.wait_for(OPENED[-1], 60), "the run with a host announces itself")
            answer = ask("GET", "/capture")
            results.check(capture_ts(results, "/status is ready from the first request on")
                          is not None and canvas_difference(answer.body, width, height) is None,
                          f"/capture is the {width}x{height} canvas from the start-up capture",
                          canvas_difference(answer.body, width, height))
            run.new_output(4)  # a watcher would have tried by now
            recapture_under_another_window(results, desk, width, height)
            capture_test_beside_the_run(results)
            err = run.stop()
        finally:
            run.kill()
    lines = console_lines(run.output)
    results.check(lines == [GRAB_FALLBACK, f"Orvex: captured ArchiCAD view ({width}x{height} px)",
                            BRIDGE_RUNNING, *OPENED, GRAB_FALLBACK, *STOPPED] or not UNDER_WINE,
                  "with a host: how it was captured, messages 1, 3 and 5 to 7, no watcher, the "
                  "recapture's own line; then the stop", lines)
    results.check(run.process.returncode == 0 and err == b"", "and status 0 after Ctrl+C",
                  (run.process.returncode, err))


def busy_port(results, exe):
    urls = record_browser_urls()
    with loopback_listener():
        run = ProgramRun(exe)
        try:
            err = run.read_to_exit(60)
        finally:
            run.kill()
    messages = without_diagnostics(console_lines(run.output))
    results.check(run.process.returncode not in (0, None),
                  "with the port taken the run ends with a non-zero status", run.process.returncode)
    results.check(messages == [NO_HOST_YET.format("no_window")],
                  "only message 2: no bridge message, no watcher, no browser message", messages)
    error_lines = console_lines(err)
    results.check(len(error_lines) == 1 and str(BRIDGE_PORT) in error_lines[0],
                  "standard error describes the failed bind", err)
    time.sleep(1)
    results.check(not urls.exists(), "the browser was not opened")


def all_cases(results):
    folder, exe_path = fresh_copy_of_exe()
    run_cases(results, (lambda: whole_run(results, folder, exe_path),
                        lambda: host_at_start(results, folder, exe_path),
                        lambda: busy_port(results, exe_path)), "a bridge case ran to its end")


if __name__ == "__main__":
    main_under_wine_only("the bridge's run", all_cases, on_bridge_port=True)
