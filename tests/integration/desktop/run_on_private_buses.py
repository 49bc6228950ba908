#!/usr/bin/env python3
"""Runs a test program on a private system bus and session bus with stand-ins.

Starts two dbus-daemons of its own (a "system" one and a session one, nothing of the
machine's or the user's buses is touched), a logind stand-in on the first and a
notification server stand-in on the second (python3-dbusmock's templates "logind" and
"notification_daemon", which speak the real interfaces and record every call), then runs

    run_on_private_buses.py PROGRAM [ARGS...]

with DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS naming them, and exits with the
program's exit code. Exits 77 (skipped) with a message when dbus-daemon or python3-dbusmock
is missing; scripts/setup installs them.
"""

import os
import shutil
import subprocess
import sys

SKIP = 77
DEADLINE = 120  # seconds for the program; it waits for conditions, never for time


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP)


def main(argv):
    if len(argv) < 2:
        print("usage: run_on_private_buses.py PROGRAM [ARGS...]", file=sys.stderr)
        return 2
    if not shutil.which("dbus-daemon"):
        skip("dbus-daemon is missing (package dbus-daemon / dbus)")
    try:
        import dbusmock  # noqa: F401  (Debian's python3-dbusmock)
    except ImportError:
        # Debian's module is installed for the system's interpreter, which may not be
        # the one CMake found.
        system_python = "/usr/bin/python3"
        if sys.executable != system_python and os.path.exists(system_python):
            probe = subprocess.run([system_python, "-c", "import dbusmock"], capture_output=True)
            if probe.returncode == 0:
                os.execv(system_python, [system_python, os.path.abspath(__file__)] + argv[1:])
        skip("python3-dbusmock is missing (package python3-dbusmock)")
    from dbusmock import DBusTestCase

    started = []
    try:
        DBusTestCase.start_system_bus()
        started.append(DBusTestCase.system_bus_pid)
        DBusTestCase.start_session_bus()
        started.append(DBusTestCase.session_bus_pid)
        # Each blocks until its name is on the bus; they end with their bus.
        with open(os.devnull, "wb") as quiet:
            logind, _ = DBusTestCase.spawn_server_template("logind", {}, stdout=quiet)
            notices, _ = DBusTestCase.spawn_server_template("notification_daemon", {}, stdout=quiet)
        try:
            return subprocess.run(argv[1:], timeout=DEADLINE).returncode
        finally:
            for mock in (logind, notices):
                mock.terminate()
                mock.wait()
    finally:
        for pid in started:
            DBusTestCase.stop_dbus(pid)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
