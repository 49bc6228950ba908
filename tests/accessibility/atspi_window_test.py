#!/usr/bin/env python3
"""The main window as a screen reader meets it over AT-SPI.

Starts a private D-Bus session, the AT-SPI bus, an Xvfb screen and
`whisker --simulate=<temporary state>` with private XDG folders, then through pyatspi
finds the application, the main window's page tabs and the device tiles by role and
name, chooses a tab and a tile through their actions and sees them become selected,
and ends the program with `whisker --quit`.

    atspi_window_test.py PATH/TO/whisker

Exits 77 (skipped) with a message when Xvfb, D-Bus, the AT-SPI bus launcher or pyatspi
is missing; scripts/setup installs them. `--dump` prints the window's tree instead.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
INSIDE = "--inside-session"
DEADLINE = 40.0  # seconds for the whole run, start-up included

BUS_LAUNCHERS = [
    "/usr/libexec/at-spi-bus-launcher",
    "/usr/lib/at-spi2-core/at-spi-bus-launcher",
    "/usr/lib/x86_64-linux-gnu/at-spi-bus-launcher",
]


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP)


def fail(reason):
    print(f"FAILED: {reason}", flush=True)
    sys.exit(1)


def python_with_pyatspi():
    """An interpreter that can import pyatspi: this one, else the system's."""
    candidates = [sys.executable, "/usr/bin/python3"]
    for python in dict.fromkeys(candidates):
        if python and os.path.exists(python):
            probe = subprocess.run([python, "-c", "import pyatspi"], capture_output=True)
            if probe.returncode == 0:
                return python
    return None


def outside(argv):
    if len(argv) < 2:
        fail("usage: atspi_window_test.py PATH/TO/whisker [--dump]")
    whisker = os.path.abspath(argv[1])
    if not os.access(whisker, os.X_OK):
        fail(f"{whisker} is not an executable")
    for tool in ("Xvfb", "dbus-run-session", "dbus-daemon", "dbus-send"):
        if not shutil.which(tool):
            skip(f"{tool} is missing (packages xvfb, dbus, dbus-bin)")
    if not any(os.access(path, os.X_OK) for path in BUS_LAUNCHERS):
        skip("at-spi-bus-launcher is missing (package at-spi2-core)")
    python = python_with_pyatspi()
    if not python:
        skip("pyatspi is missing (package python3-pyatspi)")
    # A session bus of our own: nothing of the user's desktop is touched, and it ends
    # with the test.
    command = ["dbus-run-session", "--", python, os.path.abspath(__file__), INSIDE] + argv[1:]
    try:
        return run_on_private_bus(command, DEADLINE + 15)
    except subprocess.TimeoutExpired:
        fail(f"the run took more than {DEADLINE + 15:.0f} s")


def run_on_private_bus(command, timeout):
    """Runs `command` without the caller's buses and with a runtime folder of its own: the
    AT-SPI bus launcher keeps its socket there, so runs side by side stay apart."""
    env = {key: value for key, value in os.environ.items() if not key.startswith(("DBUS_", "AT_SPI_"))}
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="whisker-atspi-runtime-")
    try:
        return subprocess.run(command, env=env, timeout=timeout).returncode
    finally:
        shutil.rmtree(env["XDG_RUNTIME_DIR"], ignore_errors=True)


