#!/usr/bin/python3
"""Signs in to the real bundle through the desktop accessibility bus alone.

The console runs under its own virtual X server and D-Bus session with an
accessibility bus (at-spi2-core), against the development identity server on
the console's built-in address 127.0.0.1:9500. Everything runs in a private
network namespace, so that port is ours alone. The script finds the sign-in
fields and the button by their role and name, sets the texts and presses the
button through the accessibility interfaces, checks that the shell's six
sections are there by name, works the approvals queue (its view choice, a card's
context that unfolds and says so, the notices setting), decides a row of an access
review and answers the question its closing asks, disables two people chosen
together and reads their results, goes to a section through the palette, then quits through the menu and
expects a clean end.

Usage: accessible_sign_in.py BUILD_DIR DEV_PKI_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SECTIONS = ["People", "Apps", "Approvals", "Audit", "System", "Me"]


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, probe, seconds):
    """Calls probe until it returns something true; fails after `seconds`, showing the tree."""
    deadline = time.monotonic() + seconds
    while True:
        pump()
        try:
            value = probe()
        except Exception as gone:  # GLib.GError: an object left the tree while it was read
            if "No such object path" not in str(gone):
                raise
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            if "pyatspi" in globals():
                dump()
            fail("timed out waiting for " + what)
        time.sleep(0.2)


def pump():
    """Lets the accessibility library take in the events waiting for it (new applications)."""
    if "pyatspi" in globals():
        from gi.repository import GLib

        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)


def dump():
    """Prints the applications on the bus and the console's showing objects."""
    desktop = pyatspi.Registry.getDesktop(0)
    print("applications: %s" % [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)])
    app = console_app()
    for node in walk(app) if app else []:
        print("  %s \"%s\"" % (node.getRoleName(), node.name))


class Processes:
    """Starts processes and stops every one of them, last first."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)


def free_display():
    for n in range(90, 190):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    fail("no free X display number")


def session_bus_config(folder):
    """A D-Bus session without service activation: no keyring or other helper starts in it."""
    path = os.path.join(folder, "session.conf")
    with open(path, "w") as f:
        f.write(
            """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
            % folder
        )
    return path


def start_session(processes, folder, env):
    bus = processes.start(
        ["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + session_bus_config(folder)],
        stdout=subprocess.PIPE,
        env=env,
    )
    address = bus.stdout.readline().decode().strip()
    if not address:
        fail("the D-Bus session did not start")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)

    def a11y_address():
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"],
            env=env, capture_output=True, text=True, timeout=5,
        )
        return out.stdout.strip() if out.returncode == 0 else None

    env["AT_SPI_BUS_ADDRESS"] = wait_for("the accessibility bus", a11y_address, 20)


