"""The running program as a screen reader meets it over AT-SPI.

accessibility.py READY_FILE PROGRAM_PID_FILE LIMIT NO_GAME_FOLDER

Started by accessibility.sh before the program: it registers for the bus's
events, creates READY_FILE, and waits for the program's process id in
PROGRAM_PID_FILE; the program then gets its battle list from the end-to-end
site. It reads the program's tree and the
bus's events as assistive software does, and drives the program with the
keyboard alone (xdotool key presses to the X server): every control a
member can focus is named; the roles; the battle panel's and the credits'
text; the status; the Yes/No question and the failure box; each focus
change of a keyboard-only evening reported by the bus.
"""
import subprocess
import sys
import time

import pyatspi  # noqa: F401  (Debian's python3-pyatspi: the Atspi bindings below)
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

READY_FILE = sys.argv[1]
PROGRAM_PID_FILE = sys.argv[2]
LIMIT = float(sys.argv[3])
NO_GAME = sys.argv[4]
PROGRAM_PID = None

MAIN_TITLE = "Orrim Battle Installer v2.3"
ABOUT_TITLE = "About Orrim Battle Installer v2.3"
BOX_TITLE = "Battle Installation"

# The end-to-end site's battles, as the panel shows them whole.
UM1 = ("Umbrel Battle 1\nTitle: First Watch\nCreator: Maj Tovin Arrach\nRating: 2 of 5\n"
       "Vega: Vega open\nPlot: Fly the first patrol of the Umbrel campaign and report what you see.")
UM2 = ("Umbrel Battle 2\nTitle: Second Sight\nCreator: Lt Senna Kost\nRating: 4 of 5\n"
       "Vega: Silver Vega\nPlot: Recover a sensor drone before the enemy carrier can reach it.")


def step(text):
    print(f"-- {text}", flush=True)


def fail(text):
    print(f"FAIL: {text}", flush=True)
    sys.exit(1)


context = GLib.MainContext.default()


def pump(seconds=0.0):
    """Delivers the bus's events, for at least `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def wait_for(what, predicate):
    deadline = time.monotonic() + LIMIT
    while True:
        pump()
        try:
            result = predicate()
        except GLib.Error:
            result = None  # an object went away while it was read
        if result:
            return result
        if time.monotonic() > deadline:
            fail(f"waited {LIMIT:.0f}s for {what}")
        time.sleep(0.05)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def focus_x_window(title):
    """What a window manager does for a new window: the X keyboard focus."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    if not found:
        fail(f'no X window "{title}" to give the keyboard to')
    subprocess.run(["timeout", str(int(LIMIT)), "xdotool", "windowfocus", "--sync", found[-1]], check=True)


# The program on the bus.

def program():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_process_id() == PROGRAM_PID:
            # Every read goes to the program: nothing stale from a cache.
            application.set_cache_mask(Atspi.Cache.NONE)
            return application
    return None


def children(node):
    return [c for c in (node.get_child_at_index(i) for i in range(node.get_child_count())) if c is not None]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def states(node):
    return {s.value_nick for s in node.get_state_set().get_states()}


def describe(node):
    return f'{node.get_role_name()} "{node.get_name()}"'


def same(a, b):
    return a is not None and b is not None and a.path == b.path


def window(title):
    app = program()
    if app is None:
        return None
    for w in children(app):
        if w.get_name() == title and "showing" in states(w):
            return w
    return None


def find(under, role, name):
    for node in descendants(under):
        if node.get_role_name() == role and node.get_name() == name:
            return node
    return None


def the(under, role, name):
    node = find(under, role, name)
    if node is None:
        fail(f'no {role} "{name}" in {describe(under)}')
    return node


def text_of(node):
    if "Text" not in node.get_interfaces():
        fail(f"{describe(node)} offers no text")
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def no_markup(what, text):
    if "<" in text or "&lt;" in text or "&amp;" in text:
        fail(f"{what} carries markup: {text!r}")


