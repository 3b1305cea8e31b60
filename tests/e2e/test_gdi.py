"""GDI accounting: many captures of the stand-in leave the process's GDI object
count where it was (under Wine counted in the process's GDI handle table, since
GetGuiResources gives 0 there). Where neither count can be had, the check is
skipped and says so; natively the fake desktop's ledger is the proof."""
import sys

from e2e_support import E2E, Desktop, Results, wine

CAPTURES = 200

if __name__ == "__main__":
    results = Results()
    with Desktop() as desktop:
        desktop.open(title="Villa - ARCHICAD 27")
        run = wine(E2E / "gdi_probe.exe", CAPTURES, capture_output=True, timeout=900)
        print(run.stdout.decode(errors="replace").strip())
        if run.returncode == 77:
            print("skipped: GDI objects are not counted on this platform")
        else:
            results.check(run.returncode == 0,
                          f"{CAPTURES} captures leave the GDI object count at its baseline",
                          run.returncode)
    sys.exit(results.finish())
