#!/usr/bin/env python3
"""Records what vttest sends to a VT100 for the menus the terminal tests replay.

Runs vttest (Debian package "vttest") on a 24 x 80 pseudo-terminal, answers its identify
requests as a VT100 does, pushes RETURN at every pause (in menu 9, which lists tests of its own,
it runs each of them in turn), and writes for each menu N:

  vttest/menuN.bin     every byte vttest sent, from its start to the end of the menu
  vttest/menuN.screens the byte offsets at which vttest waited for RETURN, one a line

Run once from anywhere; the recordings are kept in the repository. Without arguments every menu
is recorded again; name menus to record only those:

  python3 terminal/conformance/record_vttest.py [MENU ...]
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios

MENUS = ["1", "2", "3", "4", "7", "8", "9"]
SUBMENUS = {"9": 9}  # menus that list tests of their own, and how many
SUB_PROMPT = b"Enter choice number (0 - 9)"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "vttest")
MAIN_PROMPT = b"Enter choice number (0 - 12)"
VT100_ATTRIBUTES = b"\x1b[?1;0c"  # what a VT100 without options answers to DA
VT52_IDENTIFY = b"\x1b/Z"        # what a VT100 in VT52 mode answers to ESC Z


def read_quiet(fd, quiet=0.5):
    """Everything vttest writes until it has been silent for `quiet` seconds."""
    got = b""
    while True:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return got
        try:
            data = os.read(fd, 65536)
        except OSError:
            return got
        if not data:
            return got
        got += data


def record(menu):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "vt100"
        os.execvp("vttest", ["vttest", "24x80.132"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    stream = b""
    screens = []
    try:
        chunk = read_quiet(fd)
        stream += chunk
        if chunk.endswith(b"\x1b[0c") or chunk.endswith(b"\x1b[c"):
            os.write(fd, VT100_ATTRIBUTES)
        stream += read_quiet(fd)
        # A menu with a menu of its own: each of its tests in turn, then back to the main menu.
        choices = [b"%d" % n for n in range(1, SUBMENUS.get(menu, 0) + 1)] + [b"0"]
        os.write(fd, menu.encode() + b"\r")
        for choice in choices if menu in SUBMENUS else [None]:
            if choice is not None:
                stream += read_quiet(fd)  # the menu of tests itself
                os.write(fd, choice + b"\r")
            for _ in range(60):
                chunk = read_quiet(fd)
                if choice is not None and SUB_PROMPT in chunk:
                    stream += chunk
                    break  # back at the menu of tests: the test is done
                if MAIN_PROMPT in chunk:
                    break  # back at the main menu: the menu is done
                stream += chunk
                if chunk.endswith(b"\x1bZ"):
                    os.write(fd, VT52_IDENTIFY)
                    continue
                screens.append(len(stream))
                os.write(fd, b"\r")
            else:
                sys.exit("menu %s did not return to its menu" % menu)
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    return stream, screens


def write_atomically(path, data):
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def main():
    os.makedirs(OUT, exist_ok=True)
    for menu in sys.argv[1:] or MENUS:
        stream, screens = record(menu)
        write_atomically(os.path.join(OUT, "menu%s.bin" % menu), stream)
        write_atomically(os.path.join(OUT, "menu%s.screens" % menu),
                         "".join("%d\n" % s for s in screens).encode())
        print("menu %s: %d bytes, %d screens" % (menu, len(stream), len(screens)))


if __name__ == "__main__":
    main()
