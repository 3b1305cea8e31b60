"""The launcher under Wine: the self-check, the switches, the normal run's messages."""
import sys
import time

from e2e_support import BRIDGE_RUNNING, NO_HOST_YET, NOT_DETECTED, OPENED, STOPPED, UNDER_WINE, \
    WATCHING, ProgramRun, Results, console_lines, fresh_copy_of_exe, record_browser_urls, \
    wait_for_file, wine, without_diagnostics

DASH = "\u2014".encode()


def self_check(results):
    for args in (["--selfcheck"], ["--capture-test", "--selfcheck"], ["x", "--selfcheck"]):
        run = wine(EXE_PATH, *args, capture_output=True, timeout=60)
        results.check(run.returncode == 0, f"self-check {args} exits 0", run.returncode)
        results.check(run.stdout.startswith(b"selfcheck OK " + DASH + b" ")
                      and run.stdout.endswith(b"\r\n") and run.stdout.count(b"\n") == 1,
                      f"self-check {args} prints its one line", run.stdout)


def normal_run(results, folder, render_text, expect_url_prefix):
    urls = record_browser_urls()
    (folder / "render_url.txt").write_bytes(render_text.encode())
    run = ProgramRun(EXE_PATH)
    try:
        run.wait_for(OPENED[-1], 60)
        if expect_url_prefix is None:
            time.sleep(3)
            results.check(not urls.exists(),
                          "a render address that is no web address opens nothing")
        else:
            results.check(wait_for_file(urls, 20), "the browser launcher was called")
            url = urls.read_text().strip() if urls.exists() else ""
            results.check(url.startswith(expect_url_prefix)
                          and url[len(expect_url_prefix):].isdigit(),
                          "the launch URL carries the render address and the three pairs", url)
        time.sleep(1.5)
        err = run.stop()
    finally:
        run.kill()
    results.check(run.process.returncode == 0, "Ctrl+C ends the run with status 0",
                  run.process.returncode)
    lines = console_lines(run.output)
    results.check(without_diagnostics(lines) == [NO_HOST_YET.format("no_window"), BRIDGE_RUNNING,
                                                 WATCHING, *OPENED, *STOPPED],
                  "without a host: messages 2, 3, 4, 5 to 7, then an empty line and the stop line",
                  lines)
    results.check(lines[:1] == [NOT_DETECTED] and lines[-2:] == STOPPED,
                  "discovery's diagnostics come first, the stop lines last", lines)
    results.check(err == b"", "nothing on standard error", err)


if __name__ == "__main__":
    results = Results()
    FOLDER, EXE_PATH = fresh_copy_of_exe()
    self_check(results)
    if not UNDER_WINE:
        # Needs Wine's browser hook and a SIGINT that arrives as CTRL_C_EVENT.
        print("skipped: the normal run's frame is checked under Wine only")
        sys.exit(results.finish())
    normal_run(results, FOLDER, "http://127.0.0.1:9/app\r\n", "http://127.0.0.1:9/app?_arch=1&_port=17432&_=")
    normal_run(results, FOLDER, "calc.exe", None)
    sys.exit(results.finish())
