#!/usr/bin/python3
"""Black-box smoke test: drives the real program as a user and a screen reader do.

Runs inside its own X server and session bus (see run.sh). The program is found on the
accessibility bus, and every control only by its accessible name; the mouse and keyboard come
from xdotool, at the middle of each control's on-screen extents. It goes through a first
start (the terms, the folder prompt, the folder chooser), opens an event by clicking its label
on a day with wide titles, edits and saves it, and compares the file on disk line by line.
"""

import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib

WAIT_SECONDS = 300  # a generous bound for a busy shared machine; waits end as soon as they can
POLL_SECONDS = 0.1
# A control is at rest when its place has not changed for this long: on a loaded machine an
# animation may not draw a new frame between two polls.
REST_SECONDS = 0.6
# A click whose effect has not shown after this long is given again, if its control still shows.
RECLICK_SECONDS = 20

OLD_TITLE = "Quarterly planning meeting with the whole regional sales team"
NEW_TITLE = "Planning moved to the big room"


class SmokeFailure(Exception):
    pass


def log(*parts):
    print("[smoke]", *parts, flush=True)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls `probe` until it returns something true, and returns that."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under the walk: look again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise SmokeFailure("timed out waiting for " + what)
        time.sleep(POLL_SECONDS)


def showing(acc):
    states = acc.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def find_matching(root, accept, root_may_hide=True):
    """Every showing accessible under `root` that `accept` takes, in tree order."""
    found = []

    def walk(acc):
        if acc is None:
            return
        try:
            if not showing(acc) and not (root_may_hide and acc is root):
                return
            if accept(acc):
                found.append(acc)
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i))
        except Exception:
            return

    walk(root)
    return found


def find_all(root, name, role=None):
    """Every showing accessible under `root` with this name (and role)."""
    return find_matching(root, lambda acc: acc.name == name and (role is None or acc.getRole() == role))


def find_one(app, name, role=None):
    return wait_for("a control named %r" % name, lambda: (find_all(app, name, role) or [None])[-1])


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def centre(acc):
    """The middle of the control once it has stopped moving (popups and the drawer slide in)."""
    last = [None, 0.0]

    def still():
        now = extents(acc)
        if now != last[0]:
            last[0], last[1] = now, time.monotonic()
            return None
        rested = time.monotonic() - last[1] >= REST_SECONDS
        return now if rested and now[2] > 0 and now[3] > 0 else None

    x, y, width, height = wait_for("%r to come to rest" % acc.name, still)
    return x + width // 2, y + height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def click(acc):
    x, y = centre(acc)
    log("click", repr(acc.name), "at", x, y)
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "1")


def click_named(app, name, role=None):
    click(find_one(app, name, role))