def check_all_named(under, what):
    """No control a member can focus is unnamed, nor any name or description markup."""
    count = 0
    for node in descendants(under):
        name = node.get_name()
        no_markup(f"the name of {describe(node)}", name)
        no_markup(f"the description of {describe(node)}", node.get_description())
        if "focusable" in states(node):
            count += 1
            if not name.strip():
                fail(f"a focusable {node.get_role_name()} in {what} has no name")
    if count == 0:
        fail(f"{what} shows no focusable control at all")
    step(f"{what}: {count} focusable controls, each named")


# What the bus reports.

focus_events = []        # (node, role, name)
inserted_texts = []      # (node, text) of text-changed:insert
name_changes = []        # node whose accessible name changed


def on_focus(event):
    if event.detail1 == 1:
        node = event.source
        focus_events.append((node, node.get_role_name(), node.get_name()))


def on_insert(event):
    inserted_texts.append((event.source, event.any_data if isinstance(event.any_data, str) else ""))


def on_name(event):
    # Qt's bridge sends the object, not the new name, with the change.
    name_changes.append(event.source)


listeners = []
for callback, kind in [(on_focus, "object:state-changed:focused"), (on_insert, "object:text-changed:insert"),
                       (on_name, "object:property-change:accessible-name")]:
    listener = Atspi.EventListener.new(callback)
    listener.register(kind)
    listeners.append(listener)


def press_for_focus(keys, role, name, parent=None):
    """Presses keys; the bus must then report the focus on role "name"."""
    before = len(focus_events)
    key(*keys)

    def arrived():
        for node, got_role, got_name in focus_events[before:]:
            if got_role == role and got_name == name:
                return node
        return None
    node = wait_for(f'the bus to report the focus on {role} "{name}" after {" ".join(keys)}'
                    f" (it reported {[f'{r} {n!r}' for _, r, n in focus_events[before:]]})", arrived)
    if parent is not None and not same(node.get_parent(), parent):
        fail(f'the focused {role} "{name}" is not in {describe(parent)}')
    if "focused" not in states(node):
        fail(f'{role} "{name}" was reported focused but is not')
    print(f"   {' '.join(keys)}: focus on {role} {name!r}", flush=True)
    return node


def tab_to(node):
    """Tab until the node has the focus, each press's focus change reported."""
    for _ in range(14):  # more than the window's Tab stops
        if "focused" in states(node):
            return
        before = len(focus_events)
        key("Tab")
        wait_for("the bus to report the focus moving on Tab", lambda: len(focus_events) > before)
        moved_to = focus_events[-1]
        if not moved_to[2].strip():
            fail(f"Tab moved the focus to an unnamed {moved_to[1]}")
    fail(f"Tab never reached {describe(node)}")


def inserts_into(node, since):
    return [text for source, text in inserted_texts[since:] if same(source, node)]


def told_once(node, since, expected, what):
    """The text was told in one insertion of the whole, not per character."""
    wait_for(f"{what}: the bus to tell the text", lambda: inserts_into(node, since))
    pump(1.0)  # anything more would follow at once
    told = inserts_into(node, since)
    if told != [expected]:
        fail(f"{what}: the bus told {len(told)} insertions, not the whole text once: {told!r}")


# The evening.

open(READY_FILE, "w").close()


def program_pid():
    try:
        with open(PROGRAM_PID_FILE) as file:
            return int(file.read())
    except (OSError, ValueError):
        return None


PROGRAM_PID = wait_for("the program's process id", program_pid)

step("the program on the bus")
main = wait_for(f'the window "{MAIN_TITLE}"', lambda: window(MAIN_TITLE))
if main.get_role_name() != "frame":
    fail(f"the main window is read as a {main.get_role_name()}, not a frame")

network = the(main, "panel", "Network Stats")
status = wait_for('the status label "Data retrieved."', lambda: find(network, "label", "Data retrieved."))
if status.get_description() != "Data retrieved.":
    fail(f"the status's description is {status.get_description()!r}")

step("names and roles")
for frame in ["Battle Information", "Commands", "Network Stats", "Battle Number", "Platform", "Battle Types"]:
    the(main, "panel", frame)
for button in ["Install Battle", "Options", "About"]:
    the(the(main, "panel", "Commands"), "push button", button)
