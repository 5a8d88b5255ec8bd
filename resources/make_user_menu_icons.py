#!/usr/bin/env python3
"""Draws the user menu's icons (16x16, transparent ground): a wrapped gift
for giving privileges and a head with a red minus for removing a user from
the list. Writes RGBA PNG files with zlib."""
import math, os

from png_writer import png

CLEAR = (0, 0, 0, 0)


def gift(x, y):
    """A blue box with a red ribbon across and down, and a bow on top."""
    bow = y in (2, 3) and x in (5, 6, 9, 10)
    box = 5 <= y <= 14 and 2 <= x <= 13
    if bow:
        return (200, 30, 30, 255)
    if not box:
        return CLEAR
    if x in (7, 8) or y in (5, 6):
        return (200, 30, 30, 255)
    rim = x in (2, 13) or y == 14
    return (30, 60, 140, 255) if rim else (70, 120, 220, 255)


def remove_user(x, y):
    """A grey head and shoulders with a red bar at the lower right."""
    if 9 <= x <= 15 and 11 <= y <= 13:
        return (200, 30, 30, 255)
    head = math.hypot(x - 6, y - 4.5) <= 3.2
    shoulders = y >= 9 and math.hypot(x - 6, y - 15) <= 6
    if head or shoulders:
        return (90, 90, 110, 255)
    return CLEAR


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
for name, draw in (("gift_icon", gift), ("remove_user_icon", remove_user)):
    png(os.path.join(here, name + ".png"), 16, 16, draw, alpha=True)