def click_until(acc, what, effect):
    """Clicks `acc` and waits for `effect`. A click lost on a loaded machine (the window busy or
    still moving) is given again while the same control still shows and nothing happened."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        click(acc)
        try:
            return wait_for(what, effect, seconds=min(RECLICK_SECONDS, max(1, deadline - time.monotonic())))
        except SmokeFailure:
            if time.monotonic() > deadline:
                raise
            try:
                still_there = showing(acc)
            except Exception:
                still_there = False
            if not still_there:
                return wait_for(what, effect, seconds=max(1, deadline - time.monotonic()))
            log("no effect yet of clicking", repr(acc.name), "- clicking again")


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def find_app(process):
    def probe():
        if process.poll() is not None:
            raise SystemExit("the program ended early with status %d" % process.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "velmora":
                return app
        return None

    return wait_for("the program on the accessibility bus", probe)


def calendar_text(today):
    """A calendar whose day 12 of this month holds two titles far wider than a day cell."""
    def day(d):
        return "%04d%02d%02d" % (today.year, today.month, d)

    events = [
        ("smoke-1", day(12), OLD_TITLE, "Bring the numbers"),
        ("smoke-2", day(12), "Dentist appointment at the new clinic across the river", "Card"),
        ("smoke-3", day(13), "Gym", "Legs"),
    ]
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Smoke//EN", "X-WR-CALNAME:Work"]
    for uid, date, summary, note in events:
        lines += ["BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20250101T090000Z", "CREATED:20250101T090000Z",
                  "DTSTART;VALUE=DATE:" + date, "SUMMARY:" + summary, "DESCRIPTION:" + note,
                  "CATEGORIES:blue", "X-SMOKE-KEEP;P=1:kept as read", "END:VEVENT"]
    lines.append("END:VCALENDAR")
    return "".join(line + "\r\n" for line in lines)


def check_saved_file(path, before, today):
    """The edited event has its new title and the time of the edit as its stamp; every other
    line, its untouched note among them, is as it was, in order."""
    after = open(path, newline="").read()
    old_lines = before.split("\r\n")
    new_lines = after.split("\r\n")
    if len(old_lines) != len(new_lines):
        raise SmokeFailure("saved file has %d lines, expected %d:\n%s" % (len(new_lines), len(old_lines), after))
    event_start = old_lines.index("UID:smoke-1") - 1
    event_end = old_lines.index("END:VEVENT", event_start)
    days = {today, datetime.date.today()}  # the edit may fall after midnight
    stamp = re.compile(r"DTSTAMP:(%s)T\d{6}Z?" % "|".join(d.strftime("%Y%m%d") for d in days))
    for number, (old, new) in enumerate(zip(old_lines, new_lines), 1):
        inside = event_start <= number - 1 <= event_end
        if inside and old.startswith("DTSTAMP:"):
            if not stamp.fullmatch(new):
                raise SmokeFailure("line %d: %r is not a stamp of the edit's day" % (number, new))
            continue
        if inside and old == "SUMMARY:" + OLD_TITLE:
            expected = "SUMMARY:" + NEW_TITLE
        else:
            expected = old
        if new != expected:
            raise SmokeFailure("line %d: %r, expected %r" % (number, new, expected))


def run(program, data):
    work = tempfile.mkdtemp(prefix="velmora-smoke-")
    try:
        # A copy of the program and its data folder: a development run keeps its private
        # files (run counter, settings) in the data folder, so this one starts afresh.
        app_dir = os.path.join(work, "app")
        os.makedirs(app_dir)
        shutil.copy2(program, os.path.join(app_dir, "velmora"))
        shutil.copytree(data, os.path.join(app_dir, "data"))
        home = os.path.join(work, "home")
        calendars = os.path.join(home, "Sync", "Calendars")
        os.makedirs(calendars)
        today = datetime.date.today()
        before = calendar_text(today)
        calendar_path = os.path.join(calendars, "work.ics")
        with open(calendar_path, "w", newline="") as f:
            f.write(before)

        # A screen reader is running before the program starts: the registry is up and says so.
        announce_screen_reader()
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        trace = open(os.path.join(work, "trace.txt"), "w")
        process = subprocess.Popen([os.path.join(app_dir, "velmora")], env=env, stdout=trace,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            app = find_app(process)
            log("found the program on the accessibility bus")

            # First start: the terms, then the folder prompt, each closed with its button.
            wait_for("the welcome", lambda: find_all(app, "Info", pyatspi.ROLE_DIALOG))
            click_until(find_one(app, "Close", pyatspi.ROLE_PUSH_BUTTON),
                        "the welcome to close and the folder prompt to open",
                        lambda: len(find_all(app, "Close", pyatspi.ROLE_PUSH_BUTTON)) == 1
                        and any("Calendar folder selection" in a.name for a in find_all_labels(app)))
            click_until(find_one(app, "Close", pyatspi.ROLE_PUSH_BUTTON), "the folder chooser",
                        lambda: find_all(app, "Choose calendars folder"))

            # The chooser starts at the suggested folder: up to the home folder, then down.
            find_one(app, "Choose calendars folder")
            click_until(find_one(app, "Up one folder"), "the home folder",
                        lambda: find_all(app, "Folder shown: " + home))
            click_until(find_one(app, "Open folder Sync"), "the Sync folder",
                        lambda: find_all(app, "Folder shown: " + os.path.join(home, "Sync")))
            click_until(find_one(app, "Open folder Calendars"), "the calendars folder",
                        lambda: find_all(app, "Folder shown: " + calendars))
            click_until(find_one(app, "Use This Folder"), "the load",
                        lambda: not find_all(app, "Choose calendars folder"))

            # The load's busy popup: Okay once it has finished.
            okay = wait_for("the finished load", lambda: [a for a in find_all(app, "Okay") if enabled(a)])
            click_until(okay[-1], "the busy popup to close", lambda: not find_all(app, "Okay"))

            # The event, by a click on its label on the day with wide titles.
            click_until(find_one(app, OLD_TITLE, pyatspi.ROLE_PUSH_BUTTON), "the Edit Event dialog",
                        lambda: find_all(app, "Edit Event", pyatspi.ROLE_DIALOG))
            title = find_one(app, "Title")
            click(title)
            xdotool("key", "--clearmodifiers", "ctrl+a")
            xdotool("type", "--delay", "20", NEW_TITLE)
            wait_for("the typed title", lambda: title.queryText().getText(0, -1) == NEW_TITLE)
            click_until(find_one(app, "Update", pyatspi.ROLE_PUSH_BUTTON), "the new title on the month screen",
                        lambda: find_all(app, NEW_TITLE, pyatspi.ROLE_PUSH_BUTTON))

            # Save through the menu.
            click_until(find_one(app, "Menu", pyatspi.ROLE_PUSH_BUTTON), "the menu",
                        lambda: find_all(app, "Save Calendars"))
            click_named(app, "Save Calendars")
            okay = wait_for("the finished save", lambda: [a for a in find_all(app, "Okay") if enabled(a)])
            click_until(okay[-1], "the busy popup to close", lambda: not find_all(app, "Okay"))

            check_saved_file(calendar_path, before, today)
            backups = os.listdir(os.path.join(calendars, "_Backups"))
            if len(backups) != 1 or open(os.path.join(calendars, "_Backups", backups[0]), newline="").read() != before:
                raise SmokeFailure("expected one backup holding the old file, found %r" % backups)
            log("saved file checked line by line; backup holds the old file")

            # Keys only: Page Down shows the next month, Home today again, Ctrl+F the Search
            # screen, and Escape goes back to the month.
            def month_shown(day):
                text = day.strftime("%B %Y")
                return lambda: any(text in a.name for a in find_all_labels(app))
            next_month = (today.replace(day=1) + datetime.timedelta(days=32)).replace(day=1)
            xdotool("key", "--clearmodifiers", "Next")
            wait_for("the next month after Page Down", month_shown(next_month))
            xdotool("key", "--clearmodifiers", "Home")
            wait_for("this month after Home", month_shown(today))
            xdotool("key", "--clearmodifiers", "ctrl+f")
            wait_for("the Search screen after Ctrl+F", lambda: find_all(app, "Search for"))
            xdotool("key", "--clearmodifiers", "Escape")
            wait_for("the month screen after Escape", lambda: not find_all(app, "Search for"))
            log("Page Down, Home, Ctrl+F and Escape answered")
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            trace.close()
    except Exception:
        dump_tree()
        trace_path = os.path.join(work, "trace.txt")
        if os.path.exists(trace_path):
            sys.stdout.write("--- the program's trace ---\n" + open(trace_path, errors="replace").read())
        raise
    finally:
        shutil.rmtree(work, ignore_errors=True)


def dump_tree():
    """Prints what the accessibility tree held: every showing object with its role, name and
    place on the screen, so that a failure tells what the user would have seen."""
    print("--- the accessibility tree (showing objects: role, name, extents) ---", flush=True)

    def walk(acc, depth):
        try:
            if not showing(acc) and depth > 1:
                return
            box = extents(acc) if depth > 0 else ()
            print("%s%s %r %s" % ("  " * depth, acc.getRoleName(), acc.name, box), flush=True)
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)
        except Exception as error:  # the tree changed under the walk, or the program ended
            print("%s(%s)" % ("  " * depth, error), flush=True)

    try:
        walk(pyatspi.Registry.getDesktop(0), 0)
    except Exception as error:
        print("(no tree: %s)" % error, flush=True)


def announce_screen_reader():
    """Starts the registry and sets the flag that programs read to switch on their bridge."""
    pyatspi.Registry.getDesktop(0)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for flag in ("IsEnabled", "ScreenReaderEnabled"):
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", flag, GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, -1, None)


def find_all_labels(app):
    text_roles = (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_TEXT)
    return find_matching(app, lambda acc: acc.getRole() in text_roles, root_may_hide=False)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: smoke.py PROGRAM DATA_FOLDER")
    try:
        run(sys.argv[1], sys.argv[2])
    except SmokeFailure as failure:
        print("FAIL: smoke: " + str(failure), flush=True)
        print("0 passed, 1 failed", flush=True)
        return 1
    print("PASS: smoke: first start, folder pick, edit by label click, save")
    print("1 passed, 0 failed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
