"""The program's main job on a Wine desktop, as scripts/demo runs it: the ArchiCAD
stand-in opens, OrvexRender's normal run captures its 3D canvas and serves it, the
bridge is asked as the web app asks, the capture is saved, and Ctrl+C stops the run.

    python3 scripts/demo_session.py OUTPUT.png   (inside tests/e2e/wine_env.sh)
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from e2e_support import OPENED, Desktop, ProgramRun, ask, canvas_difference, fresh_copy_of_exe, \
    record_browser_urls, size_of  # noqa: E402

RENDER_ADDRESS = "http://127.0.0.1:8000/tavrel/"
SECONDS_RUNNING = 5


def show(data):
    for line in data.decode("utf-8", errors="replace").splitlines():
        print(f"  | {line}")


def main(output):
    folder, exe = fresh_copy_of_exe()
    (folder / "render_url.txt").write_text(RENDER_ADDRESS)
    # The desktop has no browser; the address the program opens is kept instead.
    urls = record_browser_urls()
    with Desktop() as desk:
        windows = desk.open(size=(1280, 800))
        width, height = size_of(windows["canvas"][1:])
        print(f"ArchiCAD stand-in open; its 3D canvas is {width}x{height} px")
        print(f"OrvexRender.exe (normal run) from {folder}:")
        run = ProgramRun(exe)
        try:
            started = run.wait_for(OPENED[-1], 60)
            show(run.output)
            if not started:
                print("the run did not start", file=sys.stderr)
                return 1
            show(run.new_output(SECONDS_RUNNING))
            if urls.exists():
                print(f"the browser was asked to open {urls.read_text().strip()}")
            status = ask("GET", "/status")
            print(f"GET /status  -> {status.status_line}  {status.body.decode()}")
            capture = ask("GET", "/capture")
            print(f"GET /capture -> {capture.status_line}  {len(capture.body)} bytes of PNG")
            if capture.status != 200:
                return 1
            output.parent.mkdir(parents=True, exist_ok=True)
            output.write_bytes(capture.body)
            difference = canvas_difference(capture.body, width, height)
            print("the capture is " + ("the stand-in's canvas, pixel for pixel"
                                       if difference is None
                                       else f"not the stand-in's canvas: {difference}"))
            shown = len(run.output)
            err = run.stop()
            show(run.output[shown:] + err)
            print(f"OrvexRender ended with status {run.process.returncode} after Ctrl+C")
        finally:
            run.kill()
    print(f"capture saved to {output}")
    return 0 if difference is None and run.process.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]).resolve()))
