# SPDX-License-Identifier: AGPL-3.0-or-later
# "Secure with Tessaril" in the Nautilus context menu of selected PDF files and folders.
# Loaded by python3-nautilus from share/nautilus-python/extensions; it starts
# `tessaril-gui --secure PATH...` with an argument vector, never through a shell.

import subprocess
from urllib.parse import unquote, urlparse

import gi

try:
    gi.require_version("Nautilus", "4.0")
except ValueError:
    gi.require_version("Nautilus", "3.0")
from gi.repository import GObject, Nautilus  # noqa: E402


def local_path(info):
    """The local path of a Nautilus file, or None for one that is not on this computer."""
    if info.get_uri_scheme() != "file":
        return None
    location = info.get_location()
    path = location.get_path() if location is not None else None
    return path or unquote(urlparse(info.get_uri()).path)


def securable(info):
    return info.is_directory() or info.is_mime_type("application/pdf")


class TessarilSecureMenu(GObject.GObject, Nautilus.MenuProvider):
    def secure(self, _item, paths):
        try:
            subprocess.Popen(["tessaril-gui", "--secure", "--", *paths],
                             stdin=subprocess.DEVNULL, start_new_session=True)
        except OSError as error:  # not installed, or not startable: say so in Nautilus's log
            print(f"Secure with Tessaril: cannot start tessaril-gui: {error}")

    def get_file_items(self, *args):
        files = args[-1]  # Nautilus 3 passes the window first
        if not files or not all(securable(f) for f in files):
            return []
        paths = [local_path(f) for f in files]
        if None in paths:
            return []
        item = Nautilus.MenuItem(name="Tessaril::SecureFiles", label="Secure with Tessaril",
                                 tip="Secure the selected PDF documents with passwords")
        item.connect("activate", self.secure, paths)
        return [item]
