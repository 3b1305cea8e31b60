"""Host discovery through the real Win32 layer, against the host stand-in under Wine.

Each case starts stand-in windows, runs discovery_probe.exe once and checks what it
printed: the window found (by process or by title), or the diagnostics.
"""
import os
import re
import sys

from e2e_support import BULLET, E2E, HOST, NOT_DETECTED, OTHER, Desktop, Results, wine

# Titles travel to Wine on the command line; Wine decodes them by the locale.
os.environ["LC_ALL"] = "C.UTF-8"

PROBE = E2E / "discovery_probe.exe"
FILTERED = "Orvex [diag]: ArchiCAD-related windows found but filtered: "
FOUND = re.compile(r"found (\d+) '(.*)' (-?\d+) (-?\d+) (-?\d+) (-?\d+) (\d+)x(\d+) minimized=([01])")


def probe():
    """The probe's output lines, decoded."""
    run = wine(PROBE, capture_output=True, timeout=60)
    text = run.stdout.decode("utf-8", errors="replace")
    return text.split("\r\n")[:-1] if text.endswith("\r\n") else [text]


def found(lines):
    match = FOUND.fullmatch(lines[-1]) if lines else None
    if not match:
        return None
    handle, title, *numbers, minimized = match.groups()
    return {"handle": int(handle), "title": title, "rect": tuple(int(n) for n in numbers[:4]),
            "size": (int(numbers[4]), int(numbers[5])), "minimized": minimized == "1"}


def expect_window(results, what, lines, windows, title, size, minimized=False):
    got = found(lines)
    main = windows["main"]
    results.check(got is not None and got["handle"] == main[0] and got["title"] == title
                  and got["rect"] == main[1:] and got["size"] == size
                  and got["minimized"] == minimized and len(lines) == 1, what, lines)


def by_process_whatever_the_title(results):
    with Desktop() as desk:
        host = desk.open(HOST, "Untitled - Floor Plan", pos=(60, 40), size=(1300, 850))
        expect_window(results, "the host process's window is found though its title lacks the name",
                      probe(), host, "Untitled - Floor Plan", (1300, 850))


def by_title_in_any_letter_case(results):
    with Desktop() as desk:
        other = desk.open(OTHER, "My ArchiCad project", pos=(100, 80), size=(1000, 700))
        expect_window(results, "without a host process a title naming ArchiCad in any case is found",
                      probe(), other, "My ArchiCad project", (1000, 700))


def larger_window_of_another_process_loses(results):
    for host_title in ("Untitled - Floor Plan", "ArchiCAD 27 - Floor Plan"):
        with Desktop() as desk:
            desk.open(OTHER, "ArchiCAD Forum - Browser", pos=(0, 0), size=(1900, 1040))
            host = desk.open(HOST, host_title, pos=(200, 120), size=(1200, 800))
            expect_window(results, f"a larger browser titled after ArchiCAD loses to the host "
                          f"titled {host_title!r}", probe(), host, host_title, (1200, 800))


def minimised_host(results):
    with Desktop() as desk:
        host = desk.open(HOST, "Untitled - Floor Plan", minimized=True)
        expect_window(results, "a minimised host comes back marked, at the placeholder size",
                      probe(), host, "Untitled - Floor Plan", (1920, 1080), minimized=True)


def no_host_lists_open_windows(results):
    titles = ["Mail \u2013 Inbox", "\u00dcnic\u00f6de Notes \U0001F3E0", "Zed Editor"]
    with Desktop() as desk:
        for i, title in enumerate(titles):
            desk.open(OTHER, title, pos=(40 * i, 30 * i), size=(800, 600))
        lines = probe()
        listed = [line[len(BULLET):] for line in lines[1:-1] if line.startswith(BULLET)]
        ours = [title for title in listed if title in titles]
        results.check(lines[:1] == [NOT_DETECTED] and lines[-1:] == ["none"]
                      and len(listed) == len(lines) - 2,
                      "without any host the open windows are listed", lines)
        results.check(ours == sorted(titles), "each open window once, in code-point order", listed)


def related_titles_are_reported(results):
    with Desktop() as desk:
        desk.open(OTHER, "Archive Manager", size=(250, 250))
        desk.open(OTHER, "Bob's archicad notes", size=(250, 250))
        lines = probe()
        # Each stand-in comes up in front, and EnumWindows walks from the front.
        results.check(lines == [FILTERED + "[\"Bob's archicad notes\", 'Archive Manager']", "none"],
                      "related titles turned away by size are named, quoted", lines)


if __name__ == "__main__":
    results = Results()
    for case in (by_process_whatever_the_title, by_title_in_any_letter_case,
                 larger_window_of_another_process_loses, minimised_host,
                 no_host_lists_open_windows, related_titles_are_reported):
        try:
            case(results)
        except Exception as error:  # a broken case is a failure, not the end of the run
            results.check(False, case.__name__, repr(error))
    sys.exit(results.finish())
