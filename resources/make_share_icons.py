#!/usr/bin/env python3
"""Draws the share views' icons (16x16, transparent ground): a disk for
saving a share list to a file and a green arrow up for files offered to a
user. Writes RGBA PNG files with zlib."""
import os

from png_writer import png

CLEAR = (0, 0, 0, 0)


def disk(x, y):
    """A dark blue disk with a white label below and a grey shutter above."""
    if not (1 <= x <= 14 and 1 <= y <= 14) or (x == 14 and y == 1):
        return CLEAR
    if 4 <= x <= 11 and 8 <= y <= 13:
        lined = y in (10, 12) and 5 <= x <= 10
        return (150, 150, 160, 255) if lined else (245, 245, 245, 255)
    if 4 <= x <= 10 and 1 <= y <= 5:
        return (40, 40, 60, 255) if x == 8 and 2 <= y <= 4 else (190, 195, 205, 255)
    rim = x in (1, 14) or y in (1, 14)
    return (20, 40, 100, 255) if rim else (50, 90, 180, 255)


def upload(x, y):
    """A green arrow pointing up."""
    head = 1 <= y <= 7 and abs(x - 7.5) <= y - 0.5
    shaft = 5 <= x <= 10 and 7 <= y <= 14
    return (30, 150, 40, 255) if head or shaft else CLEAR


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
for name, draw in (("save_icon", disk), ("upload_icon", upload)):
    png(os.path.join(here, name + ".png"), 16, 16, draw, alpha=True)
