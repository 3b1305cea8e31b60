#!/usr/bin/env bash
# Runs one command on a private Windows desktop: its own Xvfb display and its own
# Wine prefix, both gone again afterwards.
#
#   bash tests/e2e/wine_env.sh CMD ARGS...
#
# Inside CMD, DISPLAY, WINEPREFIX and WINEDEBUG=-all are set, so `wine prog.exe`
# runs on that desktop. The exit status is CMD's.
#
# ORVEX_WINEPREFIX=/some/dir reuses (or, the first time, creates) that prefix
# instead of a fresh temporary one and keeps it afterwards: the ~10 s of prefix
# creation are then paid once. Such a prefix must not be in use by anything
# else while the command runs, since the wine server is stopped at the end.
# ORVEX_DISPLAY_FROM=N starts the search for a free display at :N (default 90).
#
# The bridge's port is fixed, so another OrvexRender on this machine (the user's
# own, or a second checkout's tests) would take it from the tests or answer in
# their place. Where the system allows it (root, unshare and ip), everything runs
# in a network namespace of its own whose only interface is its own loopback.
# ORVEX_SHARED_NETWORK=1 keeps the machine's network instead.
#
# Only what this script started is stopped: the wine server of its prefix and its
# own Xvfb process.
set -u

if [ "$#" -eq 0 ]; then
    echo "usage: bash tests/e2e/wine_env.sh CMD ARGS..." >&2
    exit 2
fi

if [ -z "${ORVEX_SHARED_NETWORK:-}" ] && [ -z "${ORVEX_PRIVATE_NETWORK:-}" ] &&
    unshare --net sh -c 'ip link set lo up' 2>/dev/null; then
    export ORVEX_PRIVATE_NETWORK=1
    exec unshare --net sh -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

xvfb_pid=""
prefix=""
remove_prefix=0
server_started=0

cleanup() {
    if [ "$server_started" -eq 1 ] && [ -n "$prefix" ]; then
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
        WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    if [ "$remove_prefix" -eq 1 ] && [ -n "$prefix" ] && [ -d "$prefix" ]; then
        rm -rf -- "$prefix"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb refuses a display whose lock or socket is taken, so walk upwards until one
# starts. 24-bit depth keeps screen grabs colour-exact.
start_xvfb() {
    local n=${ORVEX_DISPLAY_FROM:-90}
    local last=$((n + 60))
    while [ "$n" -le "$last" ]; do
        if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
            Xvfb ":${n}" -screen 0 "${ORVEX_SCREEN:-1920x1080}x24" -nolisten tcp >/dev/null 2>&1 &
            xvfb_pid=$!
            local tries=0
            while [ "$tries" -lt 100 ]; do
                if ! kill -0 "$xvfb_pid" 2>/dev/null; then
                    break
                fi
                if [ -S "/tmp/.X11-unix/X${n}" ]; then
                    export DISPLAY=":${n}"
                    return 0
                fi
                sleep 0.05
                tries=$((tries + 1))
            done
            kill "$xvfb_pid" 2>/dev/null
            wait "$xvfb_pid" 2>/dev/null
            xvfb_pid=""
        fi
        n=$((n + 1))
    done
    echo "wine_env: no free X display found" >&2
    return 1
}

start_xvfb || exit 1

export WINEDEBUG=-all
if [ -n "${ORVEX_WINEPREFIX:-}" ]; then
    prefix=$ORVEX_WINEPREFIX
    mkdir -p -- "$prefix" || exit 1
else
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvex_wine.XXXXXX") || exit 1
    remove_prefix=1
fi
export WINEPREFIX="$prefix"

server_started=1
if [ ! -f "$prefix/system.reg" ]; then
    # Without Mono and Gecko the prefix is ready in seconds; nothing here needs them.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1; then
        echo "wine_env: creating the Wine prefix failed" >&2
        exit 1
    fi
fi

"$@"
exit $?
