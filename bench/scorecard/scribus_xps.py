"""The XPS maker of the scorecard's xps family: run inside Scribus (`scribus -g -ns -py THIS IN OUT`,
under xvfb-run), it opens IN (a Scribus document, or a PDF that Scribus imports with its text as
text) and writes OUT with Scribus's own "Save as XPS" export, which writes every line of text as
a Glyphs element with its UnicodeString and the font embedded as an obfuscated font part.

Scribus's scripter has no call for that export, so the script triggers the menu action and
answers the dialogs it opens (through PyQt, in Scribus's own process): the file dialog gets OUT,
the PDF import options get "Import Text As Text" and the first pages, any other dialog (a font substitution notice)
is accepted. It exits with status 1 when OUT was not written."""

import os
import sys

import scribus  # pylint: disable=import-error  (Scribus's embedded module)
from PyQt5 import QtCore, QtWidgets  # pylint: disable=import-error

SOURCE, TARGET = sys.argv[1], sys.argv[2]
APP = QtWidgets.QApplication.instance()
PDF_PAGES = "1-3"  # a PDF's first pages only: Scribus's PDF import is slow on long documents


def _click(dialog: QtWidgets.QWidget, label: str, outside: QtWidgets.QWidget | None = None) -> bool:
    for button in dialog.findChildren(QtWidgets.QPushButton):
        if button.text().replace("&", "") == label and (outside is None or not outside.isAncestorOf(button)):
            button.click()
            return True
    return False


def _answer() -> None:
    """Answers the dialog on top, then looks again (the export's file dialog ends the loop)."""
    dialog = APP.activeModalWidget()
    if dialog is None:
        QtCore.QTimer.singleShot(200, _answer)
        return
    files = dialog.findChild(QtWidgets.QFileDialog)
    if files is None:
        for radio in dialog.findChildren(QtWidgets.QRadioButton):
            if radio.objectName() in ("textAsText", "selectedPages"):
                radio.setChecked(True)
        pages = dialog.findChild(QtWidgets.QLineEdit, "pageRangeString")
        if pages is not None:
            pages.setText(PDF_PAGES)
        if not _click(dialog, "OK"):
            dialog.accept()
        QtCore.QTimer.singleShot(200, _answer)
        return
    files.selectFile(TARGET)
    name = dialog.findChild(QtWidgets.QLineEdit, "fileNameEdit")
    if name is not None:
        name.setText(TARGET)
    if not _click(dialog, "OK", files):
        dialog.accept()


def main() -> None:
    QtCore.QTimer.singleShot(300, _answer)
    scribus.openDoc(SOURCE)
    window = next(w for w in APP.topLevelWidgets()
                  if isinstance(w, QtWidgets.QMainWindow) and w.objectName() == "MainWindow")
    action = next(a for a in window.findChildren(QtWidgets.QAction) if a.text() == "Save as XPS...")
    QtCore.QTimer.singleShot(300, _answer)
    action.trigger()
    if not os.path.isfile(TARGET) or os.path.getsize(TARGET) == 0:
        sys.exit(1)


main()
