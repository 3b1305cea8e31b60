"""The launcher under Wine: the self-check, the switches, the normal run's messages."""
import os
import re
import select
import subprocess
import sys
import time

from e2e_support import BRIDGE_PORT, BRIDGE_RUNNING, NO_HOST_YET, NOT_DETECTED, OPENED, RUNNER, STOPPED, \
    UNDER_WINE, WATCHING, ProgramRun, Results, console_lines, fresh_copy_of_exe, \
    record_browser_urls, wait_for_file, wine, windows_path, without_diagnostics

DASH = "\u2014".encode()
# The browser recorder receives the launch URL in the locale's encoding.
os.environ["LC_ALL"] = "C.UTF-8"


def self_check(results):
    for args in (["--selfcheck"], ["--capture-test", "--selfcheck"], ["x", "--selfcheck"]):
        run = wine(EXE_PATH, *args, capture_output=True, timeout=60)
        results.check(run.returncode == 0, f"self-check {args} exits 0", run.returncode)
        results.check(run.stdout.startswith(b"selfcheck OK " + DASH + b" ")
                      and run.stdout.endswith(b"\r\n") and run.stdout.count(b"\n") == 1,
                      f"self-check {args} prints its one line", run.stdout)


def in_terminal(args, timeout=60, key_after=None):
    """Runs a program with all three streams on a new pseudo-terminal, as in a console
    window; gives its status and the text the terminal received, without its controls.
    With key_after, once that text has arrived and the program is still running a second
    later, a key is typed; the third value tells whether that happened."""
    import pty  # POSIX only, as Wine is
    master, slave = pty.openpty()
    process = subprocess.Popen(args, stdin=slave, stdout=slave, stderr=slave, close_fds=True)
    os.close(slave)
    data = b""
    typed = False
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if select.select([master], [], [], 0.2)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal is gone with its last program
                break
            if not chunk:
                break
            data += chunk
            if key_after is not None and not typed and key_after.encode() in data:
                time.sleep(1)
                if process.poll() is None:
                    os.write(master, b"x")
                    typed = True
        elif process.poll() is not None:
            break
    process.wait(10)
    os.close(master)
    text = re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", data).decode("utf-8")
    return process.returncode, text, typed


def console_window(results):
    """In a console window the self-check's line arrives as text, the dash included,
    and the window's code page is the same after the program as before it."""
    status, text, _ = in_terminal([*RUNNER, EXE_PATH, "--selfcheck"])
    results.check(status == 0 and text.startswith("selfcheck OK \u2014 "),
                  "the self-check's line reaches a console window as text", repr(text))
    status, text, _ = in_terminal([*RUNNER, "cmd", "/c",
                                f"chcp & {windows_path(EXE_PATH)} --selfcheck & chcp"])
    pages = re.findall(r"Active code page: (\d+)", text)
    results.check(status == 0 and len(pages) == 2 and pages[0] == pages[1]
                  and "selfcheck OK \u2014 " in text,
                  "the console window keeps its code page after the program", repr(text))


ALREADY_RUNNING = ("Orvex: OrvexRender is already running here, answering on port "
                   f"{BRIDGE_PORT}; use that one, or close it first.")
PRESS_A_KEY = "Orvex: press any key to close this window."


def unspaced(text):
    return re.sub(r"\s+", "", text)


def second_start(results):
    """A second start while one runs: standard error names the running one beside the
    bind error, everywhere. In a console window of its own (a double-click from
    Explorer) it then waits for a key; under cmd, or with its streams on pipes, it
    never waits."""
    first = ProgramRun(EXE_PATH)
    try:
        if not results.check(first.wait_for(OPENED[-1], 60), "a first run is serving"):
            return
        piped = wine(EXE_PATH, capture_output=True, timeout=60)
        errors = console_lines(piped.stderr)
        results.check(piped.returncode not in (0, None) and len(errors) == 2
                      and errors[0] == ALREADY_RUNNING and str(BRIDGE_PORT) in errors[1],
                      "on pipes: the running one named, then the bind error", piped.stderr)
        results.check(PRESS_A_KEY.encode() not in piped.stdout, "on pipes: no wait for a key",
                      piped.stdout[-200:])
        status, text, typed = in_terminal([*RUNNER, EXE_PATH], key_after=PRESS_A_KEY)
        # The terminal wraps long lines where it likes; the words stay in order.
        flat = unspaced(text)
        results.check(typed and status not in (0, None) and unspaced(ALREADY_RUNNING) in flat
                      and flat.endswith(unspaced(PRESS_A_KEY)),
                      "in its own console window: the error stays until a key is pressed",
                      (status, typed, text[-400:]))
        status, text, typed = in_terminal([*RUNNER, "cmd", "/c", windows_path(EXE_PATH)],
                                          key_after=PRESS_A_KEY)
        results.check(not typed and status not in (0, None) and PRESS_A_KEY not in text,
                      "under cmd's prompt: the program ends without waiting",
                      (status, text[-400:]))
    finally:
        first.stop()
        first.kill()


WEB = "http://127.0.0.1:9/"
PAIRS = "_arch=1&_port=17432&_="
BUILT_IN = "https://tavrel.example/render"
INSTEAD = f"; the built-in address {BUILT_IN} is used instead."
NOT_OPENED = "; the browser is not opened."
# 2048 bytes of UTF-8 in fewer than 1000 characters: Wine's shell overruns a buffer of
# 1024 characters with a longer command, which Windows itself takes.
LONGEST = WEB + "\u20ac" * 676 + "a"
assert len(LONGEST.encode()) == 2048

