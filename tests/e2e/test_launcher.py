"""The launcher under Wine: the self-check, the switches, the normal run's frame."""
import signal
import sys
import time

from e2e_support import UNDER_WINE, Results, fresh_copy_of_exe, read_until, record_browser_urls, \
    start, wait_for_file, wine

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
    process = start(EXE_PATH)
    try:
        out = read_until(process, b"Press Ctrl+C here to stop.\r\n", 60)
        results.check(b"Orvex: Tavrel opened in your browser.\r\n"
                      b"       Change your ArchiCAD view, then click 'Re-capture from ArchiCAD' in Tavrel.\r\n"
                      b"       Press Ctrl+C here to stop.\r\n" in out, "messages 5 to 7", out)
        if expect_url_prefix is None:
            time.sleep(3)
            results.check(not urls.exists(), "a render address that is no web address opens nothing")
        else:
            results.check(wait_for_file(urls, 20), "the browser launcher was called")
            url = urls.read_text().strip() if urls.exists() else ""
            results.check(url.startswith(expect_url_prefix) and url[len(expect_url_prefix):].isdigit(),
                          "the launch URL carries the render address and the three pairs", url)
        time.sleep(1.5)
        process.send_signal(signal.SIGINT)
        rest, err = process.communicate(timeout=30)
        results.check(process.returncode == 0, "Ctrl+C ends the run with status 0", process.returncode)
        results.check(rest.endswith(b"\r\nOrvex: stopped.\r\n"), "an empty line, then the stop line", rest)
    finally:
        if process.poll() is None:
            process.kill()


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
