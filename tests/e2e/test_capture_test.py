"""The capture-test mode under Wine against the host stand-in: the pane report on the
console and in _pane_diag.txt, and _capture_test.png holding the canvas pixel for pixel."""
import os
import subprocess
import sys
import time
from fractions import Fraction

from e2e_support import GRAB_FALLBACK, NOT_DETECTED, RUNNER, Desktop, Results, canvas_difference, \
    console_lines, fresh_copy_of_exe, run_cases, size_of, temporary_folder, windows_path, wine, \
    without_diagnostics

# Titles and paths travel to Wine on the command line; Wine decodes them by the locale.
os.environ["LC_ALL"] = "C.UTF-8"

NO_HOST = "Orvex: no ARCHICAD window found. Open ArchiCAD with a model and try again."
CANDIDATES = "Child-window candidates (leaf=clean drawing surface, central=near window centre):"
# How a capture under its three strategies can end on the canvas.
CANVAS_CAPTURED = ("Orvex: captured clean canvas via full-window crop ({}x{} px)",
                   "Orvex: captured canvas child directly ({}x{} px)")


def tells_how_captured(line, width, height):
    """Whether the line is the capture strategy's own for the canvas of that size."""
    return line in [text.format(width, height) for text in CANVAS_CAPTURED] + [GRAB_FALLBACK]


def read_bytes(path):
    return path.read_bytes() if path.exists() else b""


def candidate_line(name, windows, leaf):
    """The report's line for a window of the stand-in that the locator weighs up."""
    width, height = size_of(windows[name][1:])
    main_width, main_height = size_of(windows["main"][1:])
    # Tenths of a percent, rounded to the nearest with ties to even, as the locator does.
    tenths = round(Fraction(1000 * width * height, main_width * main_height))
    cls = {"frame": "OrvexStandinFrame", "canvas": "DGUserItemClass"}[name]
    return (f"   - cls='{cls}' {width}x{height} ({tenths // 10}.{tenths % 10}% of window) "
            f"leaf={leaf} central=True")


def expected_report(title, windows):
    left, top, right, bottom = windows["main"][1:]
    width, height = size_of(windows["canvas"][1:])
    return [f"ArchiCAD window: '{title}'  {right - left}x{bottom - top} at ({left},{top})", "",
            CANDIDATES,
            candidate_line("frame", windows, "False"),
            candidate_line("canvas", windows, "True"),
            f"  >>> CHOSEN canvas: cls='DGUserItemClass' {width}x{height} leaf=True central=True"]


def capture_with_host(results, folder, exe, title, size):
    with Desktop() as desk:
        windows = desk.open(title=title, pos=(30, 20), size=size)
        started = time.monotonic()
        run = wine(exe, "--capture-test", capture_output=True, timeout=120)
        print(f"capture test with a {size[0]}x{size[1]} host: {time.monotonic() - started:.1f} s")
    what = f"in {folder.name!r}:"
    results.check(run.returncode == 0, f"{what} the capture test exits 0", run.returncode)
    results.check(run.stderr == b"", f"{what} nothing on standard error", run.stderr)
    report_path, picture_path = folder / "_pane_diag.txt", folder / "_capture_test.png"
    report = read_bytes(report_path)
    report_lines = expected_report(title, windows)
    results.check(report == "\r\n".join(report_lines).encode(),
                  f"{what} _pane_diag.txt is the report in UTF-8, CR LF between lines, none at the "
                  "end", report)
    # The console shows the file's very bytes, then one line break.
    results.check(run.stdout.startswith(report + b"\r\nOrvex: wrote "),
                  f"{what} the console shows the report as the file holds it", run.stdout)
    width, height = size_of(windows["canvas"][1:])
    lines = console_lines(run.stdout)
    results.check(lines[:len(report_lines)] == report_lines
                  and lines[len(report_lines)] == f"Orvex: wrote {windows_path(report_path)}"
                  and tells_how_captured(lines[len(report_lines) + 1], width, height)
                  and lines[len(report_lines) + 2:]
                  == [f"Orvex: captured {width}x{height} -> {windows_path(picture_path)}"],
                  f"{what} the report, where it was written, how the canvas was captured and "
                  "where the picture went", lines)
    difference = canvas_difference(read_bytes(picture_path), width, height)
    results.check(difference is None,
                  f"{what} _capture_test.png is the {width}x{height} canvas, pixel for pixel",
                  difference)


def minimised_host(results, folder, exe):
    """The report maps the window as found, minimised; the capture restores it first."""
    with Desktop() as desk:
        windows = desk.open(pos=(30, 20), size=(900, 640), minimized=True)
        run = wine(exe, "--capture-test", capture_output=True, timeout=120)
        restored = desk.reports()[-1]
    lines = console_lines(run.stdout)
    left, top = windows["main"][1:3]
    width, height = size_of(windows["canvas"][1:])
    results.check(run.returncode == 0, "with a minimised host the capture test exits 0",
                  run.returncode)
    results.check(lines[0].startswith("ArchiCAD window: 'Untitled - Floor Plan'  ")
                  and lines[0].endswith(f" at ({left},{top})") and left < 0 and top < 0,
                  "the report shows the minimised window where it is parked, signs and all",
                  lines[:1])
    results.check(f"  >>> CHOSEN canvas: cls='DGUserItemClass' {width}x{height} leaf=True "
                  "central=False" in lines, "the canvas is chosen off-centre while parked", lines)
    restored_size = size_of(restored["canvas"][1:])
    results.check(restored["main"][1:3] == (30, 20),
                  "the capture restored the window to its place", restored["main"])
    difference = canvas_difference(read_bytes(folder / "_capture_test.png"), *restored_size)
    results.check(difference is None,
                  "the test picture is the restored canvas, pixel for pixel", difference)


