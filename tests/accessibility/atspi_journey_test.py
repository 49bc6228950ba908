#!/usr/bin/env python3
"""A user's first minute with the window, driven over AT-SPI as a screen reader does.

By accessible names only: the pages of the Whisker M1, Home, the Whisker M2 tile, Home,
the Whisker M1 tile, the Performance tab and a report rate, the Lighting tab and the
Breathing effect, a switch to the second profile through the profile button's list and a
switch back, a profile renamed through whiskerctl, and the settings page and back. After
each step `whiskerctl` (served by the window, same private folders) says which mouse is
open and what the simulated mouse holds.

    atspi_journey_test.py PATH/TO/whisker PATH/TO/whiskerctl

Exits 77 (skipped) when Xvfb, D-Bus, the AT-SPI bus launcher or pyatspi is missing, as
atspi_window_test.py does; the private session, screen and bus come from there.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_window_test as base  # noqa: E402

DEADLINE = 75.0  # seconds for the whole journey, start-up included


def outside(argv):
    if len(argv) < 3:
        base.fail("usage: atspi_journey_test.py PATH/TO/whisker PATH/TO/whiskerctl")
    for program in argv[1:3]:
        if not os.access(program, os.X_OK):
            base.fail(f"{program} is not an executable")
    for tool in ("Xvfb", "dbus-run-session", "dbus-daemon", "dbus-send"):
        if not shutil.which(tool):
            base.skip(f"{tool} is missing (packages xvfb, dbus, dbus-bin)")
    if not any(os.access(path, os.X_OK) for path in base.BUS_LAUNCHERS):
        base.skip("at-spi-bus-launcher is missing (package at-spi2-core)")
    python = base.python_with_pyatspi()
    if not python:
        base.skip("pyatspi is missing (package python3-pyatspi)")
    command = ["dbus-run-session", "--", python, os.path.abspath(__file__), base.INSIDE,
               os.path.abspath(argv[1]), os.path.abspath(argv[2])]
    try:
        return base.run_on_private_bus(command, DEADLINE + 15)
    except subprocess.TimeoutExpired:
        base.fail(f"the journey took more than {DEADLINE + 15:.0f} s")


class Journey:
    def __init__(self, pyatspi, app, ctl, deadline):
        self.pyatspi = pyatspi
        self.app = app
        self.ctl = ctl
        self.deadline = deadline

    # ---- the window, by role and name ----

    def find(self, role, name):
        for node, _ in base.walk(self.app):
            try:
                if node.getRole() == role and node.name == name:
                    return node
            except Exception:
                continue
        return None

    def showing(self, role, name):
        """The accessible of this role and name that is on screen, else None."""
        for node, _ in base.walk(self.app):
            try:
                if (node.getRole() == role and node.name == name
                        and node.getState().contains(self.pyatspi.STATE_SHOWING)):
                    return node
            except Exception:
                continue
        return None

    def wait_showing(self, role, name):
        return base.wait_for(f"{name!r} on screen", lambda: self.showing(role, name), self.deadline)

    def act(self, node, wanted=("Press", "Toggle", "press", "toggle", "click")):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for index, name in enumerate(names):
            if name in wanted:
                print(f"  {node.name!r}: {name}", flush=True)
                # The call returns at once, also when the click opens a modal dialog.
                started = time.monotonic()
                action.doAction(index)
                if time.monotonic() - started > 2:
                    base.fail(f"the action {name!r} of {node.name!r} held the call")
                return
        base.fail(f"{node.name!r} has no press action (actions {names})")

    def tab(self, name):
        self.act(self.wait_showing(self.pyatspi.ROLE_PAGE_TAB, name))
        base.wait_for(f"the tab {name!r} selected",
                      lambda: self.find(self.pyatspi.ROLE_PAGE_TAB, name).getState().contains(
                          self.pyatspi.STATE_SELECTED), self.deadline)

    def home(self):
        self.tab("Home")
        base.wait_for("the tiles", lambda: self.showing(self.pyatspi.ROLE_LIST_ITEM, "Whisker M1"), self.deadline)
        tabs = self.find(self.pyatspi.ROLE_PAGE_TAB_LIST, "")
        if tabs is not None and tabs.getState().contains(self.pyatspi.STATE_SHOWING):
            base.fail("the tab strip shows on the home screen")
        # Both mice are connected: each tile says how, whichever is open.
        for product in ("Whisker M1", "Whisker M2"):
            tile = self.showing(self.pyatspi.ROLE_LIST_ITEM, product)
            if tile.description == "Not Connected":
                base.fail(f"the tile of the {product} says {tile.description!r}")

    def open_tile(self, product):
        self.act(self.wait_showing(self.pyatspi.ROLE_LIST_ITEM, product))
        # The pages name their product.
        self.wait_showing(self.pyatspi.ROLE_LABEL, product)
        self.wait_showing(self.pyatspi.ROLE_PAGE_TAB, "Buttons")
        base.wait_for(f"whiskerctl info: {product}", lambda: self.info()["product"] == product, self.deadline)

    def profile_button(self, name):
        return self.wait_showing(self.pyatspi.ROLE_PUSH_BUTTON, name)

    def switch_profile(self, current, wanted):
        self.act(self.profile_button(current))
        dialog = base.wait_for("the profile list", lambda: self.profile_dialog(), self.deadline)
        row = base.wait_for(f"the row {wanted!r}", lambda: self.child_named(dialog, wanted), self.deadline)
        self.act(row)
        self.profile_button(wanted)
        base.wait_for(f"{wanted!r} active in whiskerctl profile list", lambda: self.active_profile() == wanted,
                      self.deadline)

    def profile_dialog(self):
        # Its own window, named with its language text.
        for index in range(self.app.childCount):
            window = self.app.getChildAtIndex(index)
            try:
                if window.name == "Profiles" and window.getState().contains(self.pyatspi.STATE_SHOWING):
                    return window
            except Exception:
                continue
        return None

    def child_named(self, root, name):
        for node, _ in base.walk(root):
            try:
                if node.getRole() == self.pyatspi.ROLE_LIST_ITEM and node.name == name:
                    return node
            except Exception:
                continue
        return None

    # ---- the mouse, through whiskerctl ----

    def whiskerctl(self, *args):
        result = subprocess.run([self.ctl[0], *self.ctl[1:], *args], env=self.ctl_env, capture_output=True,
                                text=True, timeout=15)
        if result.returncode != 0:
            base.fail(f"whiskerctl {' '.join(args)}: {result.returncode} {result.stderr}")
        return result.stdout

    def info(self):
        return json.loads(self.whiskerctl("--json", "info"))

    def active_profile(self):
        for profile in json.loads(self.whiskerctl("--json", "profile", "list")):
            if profile["active"]:
                return profile["name"]
        return None

    def mouse(self, product):
        """The simulated mouse of the product open in the window, as it holds its settings."""
        dump = json.loads(self.whiskerctl("sim", "dump"))
        if dump["product"] != product:
            base.fail(f"whiskerctl sim dump shows the {dump['product']}, not the {product}")
        return dump

    def settings(self):
        return json.loads(self.whiskerctl("--json", "get"))


def inside(argv):
    whisker, whiskerctl = argv[1], argv[2]
    deadline = time.monotonic() + DEADLINE
    processes = base.Processes()
    work = tempfile.mkdtemp(prefix="whisker-journey-")
    app_process = None
    env = dict(os.environ)
    try:
        app_process, env, state = base.start_whisker_on_bus(processes, whisker, work, deadline)
        import pyatspi  # connected to the AT-SPI bus by now
        app = base.application_of(pyatspi, app_process, work, deadline)
        journey = Journey(pyatspi, app, [whiskerctl, f"--simulate={state}"], deadline)
        journey.ctl_env = env

        print("open the Whisker M1", flush=True)
        journey.wait_showing(pyatspi.ROLE_LABEL, "Whisker M1")
        base.wait_for("whiskerctl info: Whisker M1", lambda: journey.info()["product"] == "Whisker M1", deadline)

        print("Home, the M2 tile, Home, the M1 tile", flush=True)
        journey.home()
        journey.open_tile("Whisker M2")
        journey.home()
        journey.open_tile("Whisker M1")

        print("Performance: a report rate", flush=True)
        journey.tab("Performance")
        before = journey.mouse("Whisker M1")["report_rate"]
        rate = journey.wait_showing(pyatspi.ROLE_LIST_ITEM, "125Hz")
        journey.act(rate)
        base.wait_for("the mouse's report rate changed",
                      lambda: journey.mouse("Whisker M1")["report_rate"] != before, deadline)
        if journey.settings().get("report-rate") != 125:
            base.fail(f"the store says {journey.settings().get('report-rate')!r}")

        print("Lighting: Breathing", flush=True)
        journey.tab("Lighting")
        light_before = journey.mouse("Whisker M1")["lighting"]["mode"]
        journey.act(journey.wait_showing(pyatspi.ROLE_RADIO_BUTTON, "Breathing"))
        base.wait_for("the mouse breathing", lambda: journey.mouse("Whisker M1")["lighting"]["mode"] != light_before,
                      deadline)
        breathing = journey.mouse("Whisker M1")["lighting"]["mode"]

        print("profile switch and back", flush=True)
        journey.switch_profile("Profile 1", "Profile 2")
        # The fresh second profile brings its own factory effect, not the first one's Breathing.
        base.wait_for("the second profile's report rate and lighting on the mouse",
                      lambda: journey.mouse("Whisker M1")["report_rate"] == before
                      and journey.mouse("Whisker M1")["lighting"]["mode"] == light_before, deadline)
        journey.switch_profile("Profile 2", "Profile 1")
        base.wait_for("the first profile's settings on the mouse again",
                      lambda: journey.mouse("Whisker M1")["report_rate"] != before
                      and journey.mouse("Whisker M1")["lighting"]["mode"] == breathing, deadline)
        if journey.info()["product"] != "Whisker M1":
            base.fail("the window left the Whisker M1")

        print("a profile renamed through whiskerctl", flush=True)
        journey.whiskerctl("profile", "rename", "1", "FPS Game")
        journey.profile_button("FPS Game")

        print("the gear page: a frame of its own, and what its close choice does here", flush=True)
        journey.act(journey.wait_showing(pyatspi.ROLE_PUSH_BUTTON, "Settings"))
        # Xvfb has no system tray: the close button minimises, and the choice says so.
        journey.wait_showing(pyatspi.ROLE_RADIO_BUTTON, "Minimize to the taskbar")
        for role, name in ((pyatspi.ROLE_PUSH_BUTTON, "FPS Game"), (pyatspi.ROLE_PAGE_TAB, "Buttons")):
            if journey.showing(role, name) is not None:
                base.fail(f"{name!r} of the device frame shows on the settings page")
        journey.wait_showing(pyatspi.ROLE_PUSH_BUTTON, "Maximize")
        journey.act(journey.wait_showing(pyatspi.ROLE_PUSH_BUTTON, "Previous"))
        journey.wait_showing(pyatspi.ROLE_PAGE_TAB, "Buttons")
        journey.profile_button("FPS Game")

        code = base.end_whisker(whisker, app_process, env)
        if code != 0:
            base.fail(f"whisker --quit ended the window with exit code {code}")
        print("PASSED: the journey through Home, both tiles, two pages and two profile switches", flush=True)
        return 0
    finally:
        if app_process is not None and app_process.poll() is None:
            base.end_whisker(whisker, app_process, env)
        processes.end_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == base.INSIDE:
        sys.exit(inside(sys.argv[1:]))
    sys.exit(outside(sys.argv))
