#!/usr/bin/env python3
"""Draws the Transfers tab's tool-bar icons (16x16, transparent ground):
a folder, a broom for clearing lists and a power sign for finishing and
quitting. Writes RGBA PNG files with zlib."""
import math, os

from png_writer import png

CLEAR = (0, 0, 0, 0)


def folder(x, y):
    """A yellow folder with a tab on its upper left and a brown rim."""
    tab = 2 <= y <= 4 and 1 <= x <= 6
    body = 4 <= y <= 13 and 1 <= x <= 14
    if not (tab or body):
        return CLEAR
    rim = x in (1, 14) or y in (2, 13) or (y == 4 and x >= 6) or (tab and x == 6 and y < 4)
    return (150, 100, 20, 255) if rim else (250, 200, 70, 255)


def broom(x, y):
    """A brown handle from the upper right down to a head of yellow bristles."""
    if x + y in (15, 16) and x >= 7:
        return (120, 70, 30, 255)
    if 9 <= y <= 14 and 15 <= x + y <= 20 and -12 <= x - y <= -1:
        return (170, 130, 30, 255) if (x + y) % 2 else (230, 190, 60, 255)
    return CLEAR


def power(x, y):
    """A red ring open at the top with a bar through the opening."""
    cx, cy = 7.5, 8.5
    if 7 <= x <= 8 and 1 <= y <= 8:
        return (200, 30, 30, 255)
    r = math.hypot(x - cx, y - cy)
    opening = y < cy and abs(x - cx) < 3
    if 4.6 <= r <= 6.4 and not opening:
        return (200, 30, 30, 255)
    return CLEAR


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
for name, draw in (("folder_icon", folder), ("wipe_icon", broom), ("shutdown_icon", power)):
    png(os.path.join(here, name + ".png"), 16, 16, draw, alpha=True)
