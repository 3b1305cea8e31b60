"""The program's own capture against the host's window tree in one process
(capture_in_process.exe), where PrintWindow works under Wine: the full-window crop, the
canvas child and the screen grab each where they should be taken, a covered canvas, a
minimised host, at display scales of 100 %, 150 % and 200 %. Each case checks the lines
the capture printed, the windows PrintWindow asked the host to print, the picture pixel
for pixel against the canvas pattern, and the process's GDI objects where they are
counted."""
from e2e_support import E2E, GRAB_FALLBACK, delete_registry_value, canvas_rows, \
    first_difference, main_under_wine_only, read_registry_value, size_of, temporary_folder, \
    windows_path, wine, write_registry_value

PROGRAM = E2E / "capture_in_process.exe"
# Wine reads the display's DPI here when a process starts, before its older place
# (HKCC\Software\Fonts).
DPI_KEY, DPI_VALUE = r"HKCU\Control Panel\Desktop", "LogPixels"
SCALES = {96: "100 %", 144: "150 %", 192: "200 %"}
PER_MONITOR_AWARE = 2  # DPI_AWARENESS_PER_MONITOR_AWARE
HOST_OUTER = (60, 40, 1360, 890)  # where the program places the host's main window
COVER = (255, 0, 255)  # the colour of the window over the canvas

CROP = "Orvex: captured clean canvas via full-window crop ({}x{} px)"
CHILD = "Orvex: captured canvas child directly ({}x{} px)"
WHOLE = "Orvex: captured full ArchiCAD window ({}x{} px)"
# Case: how the capture must end, and the windows PrintWindow must have asked for.
EXPECTED = {
    "crop": (CROP, ["main"]),
    "whole_blank": (CHILD, ["main", "canvas"]),
    "canvas_blank": (CHILD, ["main", "canvas"]),
    "nothing_prints": (GRAB_FALLBACK, ["main", "canvas"]),
    "covered_crop": (CROP, ["main"]),
    "covered_child": (CHILD, ["main", "canvas"]),
    "minimized": (WHOLE, ["main"]),
}
WHAT = {
    "crop": "the whole window prints",
    "whole_blank": "the whole window prints black",
    "canvas_blank": "the whole window prints with the canvas black",
    "nothing_prints": "nothing prints",
    "covered_crop": "another window covers the canvas, the whole window prints",
    "covered_child": "another window covers the canvas, the whole window prints black",
    "minimized": "the host is minimised",
}


def read_ppm(path):
    """(width, height, rows of RGB bytes) of a binary PPM."""
    data = path.read_bytes()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    width, height = int(width), int(height)
    if magic != b"P6" or depth != b"255" or len(pixels) != width * height * 3:
        raise ValueError(f"not a {width}x{height} binary PPM")
    stride = width * 3
    return width, height, [pixels[y * stride:(y + 1) * stride] for y in range(height)]


def parse(output):
    """The lines before the first case, and each case's lines by their first word."""
    lines = output.decode("utf-8").splitlines()
    preamble, cases, current = [], {}, None
    for line in lines:
        word, _, rest = line.partition(" ")
        if word == "case":
            current = cases.setdefault(rest, {"line": []})
        elif current is None:
            preamble.append(line)
        elif word == "line":
            current["line"].append(rest)
        else:
            current[word] = rest.split()
    return preamble, cases, lines[-1:] == ["end"]


def rect(case, name):
    return tuple(int(n) for n in case.get(name, []))


def check_case(results, at, name, case, folder):
    what = f"{at}, {WHAT[name]}:"
    line, printed = EXPECTED[name]
    canvas, main = rect(case, "canvas"), rect(case, "main")
    width, height = size_of(canvas) if len(canvas) == 4 else (0, 0)
    picture_size = (1920, 1080) if name == "minimized" else (width, height)
    results.check(case["line"] == [line.format(*picture_size)],
                  f"{what} the capture prints only {line.format(*picture_size)!r}",
                  case["line"])
    results.check(case.get("printed", []) == printed,
                  f"{what} PrintWindow asked the host for {' then '.join(printed)}",
                  case.get("printed"))
    results.check(main == HOST_OUTER, f"{what} the host's window is where it was placed", main)
    if not results.check([int(n) for n in case.get("picture", [])] == list(picture_size),
                         f"{what} the picture is {picture_size[0]}x{picture_size[1]}",
                         case.get("picture") or case.get("reason")):
        return
    rows = read_ppm(folder / f"{name}.ppm")[2]
    if name == "minimized":
        # The whole window at its real size from the picture's top-left corner: the canvas
        # lies at its place in the window.
        dx, dy = canvas[0] - main[0], canvas[1] - main[1]
        rows = [row[3 * dx:3 * (dx + width)] for row in rows[dy:dy + height]]
    difference = first_difference(rows, canvas_rows(width, height))
    results.check(difference is None,
                  f"{what} the {width}x{height} canvas, pixel for pixel"
                  + (" at its place in the whole window" if name == "minimized" else ""),
                  difference)
    if name.startswith("covered"):
        # The cover really lay over the canvas on the screen: PrintWindow went past it.
        screen = read_ppm(folder / f"{name}_screen.ppm")[2]
        centre = tuple(screen[height // 2][3 * (width // 2):3 * (width // 2) + 3])
        results.check(centre == COVER and screen[0] == canvas_rows(width, 1)[0],
                      f"{what} the screen shows the cover over the canvas's middle and the canvas "
                      "above it", centre)
    if case.get("gdi") != ["uncounted"]:
        before, after = (int(n) for n in case.get("gdi", ["0", "1"]))
        results.check(after <= before, f"{what} the process's GDI objects are back at {before}",
                      f"{before} -> {after}")


def at_scale(results, dpi):
    at = f"at {SCALES[dpi]} ({dpi} DPI)"
    write_registry_value(DPI_KEY, DPI_VALUE, "REG_DWORD", dpi)
    folder = temporary_folder("orvex_in_process_")
    run = wine(PROGRAM, windows_path(folder), capture_output=True, timeout=300)
    preamble, cases, ended = parse(run.stdout)
    results.check(run.returncode == 0 and ended and run.stderr == b"",
                  f"{at}: every case ran", (run.returncode, run.stdout[-300:], run.stderr))
    results.check(preamble[:1] == [f"dpi {dpi} {dpi} awareness {PER_MONITOR_AWARE}"],
                  f"{at}: the host's window and the screen are at {dpi} DPI, the process "
                  "per-monitor DPI aware", preamble)
    # Wine's GetGuiResources gives 0; the ledger then counts the GDI handle table.
    print(f"{at}: {' '.join(preamble[1:]) or 'nothing about GDI objects'}")
    for name in EXPECTED:
        if results.check(name in cases, f"{at}: the case {name!r} reported", sorted(cases)):
            check_case(results, at, name, cases[name], folder)


def checks(results):
    before = read_registry_value(DPI_KEY, DPI_VALUE)
    try:
        for dpi in SCALES:
            at_scale(results, dpi)
    finally:
        # The other test files share the prefix.
        if before is None:
            delete_registry_value(DPI_KEY, DPI_VALUE)
        else:
            write_registry_value(DPI_KEY, DPI_VALUE, "REG_DWORD", int(before, 16))


if __name__ == "__main__":
    main_under_wine_only("the in-process capture at three display scales", checks)