def start_display(processes, env):
    n = free_display()
    processes.start(["Xvfb", ":%d" % n, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the X server", lambda: os.path.exists("/tmp/.X11-unix/X%d" % n), 15)
    env["DISPLAY"] = ":%d" % n


def start_server(processes, build, pki, admin_dir):
    server = processes.start(
        [build + "/devserver/quorvel-devserver", "--listen", "127.0.0.1:9500", "--pki", pki,
         "--seed", "demo", "--admin-dir", admin_dir],
        stdout=subprocess.PIPE,
    )
    line = server.stdout.readline().decode()
    if not line.startswith("listening on 127.0.0.1:9500"):
        fail("the development identity server did not start: " + line)


def admin(build, admin_dir, *args):
    out = subprocess.run([build + "/devserver/quorvel-devadmin", "--admin-dir", admin_dir, *args],
                         capture_output=True, text=True, timeout=20)
    if out.returncode != 0:
        fail("quorvel-devadmin %s failed: %s" % (" ".join(args), out.stderr))
    return out.stdout.strip()


def walk(node, depth=0, hidden=False):
    """The showing objects under node (with `hidden`, all of them), depth first."""
    if node is None or depth > 60:
        return
    try:
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return
    if not showing and depth > 0 and not hidden:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, hidden)


def console_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quorvel":
            try:
                app.clear_cache()
            except Exception:
                pass
            return app
    return None


def find(role, name, hidden=False):
    app = console_app()
    if app is None:
        return None
    for node in walk(app, hidden=hidden):
        if node.getRole() == role and node.name == name:
            return node
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    if "press" not in names:
        fail("%s offers no press action: %s" % (node.name, names))
    action.doAction(names.index("press"))


def wait_exit(process, seconds):
    """The process's exit status once it has ended; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while process.poll() is None:
        if time.monotonic() > deadline:
            fail("the console did not end within %d s of quitting" % seconds)
        time.sleep(0.1)
    return process.returncode


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def states(node):
    return node.getState()


def approvals_queue():
    """The approvals queue read and worked through the bus alone."""
    notify = wait_for("the Notify Me of Approvals item",
                      lambda: find(pyatspi.ROLE_CHECK_MENU_ITEM, "Notify Me of Approvals", hidden=True)
                      or find(pyatspi.ROLE_MENU_ITEM, "Notify Me of Approvals", hidden=True), 10)
    if not states(notify).contains(pyatspi.STATE_CHECKED):
        fail("Notify Me of Approvals is not read as checked")
    press(wait_for("the Approvals menu item", lambda: find(pyatspi.ROLE_MENU_ITEM, "Approvals", hidden=True), 10))
    for view in ("Everything", "Awaiting me"):
        wait_for("the %s view choice" % view, lambda: find(pyatspi.ROLE_PAGE_TAB, view), 20)

    def toggle(prefix):
        app = console_app()
        for node in walk(app) if app is not None else []:
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.startswith(prefix):
                return node
        return None

    show = wait_for("a card's Show context button", lambda: toggle("Show context about "), 20)
    person = show.name[len("Show context about "):]
    shown = states(show)
    if not shown.contains(pyatspi.STATE_EXPANDABLE) or shown.contains(pyatspi.STATE_EXPANDED):
        fail("Show context is not read as expandable and folded")
    press(show)
    hide = wait_for("the Hide context button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Hide context about " + person), 20)
    if not states(hide).contains(pyatspi.STATE_EXPANDED):
        fail("Hide context is not read as expanded")
    wait_for("the context's Open in Audit button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Open in Audit"), 20)
    print("approvals: view choice read, the context about %s unfolded and read as expanded" % person, flush=True)


def first(role, prefix):
    """The first showing object of `role` whose name starts with `prefix`."""
    app = console_app()
    for node in walk(app) if app is not None else []:
        if node.getRole() == role and node.name.startswith(prefix):
            return node
    return None


def enabled(node):
    return node is not None and states(node).contains(pyatspi.STATE_ENABLED)


def access_review():
    """A review opened, one row decided and the review closed, through the bus alone."""
    press(wait_for("the Apps menu item", lambda: find(pyatspi.ROLE_MENU_ITEM, "Apps", hidden=True), 10))
    review = wait_for("a Review access button", lambda: first(pyatspi.ROLE_PUSH_BUTTON, "Review access to "), 20)
    scope = review.name
    press(review)
    table = wait_for("the review's table", lambda: first(pyatspi.ROLE_TABLE, ""), 20)
    wait_for("the review's rows", lambda: table.queryTable().nRows > 0, 20)
    keep = wait_for("the Keep button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Keep the selected rows"), 10)
    if enabled(keep):
        fail("Keep is offered before a row is selected")
    if not table.queryTable().addRowSelection(0):
        fail("the review's first row could not be selected")
    wait_for("Keep offered for the selected row", lambda: enabled(keep), 10)
    for name in ("Revoke the selected rows", "Set the expiry of the selected rows"):
        if find(pyatspi.ROLE_PUSH_BUTTON, name) is None:
            fail("no %s button" % name)
    press(keep)
    wait_for("the decision read in the row",
             lambda: any(table.queryTable().getAccessibleAt(0, c).name == "Keep"
                         for c in range(table.queryTable().nColumns)), 10)
    press(wait_for("the Close review button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Close review"), 10))
    discard = wait_for("the discard question's Discard button",
                       lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Discard"), 10)
    press(discard)
    wait_for("the review closed", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Close review") is None, 10)
    print("review: %s opened, a row kept, closing asked and discarded" % scope, flush=True)


def named(prefix):
    """Any showing object whose name starts with `prefix`."""
    app = console_app()
    for node in walk(app) if app is not None else []:
        if node.name.startswith(prefix):
            return node
    return None


def bulk_disable():
    """Two people chosen in the People list, disabled in one change, their results read."""
    press(wait_for("the People menu item", lambda: find(pyatspi.ROLE_MENU_ITEM, "People", hidden=True), 10))
    table = wait_for("the people list", lambda: first(pyatspi.ROLE_TABLE, ""), 20)
    wait_for("the people list's rows", lambda: table.queryTable().nRows > 3, 20)
    chosen = [table.queryTable().getAccessibleAt(row, 1).name for row in (1, 2)]
    for row in (1, 2):
        if not table.queryTable().addRowSelection(row):
            fail("row %d of the people list could not be added to the selection" % row)
    wait_for("the pane of two people chosen", lambda: named("2 people selected"), 20)
    press(wait_for("the Disable button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Disable…"), 10))
    set_text(wait_for("the reason field", lambda: find(pyatspi.ROLE_TEXT, "Reason"), 10), "Left the company.")
    confirm = wait_for("the confirmation", lambda: first(pyatspi.ROLE_PUSH_BUTTON, "Disable 2 people"), 10)
    wait_for("the confirmation enabled", lambda: enabled(confirm), 10)
    press(confirm)
    results = wait_for("the results", lambda: named("2 done"), 30)
    for username in chosen:
        wait_for("the result of " + username, lambda: find(pyatspi.ROLE_TABLE_CELL, username), 10)
    press(wait_for("the results' Done button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Done"), 10))
    print("bulk: %s disabled together; results read: %s" % (", ".join(chosen), results.name), flush=True)


def palette():
    """Go to…: a section found by typing, read with its kind, and opened with Return."""
    press(wait_for("the Go to menu item", lambda: find(pyatspi.ROLE_MENU_ITEM, "Go to…", hidden=True), 10))
    field = wait_for("the palette's field", lambda: find(pyatspi.ROLE_TEXT, "Go to"), 10)
    set_text(field, "Audi")
    wait_for("the results list with its count", lambda: first(pyatspi.ROLE_LIST, "1 result")
             or first(pyatspi.ROLE_LIST, "2 results"), 10)
    wait_for("the Audit section among the results", lambda: find(pyatspi.ROLE_LIST_ITEM, "Audit, Section"), 10)
    pyatspi.Registry.generateKeyboardEvent(0xFF0D, None, pyatspi.KEY_SYM)  # Return
    wait_for("the Audit section shown", lambda: find(pyatspi.ROLE_TEXT, "From YYYY-MM-DD") is not None
             and find(pyatspi.ROLE_TEXT, "Go to") is None, 20)
    print("palette: typed, read the Audit section with its kind and opened it with Return", flush=True)


def main(build, pki):
    work = tempfile.mkdtemp(prefix="quorvel-a11y-")
    processes = Processes()
    try:
        env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        env["HOME"] = os.path.join(work, "home")
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(env["HOME"])
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        start_display(processes, env)
        start_session(processes, work, env)
        admin_dir = os.path.join(work, "admin")
        start_server(processes, build, pki, admin_dir)
        admin(build, admin_dir, "code-reuse", "allow")

        # This process reads the tree through the same buses.
        os.environ.update({k: env[k] for k in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY")})
        global pyatspi
        import pyatspi  # noqa: E402 (the buses must be known first)

        console_env = dict(env)
        console_env["QT_QPA_PLATFORM"] = "xcb"
        console_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # The console finds the accessibility bus through the session bus, as on a desktop;
        # given the address directly, Qt connects but never registers the application.
        console_env.pop("AT_SPI_BUS_ADDRESS", None)
        console = processes.start([build + "/Quorvel.app/Contents/MacOS/Quorvel"], env=console_env)

        user = wait_for("the user name field", lambda: find(pyatspi.ROLE_TEXT, "User name"), 40)
        password = wait_for("the password field", lambda: find(pyatspi.ROLE_PASSWORD_TEXT, "Password"), 10)
        code = wait_for("the code field", lambda: find(pyatspi.ROLE_TEXT, "Code"), 10)
        sign_in = wait_for("the Sign in button", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Sign in"), 10)

        creds = admin(build, admin_dir, "credentials", "admin")
        secret = next((l[len("password: "):] for l in creds.splitlines() if l.startswith("password: ")), "")
        set_text(user, "admin")
        set_text(password, secret)
        set_text(code, admin(build, admin_dir, "totp", "admin"))
        press(sign_in)

        def sections():
            found = [find(pyatspi.ROLE_LIST_ITEM, name) is not None for name in SECTIONS]
            return all(found)

        wait_for("the shell's six sections " + ", ".join(SECTIONS), sections, 40)
        if console.poll() is not None:
            fail("the console ended early")
        print("signed in through the accessibility bus; sections: " + ", ".join(SECTIONS), flush=True)

        # The Me page's account facts: each value is read under its label, as text. The
        # label beside it is a text of the same name that reads itself.
        def fact(label):
            app = console_app()
            for node in walk(app) if app is not None else []:
                if node.getRole() != pyatspi.ROLE_LABEL or node.name != label:
                    continue
                try:
                    value = node.queryText().getText(0, -1)
                except NotImplementedError:
                    continue
                if value != label:
                    return value
            return None

        user_name = wait_for("the User name fact read as text", lambda: fact("User name"), 20)
        if user_name != "admin":
            fail("the User name fact reads %r, not 'admin'" % user_name)
        print("the Me page's User name reads %r" % user_name, flush=True)

        approvals_queue()
        access_review()
        bulk_disable()
        palette()

        # Quitting a signed-in console ends it soon and cleanly, once its session's calls and
        # watch stream are done with.
        quit_item = wait_for("the Quit Quorvel menu item",
                             lambda: find(pyatspi.ROLE_MENU_ITEM, "Quit Quorvel", hidden=True), 10)
        press(quit_item)
        status = wait_exit(console, 20)
        if status != 0:
            fail("the console ended with status %d after quitting" % status)
        # The window's frame is kept in the app's own settings for the next launch, and
        # nothing of the directory with it.
        settings = os.path.join(env["HOME"], ".config", "veltrin.com", "quorvel.conf")
        try:
            with open(settings) as kept:
                lines = [line.strip() for line in kept if line.strip()]
        except OSError:
            fail("the window's frame was not kept in " + settings)
        keys = sorted(line.split("=", 1)[0] for line in lines if not line.startswith("["))
        if keys != ["geometry", "maximized", "screen"] or "[window]" not in lines:
            fail("the app's settings hold more or less than the window's frame: %s" % lines)
        print("PASS: signed in, then quit with status 0; the window's frame is kept", flush=True)
    finally:
        processes.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        fail(__doc__)
    if os.environ.get("QUORVEL_E2E_OWN_NETWORK") != "1":
        # Port 9500 is the console's built-in address: a private network keeps it ours alone.
        os.environ["QUORVEL_E2E_OWN_NETWORK"] = "1"
        os.execvp("unshare", ["unshare", "--map-root-user", "--net", "sh", "-c",
                              'ip link set lo up && exec "$0" "$@"', sys.executable, *sys.argv])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