# Each case: what render_url.txt holds (bytes, or None for a folder of that name), the
# launch URL's start (None: the browser is not opened) and what standard error says.
SETTINGS_CASES = [
    ("plain good address", b"http://127.0.0.1:9/app\r\n", f"{WEB}app?{PAIRS}", []),
    ("UTF-8 with byte-order mark", b"\xef\xbb\xbfhttp://127.0.0.1:9/bom\r\n", f"{WEB}bom?{PAIRS}",
     []),
    ("exactly 2048 bytes", LONGEST.encode(), f"{LONGEST}?{PAIRS}", []),
    ("2049 bytes", (LONGEST + "a").encode(), None,
     ["Orvex: the address in render_url.txt is 2049 bytes long, more than the 2048 a browser "
      "is sure to take" + NOT_OPENED]),
    ("control character", b"http://127.0.0.1:9/a\tb", None,
     ["Orvex: the address in render_url.txt holds the control character U+0009 at byte 21"
      + NOT_OPENED]),
    ("NUL inside", b"http://127.0.0.1:9/a\0?x=1", None,
     ["Orvex: the address in render_url.txt holds the control character U+0000 at byte 21"
      + NOT_OPENED]),
    ("file: address", b"file:///C:/windows/system32/cmd.exe", None,
     ['Orvex: the address in render_url.txt, "file:///C:/windows/system32/cmd.exe", is not an '
      "http:// or https:// address" + NOT_OPENED]),
    ("javascript: address", b"javascript:alert(1)", None,
     ['Orvex: the address in render_url.txt, "javascript:alert(1)", is not an http:// or '
      "https:// address" + NOT_OPENED]),
    ("no scheme", b"calc.exe", None,
     ['Orvex: the address in render_url.txt, "calc.exe", is not an http:// or https:// address'
      + NOT_OPENED]),
    ("invalid UTF-8", b"http://127.0.0.1:9/\xff", f"{BUILT_IN}?{PAIRS}",
     ["Orvex: render_url.txt is not valid UTF-8 text" + INSTEAD]),
    ("UTF-16 file", "\ufeffhttp://127.0.0.1:9/wide".encode("utf-16-le"), f"{BUILT_IN}?{PAIRS}",
     ["Orvex: render_url.txt is saved as UTF-16, not as UTF-8" + INSTEAD]),
    ("a folder named render_url.txt", None, f"{BUILT_IN}?{PAIRS}",
     ["Orvex: render_url.txt is a folder, not a file" + INSTEAD]),
]


def settings_cases(results, folder):
    """One normal run per case, without a host: the message sequence on standard output
    stays, standard error says what was wrong, and the browser gets what it should."""
    for name, content, launched, errors in SETTINGS_CASES:
        setting = folder / "render_url.txt"
        if setting.is_dir():
            setting.rmdir()
        elif setting.exists():
            setting.unlink()
        if content is None:
            setting.mkdir()
        else:
            setting.write_bytes(content)
        urls = record_browser_urls()
        run = ProgramRun(EXE_PATH)
        try:
            run.wait_for(OPENED[-1], 60)
            if launched is None:
                time.sleep(3)
            else:
                wait_for_file(urls, 20)
            time.sleep(1.5)
            err = run.stop()
        finally:
            run.kill()
        url = urls.read_bytes().decode("utf-8").rstrip("\n") if urls.exists() else None
        lines = console_lines(run.output)
        shown = url if url is None or len(url) < 120 else url[:60] + "..." + url[-50:]
        print(f"case {name}: stdout {without_diagnostics(lines)[3:6]!r}...; stderr {err!r}; "
              f"launched {shown!r}", flush=True)
        results.check(run.process.returncode == 0, f"{name}: Ctrl+C ends the run with status 0",
                      run.process.returncode)
        results.check(without_diagnostics(lines) == [NO_HOST_YET.format("no_window"),
                                                     BRIDGE_RUNNING, WATCHING, *OPENED, *STOPPED],
                      f"{name}: messages 2, 3, 4, 5 to 7, then an empty line and the stop line",
                      lines)
        results.check(lines[:1] == [NOT_DETECTED] and lines[-2:] == STOPPED,
                      f"{name}: discovery's diagnostics come first, the stop lines last", lines)
        results.check(console_lines(err) == errors, f"{name}: standard error", err)
        if launched is None:
            results.check(url is None, f"{name}: the browser is not opened", url)
        else:
            results.check(url is not None and url.startswith(launched)
                          and url[len(launched):].isdigit(),
                          f"{name}: the launch URL carries the address and the three pairs", url)


if __name__ == "__main__":
    results = Results()
    FOLDER, EXE_PATH = fresh_copy_of_exe()
    self_check(results)
    if not UNDER_WINE:
        # Needs Wine's browser hook and a SIGINT that arrives as CTRL_C_EVENT.
        print("skipped: the normal run's frame is checked under Wine only")
        sys.exit(results.finish())
    console_window(results)
    second_start(results)
    settings_cases(results, FOLDER)
    sys.exit(results.finish())
