#!/usr/bin/env python3
"""Shows the vttest recordings to xterm and compares its screens with the expected ones.

For every pause of every recorded menu, xterm (as a VT100, 132 columns allowed) is given the bytes
vttest had sent up to that pause, under a virtual X server, by this script itself (--feed) running
in xterm; xterm is then asked where its cursor stands (CSI 6 n) and to print its screen (CSI i,
media copy) as plain text to a file. Each screen is reported as the same as vttest/menuN-KK.screen
(cursor and every row) or with what differs. ORACLES beside the recordings lists what this found
for the screens libvterm does not confirm.

Needs the Debian packages xterm and xvfb. Run from anywhere:

  python3 terminal/conformance/xterm_screens.py [MENU ...]
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import termios
import time
import tty as tty_module

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDINGS = os.path.join(HERE, "vttest")
MENUS = ["1", "2", "3", "4", "7", "8", "9"]
DISPLAY = ":97"
# ESC < leaves VT52 mode, where the questions below are not understood; it changes no screen.
LEAVE_VT52 = b"\x1b<"
# Print the whole screen and not only the scroll region (DECPEX, CSI ? 19 h), as text (CSI i).
PRINT_SCREEN = b"\x1b[?19h\x1b[i"


# A column switch (DECCOLM, private mode 3) resizes xterm's window: the bytes after it wait until it has.
COLUMN_SWITCH = re.compile(rb"\x1b\[\?(?:[0-9]*;)*3(?:;[0-9]*)*[hl]")


# Origin mode (DECOM, private mode 6) and the scroll region (DECSTBM): with origin mode on, xterm
# reports the cursor's row counted from the region's top.
ORIGIN_MODE = re.compile(rb"\x1b\[\?(?:[0-9]*;)*6(?:;[0-9]*)*([hl])")
SCROLL_REGION = re.compile(rb"\x1b\[([0-9]*)(?:;[0-9]*)?r")


def screen_row(stream, reported_row):
    """The screen row of the cursor that xterm reported after stream."""
    modes = ORIGIN_MODE.findall(stream)
    regions = SCROLL_REGION.findall(stream)
    if modes and modes[-1] == b"h" and regions:
        return reported_row + max(int(regions[-1] or b"1"), 1) - 1
    return reported_row


def feed(workdir, pieces):
    """Runs inside xterm: writes the pieces, notes where the cursor stands and prints the screen."""
    tty = sys.stdin.fileno()
    # Raw: the bytes reach xterm as vttest sent them (no LF to CR LF, no tab expansion), and xterm's
    # answers to vttest's requests are not echoed onto its screen.
    tty_module.setraw(tty)
    for number in range(pieces):
        with open(os.path.join(workdir, "piece%d" % number), "rb") as piece:
            os.write(1, piece.read())
        time.sleep(0.3)
    termios.tcflush(tty, termios.TCIFLUSH)  # the answers to vttest's own requests
    os.write(1, LEAVE_VT52 + b"\x1b[6n")
    answer = b""
    while not answer.endswith(b"R"):
        answer += os.read(tty, 1)
    with open(os.path.join(workdir, "cursor"), "wb") as cursor:
        cursor.write(answer)
    os.write(1, PRINT_SCREEN)
    time.sleep(1)


def xterm_screen(stream, workdir, keep_text):
    """The cursor ("row,col" on the screen) and the rows xterm shows after stream, as its
    print-screen writes them. With keep_text, xterm is a VT510 told to keep the text at a column
    switch (DECNCSM), as our terminal always does."""
    printed = os.path.join(workdir, "printed")
    pieces, start = [b"\x1b[?95h" if keep_text else b""], 0
    for switch in COLUMN_SWITCH.finditer(stream):
        pieces.append(stream[start:switch.end()])
        start = switch.end()
    pieces.append(stream[start:])
    for number, piece in enumerate(pieces):
        with open(os.path.join(workdir, "piece%d" % number), "wb") as out:
            out.write(piece)
    subprocess.run(
        ["xterm", "-geometry", "80x24",
         "-xrm", f"XTerm*printerCommand: cat > {printed}",
         "-xrm", "XTerm*printAttributes: 0",
         "-xrm", "XTerm*c132: true",
         "-xrm", "XTerm*decTerminalID: %d" % (510 if keep_text else 100),
         "-e", sys.executable, os.path.abspath(__file__), "--feed", workdir, str(len(pieces))],
        # In the C locale xterm prints a line-drawing character as the byte that chose it ("q" for a
        # horizontal line), as our screens show it, instead of its Unicode drawing.
        env=dict(os.environ, DISPLAY=DISPLAY, LC_ALL="C"), stderr=subprocess.DEVNULL, timeout=60, check=True)
    for _ in range(50):  # the printer command may still be writing
        if os.path.exists(printed):
            break
        time.sleep(0.1)
    with open(os.path.join(workdir, "cursor"), "rb") as cursor:
        row, col = re.search(rb"\[(\d+);(\d+)R", cursor.read()).groups()
    with open(printed, "rb") as text:
        rows = text.read().decode("latin-1").split("\n")[:-1]
    return "%d,%d" % (screen_row(stream, int(row)), int(col)), rows


# Characters our screens show as the byte that chose them, and xterm's print-out as another: the
# line-drawing set's blank (0x5F), and the British set's pound sign, which xterm draws as "£".
PRINTED_AS = {"_": " ", "#": "}"}


def row_difference(ours, xterm):
    """Why a row differs when the text is the same: a double-width row, whose hidden right half xterm
    still prints, or characters that xterm prints as other bytes (PRINTED_AS)."""
    if any(len(xterm) > half and xterm[:half].rstrip(" ") == ours for half in (40, 66)):
        return "double-width row: xterm prints its hidden half too"
    width = max(len(ours), len(xterm))
    pairs = zip(ours.ljust(width), xterm.ljust(width))
    if all(a == b or PRINTED_AS.get(a) == b for a, b in pairs):
        return "a line-drawing blank or a British pound, printed by xterm as a blank or \"}\""
    return None


def compare(menu, index, offset, stream):
    name = "menu%s-%02d" % (menu, index)
    with open(os.path.join(RECORDINGS, name + ".screen"), encoding="latin-1") as expected_file:
        lines = expected_file.read().split("\n")
    oracle, expected_cursor = lines[0], lines[1].split()[1]
    expected = [line.rstrip(" ") for line in lines[2:-1]]
    # xterm as a VT100 first; where that differs after a column switch, xterm keeping the text.
    variants = [False] + ([True] if COLUMN_SWITCH.search(stream[:offset]) else [])
    results = []
    for keep_text in variants:
        with tempfile.TemporaryDirectory() as workdir:
            cursor, theirs = xterm_screen(stream[:offset], workdir, keep_text)
        theirs = [line.rstrip(" ") for line in theirs] + [""] * (len(expected) - len(theirs))
        rows = [(row + 1, ours, xterm) for row, (ours, xterm) in enumerate(zip(expected, theirs))
                if ours != xterm]
        agrees = cursor == expected_cursor and all(row_difference(ours, xterm) for _, ours, xterm in rows)
        results.append((agrees, keep_text, cursor, rows))
        if agrees:
            break
    agrees, keep_text, cursor, rows = results[-1] if results[-1][0] else results[0]
    verdict = "xterm differs"
    if agrees:
        verdict = "xterm same" + (" but for how rows are shown" if rows else "")
    report = "%s (%s): %s%s\n" % (name, oracle, verdict, " keeping the text" if keep_text else "")
    if cursor != expected_cursor:
        report += "  cursor expected %s, xterm %s\n" % (expected_cursor, cursor)
    for row, ours, xterm in rows:
        report += "  row %2d expected %r\n         xterm    %r\n" % (row, ours, xterm)
        report += "         %s\n" % (row_difference(ours, xterm) or "text differs")
    return report


def main():
    if sys.argv[1:2] == ["--feed"]:
        feed(sys.argv[2], int(sys.argv[3]))
        return
    menus = sys.argv[1:] or MENUS
    server = subprocess.Popen(["Xvfb", DISPLAY, "-screen", "0", "2400x1400x24", "-nolisten", "tcp"],
                              stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        jobs = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for menu in menus:
                base = os.path.join(RECORDINGS, "menu" + menu)
                with open(base + ".bin", "rb") as recording:
                    stream = recording.read()
                with open(base + ".screens") as pauses:
                    offsets = [int(word) for word in pauses.read().split()]
                for index, offset in enumerate(offsets, 1):
                    jobs.append(pool.submit(compare, menu, index, offset, stream))
            for job in jobs:
                sys.stdout.write(job.result())
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
