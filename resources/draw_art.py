#!/usr/bin/env python3
"""Draws the program icon (32 x 32) and the emblem (29 x 25) as 16-colour XPM.

Run from this folder: python3 draw_art.py. Writes korvend_icon.xpm and emblem.xpm.
"""

# The 16 colours of the classic VGA palette, one character each.
PALETTE = {
    ".": "None",      # transparent
    "k": "#000000",  # black
    "r": "#800000",  # dark red
    "g": "#008000",  # dark green
    "y": "#808000",  # olive
    "b": "#000080",  # navy
    "m": "#800080",  # purple
    "c": "#008080",  # teal
    "s": "#C0C0C0",  # silver
    "d": "#808080",  # grey
    "R": "#FF0000",  # red
    "G": "#00FF00",  # green
    "Y": "#FFFF00",  # yellow
    "B": "#0000FF",  # blue
    "C": "#00FFFF",  # cyan
    "w": "#FFFFFF",  # white
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [["."] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def bevel(self, x0, y0, x1, y1, face="s"):
        self.rect(x0, y0, x1, y1, face)
        for x in range(x0, x1 + 1):
            self.dot(x, y0, "w")
            self.dot(x, y1, "k")
        for y in range(y0, y1 + 1):
            self.dot(x0, y, "w")
            self.dot(x1, y, "k")

    def arc(self, cx, cy, r, c, quadrant):
        # A quarter circle opening to the upper right.
        import math
        for i in range(15, 76):
            a = math.radians(i)
            x = cx + round(r * math.cos(a)) if quadrant == "ur" else cx - round(r * math.cos(a))
            y = cy - round(r * math.sin(a))
            self.dot(x, y, c)

    def xpm(self, name):
        lines = [f'"{self.w} {self.h} {len(PALETTE)} 1",']
        lines += [f'"{k} c {v}",' for k, v in PALETTE.items()]
        rows = ['"' + "".join(r) + '"' for r in self.px]
        body = ",\n".join(rows)
        return "/* XPM */\nstatic const char *" + name + "[] = {\n" + "\n".join(lines) + "\n" + body + "\n};\n"


def icon():
    c = Canvas(32, 32)
    # The PC: a monitor with a table on its screen, and its base.
    c.bevel(1, 3, 18, 17)
    c.rect(3, 5, 16, 14, "b")
    for y in (7, 10, 13):
        for x in range(4, 16):
            c.dot(x, y, "C")
    for x in (8, 12):
        for y in range(6, 14):
            c.dot(x, y, "C")
    c.rect(7, 18, 12, 19, "d")
    c.bevel(3, 20, 16, 22)
    # The arrow from the PC to the PDA.
    for y in range(24, 27):
        for x in range(4, 14):
            c.dot(x, y, "R")
    for i in range(4):
        for y in range(25 - i, 26 + i):
            c.dot(17 - i, y, "R")
    # The PDA: a dark body, a cyan screen with rows, keys below.
    c.rect(20, 9, 30, 30, "d")
    c.frame(20, 9, 30, 30, "k")
    c.rect(22, 11, 28, 21, "C")
    for y in (13, 15, 17, 19):
        for x in range(23, 28):
            c.dot(x, y, "b")
    for x in (22, 25, 28):
        c.rect(x, 24, x + 1, 25, "Y")
        c.rect(x, 27, x + 1, 28, "s")
    # Infrared from the PDA's top.
    c.arc(25, 8, 3, "R", "ur")
    c.arc(25, 8, 6, "R", "ur")
    return c


def emblem():
    c = Canvas(29, 25)
    # A PDA lying open: grey body, table on a cyan screen, yellow keys.
    c.rect(1, 6, 20, 23, "d")
    c.frame(1, 6, 20, 23, "k")
    c.rect(3, 8, 18, 16, "C")
    c.frame(3, 8, 18, 16, "b")
    for y in (10, 12, 14):
        for x in range(4, 18):
            c.dot(x, y, "b")
    for x in (8, 13):
        for y in range(9, 16):
            c.dot(x, y, "b")
    for x in (4, 8, 12, 16):
        c.rect(x, 18, x + 1, 19, "Y")
        c.rect(x, 21, x + 1, 21, "s")
    # Infrared waves to the upper right.
    c.arc(19, 7, 3, "R", "ur")
    c.arc(19, 7, 6, "R", "ur")
    c.arc(19, 7, 9, "R", "ur")
    return c


if __name__ == "__main__":
    with open("korvend_icon.xpm", "w") as f:
        f.write(icon().xpm("korvend_icon"))
    with open("emblem.xpm", "w") as f:
        f.write(emblem().xpm("emblem"))
