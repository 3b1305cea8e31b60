"""Soak: the real program under Wine against the stand-in host, under a bounded
mixed load with a hundred and more recaptures, the watcher still searching at the
start. Prints its figures, the standard error lines among them; fails on any wrong
answer, a growing process, standard error lines that do not collapse or an unclean
stop. ORVEX_SOAK_ROUNDS (default 120, about 95 s) sets its length: 760 is about ten
minutes."""
import os
import subprocess
import time

from e2e_support import DETECTED, HOST, OPENED, Desktop, ProgramRun, console_lines, \
    failure_kinds, fresh_copy_of_exe, main_under_wine_only, record_browser_urls
from soak_load import Tally, exchange, mixed_round, recapture, request, slot_now

ROUNDS = int(os.environ.get("ORVEX_SOAK_ROUNDS", "120"))
ORIGIN = "http://127.0.0.1:8999"
MEMORY_MARGIN = 8 * 1024 * 1024
LINES_PER_KIND_PER_10_S = 2


def resident_bytes(name="OrvexRender.exe"):
    """The resident memory of the program's process (the largest of that name)."""
    found = subprocess.run(["pgrep", "-f", name], capture_output=True, text=True).stdout.split()
    sizes = []
    for pid in found:
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        sizes.append(int(line.split()[1]) * 1024)
        except OSError:
            pass
    return max(sizes, default=0)


def before_the_host(results, tally, count=50):
    wrong = 0
    for _ in range(count):
        status = exchange(request("GET", "/status"))
        capture = exchange(request("GET", "/capture"))
        tally.add("sent", 2)
        tally.add("answered", 2)
        if status.body != b'{"ready":false,"ts":0}' or capture.status != 204 \
                or capture.header("Content-Length") != "0" or capture.body:
            wrong += 1
    results.check(wrong == 0, f"{2 * count} requests while the watcher searches: no capture yet",
                  f"{wrong} wrong")


def rounds_of_load(tally):
    """The rounds; gives the memory after the first one, and the distinct captures."""
    baseline = None
    distinct = set()
    previous_ts = 0
    for _ in range(ROUNDS):
        if not recapture(tally):
            continue
        expect = slot_now(tally)
        if expect is None:
            continue
        if expect.ts < previous_ts:
            tally.fault(f"time went back: {expect.ts} after {previous_ts}")
        previous_ts = expect.ts
        distinct.add(expect.png)
        mixed_round(tally, expect, ORIGIN)
        if baseline is None:  # the first hundred requests and more are behind
            baseline = resident_bytes()
    return baseline, distinct


def soak(results):
    folder, exe = fresh_copy_of_exe()
    (folder / "render_url.txt").write_text(ORIGIN + "/tavrel")
    record_browser_urls()
    run = ProgramRun(exe)
    run_began = time.monotonic()
    try:
        results.check(run.wait_for(OPENED[-1], 60) and b"(no_window)" in run.output,
                      "started without a host, the watcher searching", run.output)
        tally = Tally()
        before_the_host(results, tally)
        with Desktop() as desktop:
            # Noise makes each capture larger than the socket buffers, so a client that
            # goes away mid-answer is a failure to send, as it is with a large real view.
            desktop.open(HOST, title="Villa - ARCHICAD 27", options=["--animate", "--noise"])
            results.check(run.wait_for(DETECTED, 60), "the watcher found the host")
            began = time.monotonic()
            baseline, distinct = rounds_of_load(tally)
            seconds = time.monotonic() - began
            final = resident_bytes()
            still = exchange(request("GET", "/status"))

        print(f"soak: {ROUNDS} rounds in {seconds:.0f} s; sent {tally.get('sent')}, "
              f"answered {tally.get('answered')}, refused {tally.get('refused')}, "
              f"abandoned {tally.get('abandoned')}, idle connections {tally.get('idle')}, "
              f"recaptures {tally.get('recaptures')}, distinct captures {len(distinct)}")
        print(f"soak: memory after the first round {baseline} B, after the run {final} B")
        for fault in tally.faults[:20]:
            print(f"  fault: {fault}")
        results.check(not tally.faults, "every request answered as it should be",
                      f"{len(tally.faults)} faults")
        results.check(tally.get("recaptures") == ROUNDS, f"{ROUNDS} recaptures made",
                      tally.get("recaptures"))
        results.check(len(distinct) > 1, "the recaptures stored new pictures", len(distinct))
        results.check(baseline and final and final <= baseline + MEMORY_MARGIN,
                      "the process did not grow beyond a small margin", f"{baseline} -> {final}")
        results.check(still.status == 200, "the bridge still answers at the end", still.raw)

        err = console_lines(run.stop())
        run_seconds = time.monotonic() - run_began
        kinds = failure_kinds(err)
        print(f"soak: standard error {len(err)} lines in a run of {run_seconds:.0f} s, "
              f"by kind {kinds}")
        results.check(run.ended_cleanly(), "a clean stop on Ctrl+C", run.output[-200:])
        # Repeated failures collapse: a few lines of a kind every 10 s at most.
        bound = LINES_PER_KIND_PER_10_S * (int(run_seconds) // 10 + 1)
        results.check(all(count <= bound for count in kinds.values()),
                      f"at most {LINES_PER_KIND_PER_10_S} standard error lines of a kind per "
                      "10 s", kinds)
    finally:
        run.kill()


if __name__ == "__main__":
    # Reads the program's memory from /proc, too.
    main_under_wine_only("the soak", soak)
