"""The native bridge (tests/browser/bridge_server from the native build, with a capture
that needs no desktop) against hostile local clients: half-closed clients, recaptures
reset at once, and a process whose descriptors run out under a crowd kept refilled.
It needs no Wine; it runs with the end-to-end tests because it speaks to the bridge as
they do. ORVEX_NATIVE_BUILD names the native build folder (default build/native)."""
import os
import subprocess
import threading
import time
from pathlib import Path

from e2e_support import ROOT, Results, run_cases
from hostile_cases import half_closed_clients, measured, reset_recapture_burst
from hostile_clients import Crowd, probe_until, summary, timed_status, within

SERVER = Path(os.environ.get("ORVEX_NATIVE_BUILD", ROOT / "build" / "native")) / "tests" / \
    "bridge_server"
RENDER_ADDRESS = "http://127.0.0.1:8999/"
DESCRIPTOR_LIMIT = 256
STATUS_AT_THE_LIMIT = 1.0


class NativeBridge:
    """bridge_server in a process of its own, optionally with a lower descriptor limit;
    its output lines are collected as they come."""

    def __init__(self, descriptor_limit=None):
        command = [str(SERVER), RENDER_ADDRESS]
        if descriptor_limit:
            command = ["prlimit", f"--nofile={descriptor_limit}", "--", *command]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines = []
        self.err = []
        self.counted = 0
        self._readers = [threading.Thread(target=self._collect, args=(stream, into))
                         for stream, into in ((self.process.stdout, self.lines),
                                              (self.process.stderr, self.err))]
        for reader in self._readers:
            reader.start()
        deadline = time.monotonic() + 20
        while not any(line.startswith("port ") for line in self.lines):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"bridge_server did not start: {self.lines} {self.err}")
            time.sleep(0.02)
        self.port = int(next(line for line in self.lines if line.startswith("port "))[5:])

    @staticmethod
    def _collect(stream, into):
        for line in stream:
            into.append(line.decode().rstrip("\r\n"))

    def captures(self, settle):
        """Waits settle seconds; gives the captures run since the last call."""
        time.sleep(settle)
        total = sum(line.startswith("capture ") for line in self.lines)
        new, self.counted = total - self.counted, total
        return new

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for reader in self._readers:
            reader.join(5)


def hostile_clients(results):
    with NativeBridge() as bridge:
        half_closed_clients(results, bridge.port, bridge.captures)
        reset_recapture_burst(results, bridge.port, bridge.captures, rounds=5)
    results.check(bridge.process.returncode == 0, "bridge_server stops cleanly",
                  (bridge.process.returncode, bridge.err[-3:]))


def out_of_descriptors(results):
    """400 idle connections kept refilled against a process limit of 256 descriptors:
    /status still within a second, and the bridge is itself again once they go."""
    with NativeBridge(DESCRIPTOR_LIMIT) as bridge:
        with Crowd(bridge.port, 400) as crowd:
            # Longer than a head's time-out, so the crowd is refilled while it lasts.
            during = probe_until(bridge.port, time.time() + 8, pause=0.25)
        time.sleep(0.5)
        after = [timed_status(bridge.port) for _ in range(20)]
    measured(f"/status with a limit of {DESCRIPTOR_LIMIT} descriptors and 400 idle "
             f"connections kept refilled", f"{summary(during)}; {crowd.opened} connections "
             f"opened in all, {crowd.failed} connects failed")
    measured("/status once the crowd has gone", summary(after))
    results.check(within(during, STATUS_AT_THE_LIMIT),
                  f"/status within {STATUS_AT_THE_LIMIT:.0f} s while the descriptors run out",
                  summary(during))
    results.check(within(after, 0.2), "the bridge answers at once after the crowd has gone",
                  summary(after))


def main():
    results = Results()
    if not SERVER.exists():
        results.check(False, "the native build's bridge_server exists",
                      f"{SERVER}: build the native preset first")
    else:
        run_cases(results, (lambda: hostile_clients(results), lambda: out_of_descriptors(results)),
                  "a native case ran to its end")
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
