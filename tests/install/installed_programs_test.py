#!/usr/bin/env python3
"""The installed programs run from wherever the installation was put.

Installs the build tree into a temporary prefix (and once more through DESTDIR into a
staging folder, as a package build does), then runs both programs from there with the
simulated mice: whiskerctl finds the installation's files beside its prefix and the mouse;
the window starts, serves whiskerctl and ends on --quit. With the files removed, whiskerctl
says that they are missing and where it looked, not that no mouse is connected.

    installed_programs_test.py BUILD_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(args, env, **kwargs):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=60, **kwargs)


def fail(message, result=None):
    print("FAIL:", message)
    if result is not None:
        print("exit code", result.returncode)
        print("stdout:", result.stdout)
        print("stderr:", result.stderr)
    sys.exit(1)


def private_environment(root):
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"):
        folder = os.path.join(root, name.lower())
        os.makedirs(folder, mode=0o700, exist_ok=True)
        env[name] = folder
    env.pop("WHISKER_MODULE_FOLDER", None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def check_prefix(prefix, root, label):
    env = private_environment(os.path.join(root, "home-" + label))
    state = os.path.join(root, "sim-" + label + ".json")
    ctl = os.path.join(prefix, "bin", "whiskerctl")
    window = os.path.join(prefix, "bin", "whisker")
    share = os.path.join(prefix, "share")
    for path in (ctl, window, os.path.join(share, "whisker", "config.xml"),
                 os.path.join(share, "applications", "whisker.desktop"),
                 os.path.join(share, "metainfo", "whisker.metainfo.xml"),
                 os.path.join(share, "icons", "hicolor", "scalable", "apps", "whisker.svg"),
                 os.path.join(share, "bash-completion", "completions", "whiskerctl"),
                 os.path.join(prefix, "lib", "udev", "rules.d", "70-whisker.rules")):
        if not os.path.exists(path):
            fail(label + ": not installed: " + path)
    if not any(name.startswith("whiskerctl.1") for name in os.listdir(os.path.join(share, "man", "man1"))):
        fail(label + ": manual page not installed")

    result = run([ctl, "--simulate=" + state, "--json", "devices"], env)
    if result.returncode != 0 or '"device_type"' not in result.stdout:
        fail(label + ": installed whiskerctl does not find the simulated mice", result)

    # The window: it owns the mouse while it runs, so whiskerctl is served by it.
    proc = subprocess.Popen([window, "--simulate=" + state, "-hide"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        served = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            result = run([ctl, "--simulate=" + state, "info"], env)
            if result.returncode == 0:
                served = result
                break
            time.sleep(0.2)
        if proc.poll() is not None:
            out, err = proc.communicate()
            fail(label + ": installed whisker ended at once (exit %d): %s %s" % (proc.returncode, out, err))
        if served is None:
            fail(label + ": whiskerctl found no mouse while the installed window ran", result)
        # whiskerctl may have run on its own before the window took the mouse: ask the window
        # to end until it listens (or the deadline passes).
        quit_result = run([window, "--quit"], env)
        while quit_result.returncode != 0 and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.2)
            quit_result = run([window, "--quit"], env)
        if quit_result.returncode != 0:
            fail(label + ": whisker --quit found no running window", quit_result)
        proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if proc.returncode != 0:
        fail(label + ": installed whisker ended with %d" % proc.returncode)

    # Without its files the program says so, with the folders it searched.
    shutil.rmtree(os.path.join(share, "whisker"))
    result = run([ctl, "--simulate=" + state, "devices"], env)
    if result.returncode != 4 or "config.xml" not in result.stderr or \
            os.path.join(share, "whisker") not in result.stderr:
        fail(label + ": missing installation files are not reported as such", result)
    result = run([window, "-hide"], env)
    if result.returncode == 0 or "config.xml" not in result.stderr:
        fail(label + ": the window does not report missing installation files", result)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")
    with tempfile.TemporaryDirectory(prefix="whisker-install-") as root:
        prefix = os.path.join(root, "prefix")
        result = run([cmake, "--install", build, "--prefix", prefix], dict(os.environ))
        if result.returncode != 0:
            fail("cmake --install failed", result)
        check_prefix(prefix, root, "prefix")

        stage = os.path.join(root, "stage")
        env = dict(os.environ)
        env["DESTDIR"] = stage
        result = run([cmake, "--install", build, "--prefix", "/opt/whisker-test"], env)
        if result.returncode != 0:
            fail("cmake --install with DESTDIR failed", result)
        check_prefix(stage + "/opt/whisker-test", root, "destdir")
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
