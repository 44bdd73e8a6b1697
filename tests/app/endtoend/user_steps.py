"""Steps a user takes in the main window, shared by the process tests."""

import os
import time

from zentiq_session import Failure


def wait_until_up(session, timeout=120):
    session.wait_log("Plug-in loading finished", timeout)
    return session.wait_widget(timeout, name="resourceManageButton")


def add_file_through_open_dialog(session, path, timeout=60):
    """The library's add button (the empty library's own while it shows), then the file's full
    path typed into the open dialog."""
    button = session.wait("an add button", lambda: next(iter(
        session.find(text="Add Videos", enabled=True) + session.find(name="resourceManageButton", enabled=True)), None))
    session.click(button)
    # On a loaded machine keys typed while the dialog still fills its views can be lost, and a
    # Return can land on the completer's list: the path is typed until the field holds it, and
    # Return pressed again while the dialog stays open.
    held = []
    for attempt in range(3):
        field = session.wait_widget(name="fileNameEdit", timeout=15)
        session.click(field)
        session.key("ctrl+a", "BackSpace")
        session.type_text(path)
        try:
            session.wait("the path in the file name field",
                         lambda: any(f["text"] == path for f in session.find(name="fileNameEdit")), 5)
            break
        except Failure:
            held.append([f["text"] for f in session.find(name="fileNameEdit")])
    else:
        raise Failure("the open dialog's file name field never held the path typed, %r: it held %r" % (path, held))
    for attempt in range(3):
        session.key("Return")
        try:
            session.wait("the open dialog closed", lambda: not session.find(name="fileNameEdit"), 10)
            break
        except Failure:
            pass
    name = os.path.basename(path)
    # The load sheet reports each file; the tile appears in the library.
    session.wait("the added file in the library", lambda: library_row(session, name), timeout)
    close_load_sheet(session)


def library_view(session):
    views = session.find(name="resourceManagementCollectionView")
    return views[0] if views else None


def library_row(session, name):
    view = library_view(session)
    if not view:
        return None
    for row in view.get("rows", []):
        if name in row["text"] or os.path.splitext(name)[0] in row["text"]:
            return row
    # Tiles may carry no text: a single tile is the file just added.
    rows = view.get("rows", [])
    return rows[0] if len(rows) == 1 else None


def close_load_sheet(session):
    """The media load sheet, when it stays open after the load, closes with its own button."""
    for label in ("Close", "OK", "Done"):
        for button in session.find(text=label, enabled=True):
            if button["window"] != "Zentiq":
                session.click(button)
                time.sleep(0.3)
                return


def media_panel_names(session, name):
    """The media information panel above the options shows the file's name."""
    for panel in session.find(name="videoInfoOpt"):
        for label in session.find(text=name):
            if (panel["x"] <= label["x"] < panel["x"] + panel["w"] and
                    panel["y"] <= label["y"] < panel["y"] + panel["h"]):
                return True
    return False


def select_file(session, name):
    """A click on the file's tile; it is the current file once the media panel names it."""
    for attempt in range(3):
        row = session.wait("the library tile of %s" % name, lambda: library_row(session, name))
        session.click(row)
        try:
            session.wait("%s as the current file" % name, lambda: media_panel_names(session, name), 5)
            time.sleep(0.5)
            if media_panel_names(session, name):
                return
        except Failure:
            pass
        if attempt == 2:
            raise Failure("a click on the tile of %s did not make it the current file" % name)


def task_rows(session):
    views = session.find(name="taskProcessingTableView")
    return views[0].get("rows", []) if views else []


# The task list model's roles after Qt::UserRole: 2 the status, 3 the progress (0 to 1).
def row_progress(row):
    return row["roles"].get("3")


def close_model_details(session):
    """Closes the models' details window if it is up; whether it was."""
    if not (session.find(window="AI Model Information") or session.find(text="AI Model Information")):
        return False
    session.key("Escape")
    session.wait("the model details closed", lambda: not session.find(text="AI Model Information"), 10)
    return True


def add_task(session, timeout=30):
    before = len(task_rows(session))
    button = session.wait_widget(timeout, name="addTaskButton", enabled=True)
    # A window or a pop-up list that came up late (the models' details after the first change of
    # model, a list reopened by a late click) takes the click: closed, and the button clicked
    # again. A click the button took is never repeated.
    reached = "Use current params to create new export task."
    for attempt in range(3):
        seen = session.log().count(reached)
        session.click(button)
        try:
            session.wait("the new task row", lambda: len(task_rows(session)) > before, 10)
            return
        except Failure:
            if session.log().count(reached) > seen:
                break
            if not close_model_details(session):
                session.key("Escape")
    session.wait("the new task row", lambda: len(task_rows(session)) > before, timeout)


def expect(condition, message):
    if not condition:
        raise Failure(message)
