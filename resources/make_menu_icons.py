#!/usr/bin/env python3
"""Draws the icons of the transfer lists' context menus (16x16, transparent
ground): a play sign for opening a file, a pause sign for pausing and
resuming, and two opposed arrows for retrying and removing transfers.
Writes RGBA PNG files with zlib."""
import os

from png_writer import png

CLEAR = (0, 0, 0, 0)


def play(x, y):
    """A green triangle pointing right."""
    if 3 <= x <= 13 and abs(y - 7.5) <= (13 - x) * 0.55:
        return (30, 150, 40, 255)
    return CLEAR


def pause(x, y):
    """Two blue upright bars."""
    if 2 <= y <= 13 and (3 <= x <= 6 or 9 <= x <= 12):
        return (40, 80, 190, 255)
    return CLEAR


def transfer(x, y):
    """A green arrow up on the left and a blue arrow down on the right."""
    if 0 <= x <= 7:
        shaft = 3 <= x <= 4 and 5 <= y <= 14
        head = 1 <= y <= 5 and abs(x - 3.5) <= y - 1
        return (30, 150, 40, 255) if shaft or head else CLEAR
    shaft = 11 <= x <= 12 and 1 <= y <= 10
    head = 10 <= y <= 14 and abs(x - 11.5) <= 14 - y
    return (40, 80, 190, 255) if shaft or head else CLEAR


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
for name, draw in (("play_icon", play), ("pause_icon", pause), ("transfer_icon", transfer)):
    png(os.path.join(here, name + ".png"), 16, 16, draw, alpha=True)
