#!/usr/bin/env python3
"""Draws the pause icon of the received searches' tool-bar action (16x16,
transparent ground): two upright dark blue bars. Writes an RGBA PNG file with
zlib."""
import os

from png_writer import png

CLEAR = (0, 0, 0, 0)


def pause(x, y):
    """Two bars, four pixels wide with a lighter inside, a gap between."""
    if not 2 <= y <= 13:
        return CLEAR
    for left in (3, 9):
        if left <= x <= left + 3:
            inner = left < x < left + 3 and 2 < y < 13
            return (90, 120, 200, 255) if inner else (30, 50, 120, 255)
    return CLEAR


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
png(os.path.join(here, "pause_icon.png"), 16, 16, pause, alpha=True)
