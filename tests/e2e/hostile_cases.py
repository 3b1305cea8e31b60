"""The cases that hold on both platforms, the bridge under Wine and the native one:
clients that end their sending side after a whole request, and recaptures reset right
after sending. Each takes the port and `captures(settle)`, which waits settle seconds
and gives how many captures ran since it was last asked."""
import re
import subprocess
import threading
import time

from e2e_support import Answer
from hostile_clients import LOOPBACK, at_once, exchange, half_closed, request, \
    reset_recaptures

STATUS_BODY = re.compile(rb'\{"ready":(true|false),"ts":\d+\}')
RECAPTURED = b'{"ok":true}'


def measured(what, value):
    print(f"measured: {what}: {value}", flush=True)


def half_closed_clients(results, port, captures, headers=()):
    """What HTTP/1.0 tools do: the whole request, then a FIN; the answer must come."""
    try:
        ncat = subprocess.run(["ncat", LOOPBACK, str(port)],
                              input=b"GET /status HTTP/1.0\r\n\r\n", capture_output=True,
                              timeout=20)
        printed = ncat.stdout
    except FileNotFoundError:
        printed = b"(ncat is not installed: apt-get install ncat)"
    except subprocess.TimeoutExpired as expired:
        printed = b"(no end within 20 s) " + (expired.stdout or b"")
    head, _, body = printed.partition(b"\r\n\r\n")
    status_line = head.split(b"\r\n")[0]
    measured("printf 'GET /status HTTP/1.0\\r\\n\\r\\n' | ncat prints",
             f"{len(printed)} bytes: {status_line!r} ... {body[:80]!r}")
    results.check(status_line == b"HTTP/1.0 200 OK" and STATUS_BODY.fullmatch(body),
                  "printf 'GET /status HTTP/1.0...' | ncat prints the whole answer", printed[:200])

    answers = [half_closed(port, b"GET /status HTTP/1.0\r\n\r\n") for _ in range(30)]
    whole = sum(a.status == 200 and STATUS_BODY.fullmatch(a.body) is not None for a in answers)
    measured("/status from clients that shut down their sending side", f"{whole} of 30 answered")
    results.check(whole == 30, "30 half-closed /status requests each get the whole answer",
                  f"{whole} of 30")

    captures(0.5)
    raw = request("POST", "/recapture", port, headers)
    answers = at_once(4, lambda i: half_closed(port, raw, timeout=120))
    ran = captures(2)
    measured("captures for 4 half-closed recaptures sent at once", ran)
    results.check(all(getattr(a, "body", None) == RECAPTURED for a in answers),
                  "4 half-closed recaptures at once are each answered ok",
                  [getattr(a, "raw", a) for a in answers])
    results.check(1 <= ran <= 2, "half-closed recaptures are coalesced like any other", ran)



def reset_recapture_burst(results, port, captures, headers=(), rounds=1):
    """20 recaptures sent and reset at once. With the bridge idle the first may have
    begun before its reset arrived; behind a recapture in hand none is there any more
    when its turn comes, so nothing is run for them."""
    captures(0.5)
    reset_recaptures(port, 20, headers)()
    bare = captures(3)
    measured("captures for 20 recaptures reset right after sending, the bridge idle", bare)
    results.check(bare <= 1, "20 recaptures reset at once run at most one capture", bare)
    extra = 0
    answers = []
    for _ in range(rounds):
        fire = reset_recaptures(port, 20, headers)
        in_hand = threading.Thread(target=lambda: answers.append(Answer(exchange(
            port, request("POST", "/recapture", port, headers), 120))))
        in_hand.start()
        began = wait_for_a_capture(captures)
        fire()
        in_hand.join(120)
        extra += began + captures(2) - 1
    measured(f"captures for {rounds * 20} recaptures reset right after sending behind one "
             f"in hand ({rounds} x 20 at once)", extra)
    results.check(len(answers) == rounds and all(a.body == RECAPTURED for a in answers),
                  "each recapture in hand is answered ok", [a.raw for a in answers])
    results.check(extra == 0, f"{rounds * 20} recaptures reset while one is in hand run no "
                  "capture of their own", extra)


def wait_for_a_capture(captures, timeout=20):
    """How many captures ran until at least one had (0 when none came in time)."""
    deadline = time.monotonic() + timeout
    seen = 0
    while not seen and time.monotonic() < deadline:
        seen += captures(0.02)
    return seen
