"""Shared pieces of the end-to-end tests: running the Windows programs under Wine.

The tests expect DISPLAY and WINEPREFIX to be set up already (wine_env.sh does it)
and the `windows` build in the folder named by ORVEX_WINDOWS_BUILD.
"""
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("ORVEX_WINDOWS_BUILD", ROOT / "build" / "windows"))
EXE = BUILD / "orvex_render" / "OrvexRender.exe"
# On Windows itself the programs run directly; elsewhere through Wine.
UNDER_WINE = os.name != "nt"
RUNNER = ["wine"] if UNDER_WINE else []


class Results:
    """Counts checks and prints the closing line the CI reads."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
            print(f"ok: {what}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL: {what} {detail}", flush=True)
        return condition

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 else 1


def wine(*args, **kwargs):
    return subprocess.run([*RUNNER, *map(str, args)], **kwargs)


def start(*args, cwd=None):
    """Starts a Windows program; its stdout is a pipe of bytes."""
    return subprocess.Popen([*RUNNER, *map(str, args)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=cwd)


def fresh_copy_of_exe():
    """The program in a folder of its own, so that its base folder is ours."""
    folder = Path(tempfile.mkdtemp(prefix="orvex_e2e_"))
    shutil.copy2(EXE, folder / EXE.name)
    return folder, folder / EXE.name


def record_browser_urls():
    """Points Wine's browser launcher at a script that writes each URL to a file."""
    folder = Path(tempfile.mkdtemp(prefix="orvex_browser_"))
    log = folder / "urls.txt"
    script = folder / "record_url.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n')
    script.chmod(0o755)
    wine("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/t", "REG_SZ",
         "/d", str(script), "/f", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return log


def read_until(process, marker, timeout):
    """Reads stdout until a line holding marker arrives; gives every byte read."""
    import selectors
    data = b""
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    deadline = time.monotonic() + timeout
    while marker not in data and time.monotonic() < deadline:
        if not selector.select(timeout=0.2):
            continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        data += chunk
    selector.close()
    return data


def wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if Path(path).exists() and Path(path).stat().st_size > 0:
            return True
        time.sleep(0.1)
    return False