def no_host_leaves_older_files(results, folder, exe):
    files = [folder / "_pane_diag.txt", folder / "_capture_test.png"]
    before = [(path.read_bytes(), path.stat().st_mtime_ns) for path in files]
    run = wine(exe, "--capture-test", capture_output=True, timeout=60)
    lines = console_lines(run.stdout)
    results.check(run.returncode == 1, "without a host the capture test exits 1", run.returncode)
    results.check(lines[:1] == [NOT_DETECTED] and without_diagnostics(lines) == [NO_HOST],
                  "without a host: discovery's diagnostics, then only the no-window line", lines)
    results.check([(path.read_bytes(), path.stat().st_mtime_ns) for path in files] == before,
                  "without a host the older report and picture stay as they were")


def without_standard_streams(results, folder, exe):
    """Started with no stdout and no stderr (as from a shortcut without a console), the
    mode does its work all the same."""
    def close_streams():
        os.close(1)
        os.close(2)
    with Desktop() as desk:
        width, height = size_of(desk.open(size=(800, 600))["canvas"][1:])
        run = subprocess.run([*RUNNER, str(exe), "--capture-test"], stdin=subprocess.DEVNULL,
                             preexec_fn=close_streams, timeout=120)
    results.check(run.returncode == 0, "without standard streams the capture test exits 0",
                  run.returncode)
    difference = canvas_difference(read_bytes(folder / "_capture_test.png"), width, height)
    results.check(difference is None and read_bytes(folder / "_pane_diag.txt").startswith(
        b"ArchiCAD window: 'Untitled - Floor Plan'  "),
                  "and writes its report and the canvas's picture", difference)


def files_that_cannot_be_written(results):
    """A report that cannot be written is told and the capture still runs; a picture that
    cannot be written ends the mode with an error."""
    with Desktop() as desk:
        width, height = size_of(desk.open(size=(800, 600))["canvas"][1:])
        report_blocked, report_exe = fresh_copy_of_exe()
        (report_blocked / "_pane_diag.txt").mkdir()  # in the way of the file
        run = wine(report_exe, "--capture-test", capture_output=True, timeout=120)
        lines = console_lines(run.stdout)
        path = windows_path(report_blocked / "_capture_test.png")
        results.check(run.returncode == 0 and len(lines) == 3
                      and lines[0].startswith("Orvex: diag write failed (")
                      and lines[0].endswith(")") and tells_how_captured(lines[1], width, height)
                      and lines[2] == f"Orvex: captured {width}x{height} -> {path}",
                      "a report that cannot be written: the failure, no report, then the capture",
                      lines)
        picture_blocked, picture_exe = fresh_copy_of_exe()
        (picture_blocked / "_capture_test.png").mkdir()
        run = wine(picture_exe, "--capture-test", capture_output=True, timeout=120)
    lines = console_lines(run.stdout)
    results.check(run.returncode not in (0, 1) and tells_how_captured(lines[-1], width, height)
                  and len(console_lines(run.stderr)) == 1,
                  "a picture that cannot be written: no line of success, a non-zero status and "
                  "the error on standard error", (run.returncode, lines[-2:], run.stderr))


def non_ascii_folder():
    """A base folder whose path holds spaces, accents, CJK and a character beyond the BMP,
    with older files that the run must replace."""
    folder, exe = fresh_copy_of_exe(temporary_folder("orvex_e2e_")
                                    / "Projekte M\u00fcller \u8a2d\u8a08 \U0001F3E0")
    (folder / "_pane_diag.txt").write_bytes(b"an older report, longer than the new one " * 200)
    (folder / "_capture_test.png").write_bytes(b"not a picture")
    return folder, exe


if __name__ == "__main__":
    results = Results()
    plain, plain_exe = fresh_copy_of_exe()
    unusual, unusual_exe = non_ascii_folder()
    run_cases(results, (
        lambda: capture_with_host(results, plain, plain_exe, "Untitled - 3D", (900, 640)),
        lambda: no_host_leaves_older_files(results, plain, plain_exe),
        lambda: minimised_host(results, plain, plain_exe),
        lambda: without_standard_streams(results, plain, plain_exe),
        lambda: files_that_cannot_be_written(results),
        lambda: capture_with_host(results, unusual, unusual_exe,
                                  "M\u00fcller's Haus \u2014 3D \U0001F3E0", (1100, 700))),
        "a capture-test case ran to its end")
    sys.exit(results.finish())
