#!/usr/bin/env python3
"""Python's http.server on a loopback port, serving a folder, for the bridge comparison.

    yardstick_server.py PORT FOLDER

The same threading server and handler (HTTP/1.0, its default) as `python3 -m http.server
--bind 127.0.0.1`, with one change: a listen queue deep enough for the 256 connections
the bridge benchmark leaves idle. The module's queue holds 5; a connection that found it
full waited for the client to send its SYN again, a second or more, so the run timed the
kernel's retries rather than the server.
"""

import functools
import http.server
import sys


class YardstickServer(http.server.ThreadingHTTPServer):
    request_queue_size = 1024


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    port, folder = int(argv[0]), argv[1]
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    with YardstickServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