class Processes:
    """The helpers started for the run, ended in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def start_xvfb(processes):
    read_end, write_end = os.pipe()
    processes.start(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
    display = ":" + number.decode().strip()
    # Everything started from here on (the AT-SPI bus launcher, pyatspi, the program) uses
    # this display, whatever the caller's DISPLAY named: a display that has gone away
    # would otherwise hold the bus launcher up until the test's deadline.
    os.environ["DISPLAY"] = display
    os.environ.pop("WAYLAND_DISPLAY", None)
    return display


def pump_events():
    """Delivers the AT-SPI events that arrived to their listeners."""
    from gi.repository import GLib

    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, check, deadline, step=0.05):
    while time.monotonic() < deadline:
        pump_events()
        found = check()
        if found:
            return found
        time.sleep(step)
    fail(f"timed out waiting for {what}")


def walk(node, depth=0, limit=25):
    """Every accessible under `node`, depth first, with its depth."""
    if node is None or depth > limit:
        return
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def bus_has(name):
    """Whether a name has an owner on the session bus."""
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        capture_output=True, text=True)
    return reply.returncode == 0 and "boolean true" in reply.stdout


def start_whisker_on_bus(processes, whisker, work, deadline):
    """Starts Xvfb, the AT-SPI bus and `whisker --simulate` with folders of its own under
    `work`; returns the program's process, its environment and its simulator state file."""
    display = start_xvfb(processes)
    launcher = next(path for path in BUS_LAUNCHERS if os.access(path, os.X_OK))
    processes.start([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the AT-SPI bus", lambda: bus_has("org.a11y.Bus"), deadline)
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"):
        folder = os.path.join(work, name.lower())
        os.makedirs(folder, mode=0o700)
        env[name] = folder
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANGUAGE="en",
               LANG="C.UTF-8")
    env.pop("WAYLAND_DISPLAY", None)
    state = os.path.join(work, "mouse.json")
    with open(os.path.join(work, "whisker.log"), "wb") as log:
        app_process = processes.start([whisker, f"--simulate={state}"], env=env, stdout=log, stderr=log)
    return app_process, env, state


def application_of(pyatspi, app_process, work, deadline):
    """The program on the AT-SPI bus, found by its process; fails with its log when it ended."""
    desktop = pyatspi.Registry.getDesktop(0)

    def application():
        if app_process.poll() is not None:
            with open(os.path.join(work, "whisker.log"), "rb") as log:
                fail(f"whisker ended early: {log.read().decode(errors='replace')}")
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == app_process.pid:
                    return app
            except Exception:
                continue
        return None

    return wait_for("whisker on the AT-SPI bus", application, deadline)


def inside(argv):
    whisker = argv[1]
    dump = "--dump" in argv
    deadline = time.monotonic() + DEADLINE
    processes = Processes()
    work = tempfile.mkdtemp(prefix="whisker-atspi-")
    app_process = None
    env = dict(os.environ)
    try:
        app_process, env, _ = start_whisker_on_bus(processes, whisker, work, deadline)
        import pyatspi  # connected to the AT-SPI bus by now
        app = application_of(pyatspi, app_process, work, deadline)
        print(f"found the application {app.name!r}", flush=True)

        def find(role, name=None):
            for node, _ in walk(app):
                try:
                    if node.getRole() == role and (name is None or node.name == name):
                        return node
                except Exception:
                    continue
            return None

        def states(node):
            return node.getState()

        tabs = wait_for("the page tab list", lambda: find(pyatspi.ROLE_PAGE_TAB_LIST), deadline)
        if dump:
            for node, depth in walk(app):
                print("  " * depth + f"{node.getRoleName()} {node.name!r} {node.description!r}")
            return 0

        names = [tabs.getChildAtIndex(i).name for i in range(tabs.childCount)]
        print(f"page tabs: {names}", flush=True)
        expected_tabs = ["Home", "Buttons", "Performance", "Macros", "Lighting", "Device Info"]
        if names != expected_tabs:
            fail(f"the page tabs are {names}, expected {expected_tabs}")
        for index in range(tabs.childCount):
            if tabs.getChildAtIndex(index).getRole() != pyatspi.ROLE_PAGE_TAB:
                fail(f"tab {names[index]!r} is not a page tab")

        tiles = [node for node, _ in walk(app)
                 if node.getRole() == pyatspi.ROLE_LIST_ITEM and node.name.startswith("Whisker")]
        print(f"device tiles: {[(t.name, t.description) for t in tiles]}", flush=True)
        if [t.name for t in tiles] != ["Whisker M1", "Whisker M2"]:
            fail("the device tiles are not there")

        # The simulated mouse opens its pages: the tab strip shows and a tab is selected.
        wait_for("the tab strip on screen", lambda: states(tabs).contains(pyatspi.STATE_SHOWING), deadline)

        def choose(node):
            action = node.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if not names:
                fail(f"{node.name!r} has no action")
            print(f"{node.name!r}: actions {names}, doing {names[0]!r}", flush=True)
            action.doAction(0)

        # Selection changes reach the bus as events, as a screen reader follows them.
        selections = []

        def on_selected(event):
            try:
                selections.append((event.source.name, event.detail1))
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(on_selected, "object:state-changed:selected")
        performance = find(pyatspi.ROLE_PAGE_TAB, "Performance")
        if states(performance).contains(pyatspi.STATE_SELECTED):
            fail("the Performance tab is selected before it was chosen")
        previous = [t.name for t in (tabs.getChildAtIndex(i) for i in range(tabs.childCount))
                    if states(t).contains(pyatspi.STATE_SELECTED)]
        choose(performance)
        wait_for("the Performance tab selected", lambda: states(performance).contains(pyatspi.STATE_SELECTED), deadline)
        wait_for("the selection events of the old and the new tab",
                 lambda: ("Performance", 1) in selections and all((name, 0) in selections for name in previous),
                 deadline)
        selected = [t.name for t in (tabs.getChildAtIndex(i) for i in range(tabs.childCount))
                    if states(t).contains(pyatspi.STATE_SELECTED)]
        if selected != ["Performance"]:
            fail(f"selected tabs: {selected}")

        # Every container on screen is named, and Tab goes through the page's boxes in reading
        # order, each help button (named shortly, its text the description) after its setting.
        check_containers_named(pyatspi, app, "the performance page")
        check_tab_order(pyatspi, app, find, deadline)

        # Home shows the tiles and hides the tab strip; choosing a tile selects it.
        choose(find(pyatspi.ROLE_PAGE_TAB, "Home"))
        wait_for("the tiles on screen", lambda: states(tiles[0]).contains(pyatspi.STATE_SHOWING), deadline)
        wait_for("the tab strip hidden", lambda: not states(tabs).contains(pyatspi.STATE_SHOWING), deadline)
        tile, other = sorted(tiles, key=lambda t: states(t).contains(pyatspi.STATE_SELECTED))
        choose(tile)
        wait_for(f"the tile {tile.name!r} selected", lambda: states(tile).contains(pyatspi.STATE_SELECTED), deadline)
        if states(other).contains(pyatspi.STATE_SELECTED):
            fail(f"{other.name!r} is still selected")

        check_containers_named(pyatspi, app, "the home view")
        # The system buttons by their tooltips.
        for name in ("Settings", "Minimize", "Maximize", "Close"):
            if find(pyatspi.ROLE_PUSH_BUTTON, name) is None:
                fail(f"no button named {name!r}")
        # The program ends cleanly when asked to.
        code = end_whisker(whisker, app_process, env)
        if code != 0:
            fail(f"whisker --quit ended the window with exit code {code}")
        print("PASSED: tabs, tiles and system buttons found; a tab and a tile chosen through their actions",
              flush=True)
        return 0
    finally:
        if app_process is not None and app_process.poll() is None:
            end_whisker(whisker, app_process, env)
        processes.end_all()
        shutil.rmtree(work, ignore_errors=True)


CONTAINER_ROLES = ("ROLE_LIST", "ROLE_PAGE_TAB_LIST", "ROLE_PANEL", "ROLE_GROUPING")

# The performance page of the simulated M1 from its first control on, as Tab goes.
PERFORMANCE_ORDER = [
    "DPI Stages", "Reset DPI", "DPI Settings", "Help: DPI Settings", "DPI of the current stage", "Apply",
    "Restore the default report rate", "Report Rate", "Help: Report Rate", "1.0mm", "2.0mm",
    "Help: Lift-off Distance", "Button Response Time",
]


def check_containers_named(pyatspi, app, where):
    roles = {getattr(pyatspi, role) for role in CONTAINER_ROLES}
    unnamed = []
    for node, _ in walk(app):
        try:
            showing = node.getState().contains(pyatspi.STATE_SHOWING)
            if node.getRole() in roles and showing and node.childCount > 0 and not node.name:
                unnamed.append(node.getRoleName())
        except Exception:
            continue
    if unnamed:
        fail(f"containers without a name on {where}: {unnamed}")
    print(f"every container on {where} is named", flush=True)


def focused_name(pyatspi, app):
    for node, _ in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node.name
        except Exception:
            continue
    return None


def check_tab_order(pyatspi, app, find, deadline):
    first = wait_for("the stage count box", lambda: find(pyatspi.ROLE_COMBO_BOX, PERFORMANCE_ORDER[0]), deadline)
    # Without a window manager the window becomes active by a click into it (on the DPI
    # caption, which does nothing); the keys then go to it.
    caption = find(pyatspi.ROLE_LABEL, "DPI Settings")
    box = caption.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")

    def focus_first():
        first.queryComponent().grabFocus()  # asked again until the window has become active
        return focused_name(pyatspi, app) == PERFORMANCE_ORDER[0]

    wait_for("the focus on the stage count", focus_first, deadline, step=0.2)
    order = [PERFORMANCE_ORDER[0]]
    tab = 23  # the Tab key's X key code
    for _ in PERFORMANCE_ORDER[1:]:
        before = focused_name(pyatspi, app)
        pyatspi.Registry.generateKeyboardEvent(tab, None, pyatspi.KEY_PRESSRELEASE)
        order.append(wait_for("the focus to move", lambda: (lambda now: now if now != before else None)(
            focused_name(pyatspi, app)), deadline))
    print(f"tab order: {order}", flush=True)
    if order != PERFORMANCE_ORDER:
        fail(f"tab order on the performance page is {order}, expected {PERFORMANCE_ORDER}")
    help_button = find(pyatspi.ROLE_PUSH_BUTTON, "Help: Report Rate")
    if help_button is None or not help_button.description.startswith("How many times"):
        fail("the report rate's help is not named shortly with its text as the description")


def end_whisker(whisker, app_process, env):
    """Asks the running window to end (same XDG folders: the same socket); SIGTERM if it
    does not. Returns its exit code."""
    subprocess.run([whisker, "--quit"], env=env, timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return app_process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        app_process.send_signal(signal.SIGTERM)
        return app_process.wait(timeout=5)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == INSIDE:
        sys.exit(inside(sys.argv[1:]))
    sys.exit(outside(sys.argv))
