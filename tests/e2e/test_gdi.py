"""GDI accounting: many captures of the stand-in leave the process's GDI object
count where it was. Where the platform does not count GDI objects (Wine), the
check is skipped and says so; natively the fake desktop's ledger is the proof."""
import shutil
import sys
import tempfile
from pathlib import Path

from e2e_support import BUILD, Results, start, wait_for_file, wine

E2E = BUILD / "tests" / "e2e"
CAPTURES = 200

if __name__ == "__main__":
    results = Results()
    folder = Path(tempfile.mkdtemp(prefix="orvex_gdi_"))
    report = folder / "windows.txt"
    host = start(E2E / "ArchiCAD_standin.exe", "--out", "Z:" + str(report).replace("/", "\\"))
    try:
        results.check(wait_for_file(report, 30), "the stand-in host is up")
        run = wine(E2E / "gdi_probe.exe", CAPTURES, capture_output=True, timeout=900)
        print(run.stdout.decode(errors="replace").strip())
        if run.returncode == 77:
            print("skipped: GDI objects are not counted on this platform")
        else:
            results.check(run.returncode == 0,
                          f"{CAPTURES} captures leave the GDI object count at its baseline",
                          run.returncode)
    finally:
        host.kill()
        host.wait()
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(results.finish())
