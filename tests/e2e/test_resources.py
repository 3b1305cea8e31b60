"""The .exe carries its application manifest and version resource, and still starts."""
import re
import subprocess
import sys

from e2e_support import BUILD, EXE, UNDER_WINE, Results, wine


def project_version():
    cache = (BUILD / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)


def utf16(text):
    return text.encode("utf-16-le")


if __name__ == "__main__":
    results = Results()
    image = EXE.read_bytes()
    if UNDER_WINE:
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(EXE)], capture_output=True,
                              text=True).stdout
        entries = set(re.findall(r"Entry: ID: (0x[0-9a-f]+)", dump))
        print("resource directory entries:", ", ".join(sorted(entries)) or "none")
        results.check("0x000010" in entries, "a version resource (type 16) is in the directory")
        results.check("0x000018" in entries, "a manifest resource (type 24) is in the directory")
        # One file that runs on a clean Windows: only DLLs that every Windows has.
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        print("imports:", ", ".join(sorted(imports)))
        system = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ws2_32.dll",
                  "msvcrt.dll", "advapi32.dll", "shcore.dll"}
        results.check(imports and imports <= system, "the program imports system DLLs only",
                      sorted(imports - system))
    manifest = re.search(rb"<\?xml.*?</assembly>", image, re.S)
    results.check(manifest is not None, "an application manifest is embedded")
    text = manifest.group(0).decode() if manifest else ""
    for needle in ('level="asInvoker"', "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                   ">PerMonitorV2<", ">true<", "longPathAware", "activeCodePage", ">UTF-8<"):
        results.check(needle in text, f"the manifest holds {needle}")
    version = project_version()
    for key, value in (("ProductName", "OrvexRender"), ("FileVersion", version),
                       ("ProductVersion", version)):
        results.check(utf16(key) in image and utf16(value) in image,
                      f"the version resource names {key} {value}")
    run = wine(EXE, "--selfcheck", capture_output=True, timeout=60)
    results.check(run.returncode == 0 and run.stdout.startswith(b"selfcheck OK "),
                  "with its manifest the program still passes its self-check", run.stdout)
    sys.exit(results.finish())
