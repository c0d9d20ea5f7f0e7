"""What a screen reader hears of the app over the desktop's accessibility bus.

Started by run-atspi-test.sh inside a display, session bus and AT-SPI bus of its own, with the
canned-service driver as argv[1]. The keys go through the AT-SPI registry, which types them on
the display as a keyboard does (Shift held down for Shift+Tab). Every check waits for the event
it needs, with a deadline, and the run ends at the first one missing.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Key codes of the virtual display's standard keyboard map.
KEYS = {"Tab": 23, "Right": 114, "space": 65, "Shift": 50, "Return": 36, "Down": 116, "End": 115, "Escape": 9, "BackSpace": 22}
MASK = "\u2022"
PASSWORD = "secreto9"
DEADLINE = 5.0


class Failure(Exception):
    pass


class Heard:
    """Every event the bus delivers from the app, as a reader gets it."""

    def __init__(self):
        self.events = []

    def __call__(self, event):
        try:
            source = event.source
            role = source.getRole()
            name = source.name or ""
            ancestors = []
            node = source.parent
            while node is not None and len(ancestors) < 32:
                ancestors.append((node.getRole(), node.name or ""))
                node = node.parent
        except Exception:  # the object went away before the reader asked
            return
        data = event.any_data if isinstance(event.any_data, str) else ""
        self.events.append(
            {"type": event.type, "role": role, "name": name, "detail1": event.detail1,
             "data": data, "ancestors": ancestors, "source": source})


heard = Heard()
context = GLib.MainContext.default()


def pump(seconds=0.0):
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(what, predicate, since, timeout=DEADLINE):
    """The first event after index since that predicate accepts."""
    end = time.monotonic() + timeout
    while True:
        pump()
        for event in heard.events[since:]:
            if predicate(event):
                return event
        if time.monotonic() >= end:
            recent = [(e["type"], e["role"].value_nick if hasattr(e["role"], "value_nick")
                       else e["role"], e["name"], e["data"]) for e in heard.events[since:]
                      if e["type"] != "object:state-changed:showing"][-15:]
            raise Failure(f"{what}: not heard within {timeout} s; heard: {recent}")
        time.sleep(0.01)


def is_focus(event, name=None, role=None):
    if not event["type"].startswith("focus"):
        return False
    return (name is None or event["name"] == name) and (role is None or event["role"] == role)


def press(*names, shift=False):
    for name in names:
        if shift:
            pyatspi.Registry.generateKeyboardEvent(KEYS["Shift"], None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(KEYS[name], None, pyatspi.KEY_PRESSRELEASE)
        if shift:
            pyatspi.Registry.generateKeyboardEvent(KEYS["Shift"], None, pyatspi.KEY_RELEASE)


def type_text(text):
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def key_to_focus(key, name, what, shift=False, role=None):
    since = len(heard.events)
    press(key, shift=shift)
    return wait_for(what, lambda e: is_focus(e, name, role), since)


def tab_until(name, limit=30):
    """Tabs on until name has the focus; the event of that focus."""
    passed = []
    for _ in range(limit):
        since = len(heard.events)
        press("Tab")
        event = wait_for(f"the focus moving on by Tab towards {name!r}", is_focus, since)
        if event["name"].startswith(name):
            return event
        passed.append(event["name"])
    raise Failure(f"{name!r} never took the focus within {limit} presses of Tab: {passed}")


def find_app(timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Tarnovela":
                return app
        pump(0.05)
    raise Failure("the app never showed up on the accessibility bus")


def notification(text):
    return lambda e: (e["type"] == "object:state-changed:showing" and e["detail1"] == 1
                      and e["role"] == pyatspi.ROLE_NOTIFICATION and e["name"] == text)


def run(driver):
    checks = []
    pyatspi.Registry.registerEventListener(
        heard, "focus:", "object:state-changed:showing", "object:state-changed:checked",
        "object:property-change:accessible-name",
        "object:text-changed:insert", "object:text-changed:delete")
    app = subprocess.Popen([driver], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        tarnovela = find_app()
        # The window is named after the app, though it has no title.
        windows = [tarnovela.getChildAtIndex(i) for i in range(tarnovela.childCount)]
        named = [(w.getRole(), w.name) for w in windows if w is not None]
        if (pyatspi.ROLE_FRAME, "Tarnovela") not in named:
            raise Failure(f"the window is not a frame named 'Tarnovela': {named}")
        checks.append("window named Tarnovela")

        # The login screen opens with its first box focused.
        wait_for("the focus on the login's first box",
                 lambda e: is_focus(e, "Correo Electrónico"), 0, timeout=10.0)
        checks.append("login opens focused")
        type_text("ana.perez")

        # The password box: protected, and nothing but mask characters in what it tells.
        field = key_to_focus("Tab", "Contraseña", "Tab to the password box",
                             role=pyatspi.ROLE_PASSWORD_TEXT)["source"]
        type_text(PASSWORD[:-1])
        end = time.monotonic() + DEADLINE
        while field.queryText().getText(0, -1) != MASK * (len(PASSWORD) - 1):
            if time.monotonic() >= end:
                raise Failure(f"the password box shows {field.queryText().getText(0, -1)!r}")
            pump(0.02)
        checks.append("focus on Tab; password box masked")

        # A refused login is spoken: its message line appears as a notification.
        tab_until("Iniciar Sesión")
        since = len(heard.events)
        press("Return")
        wait_for("the refusal's message line", notification("Correo o contraseña incorrectos"),
                 since)
        checks.append("message line announced")

        # The recovery dialog: Tab and Shift+Tab go round its box and buttons.
        key_to_focus("Tab", "¿Olvidaste tu contraseña?", "Shift+Tab back to the link", shift=True)
        key_to_focus("Return", "Ingresa tu correo registrado", "the dialog's box focused")
        key_to_focus("Tab", "Cancelar", "Tab to Cancelar")
        key_to_focus("Tab", "Enviar", "Tab to Enviar")
        key_to_focus("Tab", "Cancelar", "Shift+Tab from Enviar to Cancelar", shift=True)
        key_to_focus("Tab", "Ingresa tu correo registrado", "Shift+Tab to the box", shift=True)
        key_to_focus("Escape", "¿Olvidaste tu contraseña?", "Escape back to the link")
        checks.append("Shift+Tab order in the dialog")

        # The last character, deleted and typed again, then the login goes through.
        key_to_focus("Tab", "Contraseña", "Shift+Tab to the password box", shift=True)
        press("End")
        type_text(PASSWORD[-1])
        press("BackSpace")
        type_text(PASSWORD[-1])
        end = time.monotonic() + DEADLINE
        while field.queryText().getText(0, -1) != MASK * len(PASSWORD):
            if time.monotonic() >= end:
                raise Failure(f"the password box shows {field.queryText().getText(0, -1)!r}")
            pump(0.02)
        tab_until("Iniciar Sesión")
        since = len(heard.events)
        press("Return")
        landed = wait_for("the focus on the dashboard after the login",
                          lambda e: is_focus(e) and e["name"] not in (
                              "Iniciar Sesión", "Correo Electrónico", "Contraseña"), since)
        checks.append(f"root change focuses {landed['name']!r}")

        # A push to "Mis Paquetes": the screen's title, then each row as the keys move.
        tab_until("Ver todos")
        since = len(heard.events)
        press("Return")
        first = wait_for("the first row of Mis Paquetes",
                         lambda e: is_focus(e, role=pyatspi.ROLE_LIST_ITEM), since)
        if (pyatspi.ROLE_PANEL, "Mis Paquetes") not in first["ancestors"]:
            raise Failure(f"the row is not within a screen titled Mis Paquetes: "
                          f"{first['ancestors']}")
        rows = [first["name"]]
        for _ in range(2):
            since = len(heard.events)
            press("Down")
            rows.append(wait_for("Down to the next row", lambda e, last=rows[-1]: is_focus(
                e, role=pyatspi.ROLE_LIST_ITEM) and e["name"] != last, since)["name"])
        for row, tracking in zip(rows, ("TRK-001", "TRK-002", "TRK-003")):
            if tracking not in row:
                raise Failure(f"the rows heard are {rows}")
        checks.append(f"push and rows: {rows}")

        event = key_to_focus("Escape", None, "the focus back on the dashboard after the pop")
        if event["name"] != "Ver todos":
            raise Failure(f"the pop left the focus on {event['name']!r}")
        checks.append("pop returns the focus")

        # A refused quote is spoken, though its message line is always shown.
        tab_until("Cotizar")
        since = len(heard.events)
        press("Return")
        # The form starts on its picker, whose chosen segment is read with the picker's name;
        # Space on another segment checks it.
        segment = wait_for("the picker's chosen segment",
                           lambda e: is_focus(e, role=pyatspi.ROLE_RADIO_BUTTON), since)
        if segment["name"] != "Aéreo" or (pyatspi.ROLE_PANEL, "Tipo") not in segment["ancestors"]:
            raise Failure(f"the quote form opened on {segment['name']!r} in "
                          f"{segment['ancestors'][:2]}")
        key_to_focus("Right", "Marítimo", "Right to the next segment",
                     role=pyatspi.ROLE_RADIO_BUTTON)
        since = len(heard.events)
        press("space")
        wait_for("Marítimo checked", lambda e: e["type"] == "object:state-changed:checked"
                 and e["name"] == "Marítimo" and e["detail1"] == 1, since)
        checks.append("picker read with its value")
        tab_until("Enviar Cotización")
        since = len(heard.events)
        press("Return")
        wait_for("the quote's message line", notification("Error al cotizar"), since)
        # A reader that keeps the line's old, empty name hears of the new one.
        wait_for("the message line's new name", lambda e: e["type"] ==
                 "object:property-change:accessible-name" and e["name"] == "Error al cotizar",
                 since)
        checks.append("always-shown message line announced")

        # Nothing the password box told carries a character of the password.
        told = [e for e in heard.events if e["role"] == pyatspi.ROLE_PASSWORD_TEXT
                and e["type"].startswith("object:text-changed")]
        inserted = "".join(e["data"] for e in told if e["type"].endswith("insert"))
        deleted = [e for e in told if e["type"].endswith("delete")]
        if len(inserted) < len(PASSWORD) or not deleted:
            raise Failure(f"the password box's text events were not heard: {told}")
        leaked = [e["data"] for e in told if e["data"].strip(MASK)]
        if leaked:
            raise Failure(f"the password box told clear text: {leaked}")
        checks.append("password text events masked")
    finally:
        app.terminate()
        try:
            _, errors = app.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            app.kill()
            _, errors = app.communicate()
        if errors and sys.exc_info()[0] is not None:
            sys.stderr.write(errors.decode(errors="replace")[-4000:])
    for check in checks:
        print("ok:", check)


if __name__ == "__main__":
    try:
        run(sys.argv[1])
    except Failure as failure:
        print("FAIL:", failure)
        sys.exit(1)