the(network, "push button", "Quit")
divisions = the(main, "panel", "Battle Types")
for option in ["HN", "UM", "FRS", "SOLM"]:
    the(divisions, "radio button", option)
platform = the(main, "panel", "Platform")
for option in ["Tie Fighter", "XW Alliance"]:
    the(platform, "radio button", option)
location = the(platform, "text", "Installed at:")
if "editable" not in states(location):
    fail('the "Installed at:" text box is not editable')
battle_list = the(the(main, "panel", "Battle Number"), "list", "Battle Number")
entries = wait_for("HN's two battles in the list",
                   lambda: [e.get_name() for e in children(battle_list)] == ["1", "2"])
panel = the(the(main, "panel", "Battle Information"), "text", "Battle Information")
panel_states = states(panel)
if "read-only" not in panel_states or "editable" in panel_states or "multi-line" not in panel_states:
    fail(f"the panel is not read-only text of several lines: {sorted(panel_states)}")
if text_of(panel) != "":
    fail(f"the panel reads {text_of(panel)!r} before any battle was picked")
check_all_named(main, "the main window")
hn = the(divisions, "radio button", "HN")
if "focused" not in states(hn) or "checked" not in states(hn):
    fail("HN does not hold the focus at start")

step("Tab round the window: each stop reported by the bus")
press_for_focus(["Tab"], "radio button", "Tie Fighter", platform)
press_for_focus(["Tab"], "list", "Battle Number")
press_for_focus(["Tab"], "push button", "Quit", network)
press_for_focus(["Tab"], "push button", "Install Battle")
press_for_focus(["Tab"], "push button", "Options")
press_for_focus(["Tab"], "text", "Installed at:", platform)
press_for_focus(["Tab"], "text", "Battle Information")
press_for_focus(["Tab"], "push button", "About")
press_for_focus(["Tab"], "radio button", "HN", divisions)

step("Down to the division UM, Tab to the list, Down to a battle")
um = press_for_focus(["Down"], "radio button", "UM", divisions)
if "checked" not in states(um):
    fail("UM took the focus but is not selected")
wait_for("UM's three battles in the list", lambda: [e.get_name() for e in children(battle_list)] == ["1", "2", "3"])
press_for_focus(["Tab"], "radio button", "Tie Fighter", platform)
press_for_focus(["Tab"], "list", "Battle Number")
since = len(inserted_texts)
entry = press_for_focus(["Down"], "list item", "2", battle_list)
if "selected" not in states(entry):
    fail("the battle reached with Down is not selected")
told_once(panel, since, UM2, "UM 2 typed")
if text_of(panel) != UM2:
    fail(f"the panel reads {text_of(panel)!r}")
step("the panel reads UM 2 whole, told once")

since = len(inserted_texts)
press_for_focus(["Up"], "list item", "1", battle_list)
told_once(panel, since, UM1, "UM 1 typed over UM 2")
since = len(inserted_texts)
press_for_focus(["Down"], "list item", "2", battle_list)
told_once(panel, since, UM2, "UM 2 again")

step("the install by keyboard: Tab to Install Battle, Space, Return for Yes")
press_for_focus(["Tab"], "push button", "Quit", network)
press_for_focus(["Tab"], "push button", "Install Battle")
names_before = len(name_changes)
key("space")
question = wait_for(f'the "{BOX_TITLE}" question', lambda: window(BOX_TITLE))
if question.get_role_name() not in ("alert", "dialog"):
    fail(f"the question is read as a {question.get_role_name()}")
the(question, "label", "Do you wish to install UM #2?")
the(question, "push button", "Yes")
the(question, "push button", "No")
check_all_named(question, "the Yes/No question")
focus_x_window(BOX_TITLE)
wait_for('the focus on "Yes", reported by the bus',
         lambda: any(r == "push button" and n == "Yes" for _, r, n in focus_events))
key("Return")
wait_for('"Installation complete." in the status',
         lambda: status.get_name() == "Installation complete.")
pump(1.0)
told = [node for node in name_changes[names_before:] if same(node, status)]
# "Downloading battle...", "Download complete.", "Installation complete.": each told once.
if len(told) != 3:
    fail(f"the status told {len(told)} changes during the install, not its three texts")
step("the status told each of the install's three texts")

step("a failed install: the failure box reads whole")
wait_for("the window to take the keyboard back", lambda: window(BOX_TITLE) is None)
focus_x_window(MAIN_TITLE)
# Wherever the focus went while Install Battle was disabled, Tab reaches the text box.
tab_to(location)
key("ctrl+a")
subprocess.run(["xdotool", "type", "--delay", "20", NO_GAME], check=True)
wait_for(f'"Installed at:" to read {NO_GAME!r}', lambda: text_of(location) == NO_GAME)
press_for_focus(["shift+Tab"], "push button", "Options")
press_for_focus(["shift+Tab"], "push button", "Install Battle")
key("space")
wait_for(f'the "{BOX_TITLE}" question', lambda: window(BOX_TITLE))
focus_x_window(BOX_TITLE)


def yes_focused():
    box = window(BOX_TITLE)
    yes = find(box, "push button", "Yes") if box is not None else None
    return yes is not None and "focused" in states(yes)


wait_for('the focus on "Yes"', yes_focused)
key("Return")


def failure_box():
    box = window(BOX_TITLE)
    return box if box is not None and find(box, "push button", "OK") is not None else None


box = wait_for("the box telling of the failure", failure_box)
if box.get_role_name() not in ("alert", "dialog"):
    fail(f"the failure box is read as a {box.get_role_name()}")
reason = f'there is no mission folder in the install location "{NO_GAME}".'
account = [n.get_name() for n in descendants(box) if n.get_role_name() == "label" and reason in n.get_name()]
if len(account) != 1 or not account[0].endswith("Nothing was unpacked, and no folder was made."):
    fail(f"the failure box does not read its whole account: {[describe(n) for n in descendants(box)]}")
check_all_named(box, "the failure box")
focus_x_window(BOX_TITLE)
key("Return")
wait_for('the status "Error: no mission folder."', lambda: status.get_name() == "Error: no mission folder.")
if status.get_description() != account[0]:
    fail(f"the status's description is {status.get_description()!r}, not the box's account")
step("the failure box and the status's description read the whole account")

step("About: the credits read whole")
wait_for("the failure box to close", lambda: window(BOX_TITLE) is None)
focus_x_window(MAIN_TITLE)
tab_to(the(main, "push button", "About"))
since = len(inserted_texts)
key("space")
about = wait_for(f'the window "{ABOUT_TITLE}"', lambda: window(ABOUT_TITLE))
if about.get_role_name() != "frame":
    fail(f"the About window is read as a {about.get_role_name()}")
credits = the(about, "text", "Credits")
wait_for("the credits told", lambda: inserts_into(credits, since))
pump(1.0)
told = inserts_into(credits, since)
if len(told) != 1 or told[0] != text_of(credits):
    fail(f"the credits were told as {told!r}")
lines = told[0].split("\n")
if (len(lines) != 7 or lines[0] != "Korvessa Battle Installer Version 2.3" or lines[5] != ""
        or lines[6] != "Click anywhere to return." or not all(lines[1:5])):
    fail(f"the credits read {told[0]!r}")
no_markup("the credits", told[0])

step("Options: the check box and the delay box")
focus_x_window(MAIN_TITLE)
tab_to(the(main, "push button", "Options"))
key("space")
options = wait_for('the window "Options"', lambda: window("Options"))
the(options, "check box", "Ticker Type")
delay = the(options, "text", "Ticker delay")
if text_of(delay) != "600":
    fail(f"the delay box reads {text_of(delay)!r}")
the(options, "push button", "OK")
check_all_named(options, "the Options window")
focus_x_window("Options")
press_for_focus(["Tab"], "check box", "Ticker Type")
press_for_focus(["Tab"], "text", "Ticker delay")
press_for_focus(["Tab"], "push button", "OK")
key("Return")
wait_for("the Options window to hide", lambda: window("Options") is None)

step("Quit by keyboard")
focus_x_window(MAIN_TITLE)
tab_to(the(network, "push button", "Quit"))
key("space")
step("passed")
