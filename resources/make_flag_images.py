#!/usr/bin/env python3
"""Draws the country images (16x11, three bands whose colours come from the
code) and the cat icon; each image is distinct. Writes PNG files with zlib."""
import hashlib, os

from png_writer import png

CODES = """ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br bs bt bv bw
by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg eh er es et fi fj fk fm
fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je
jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp
mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa
re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv sx sy sz tc td tf tg th tj tk tl tm tn to tr
tt tv tw tz ua ug um us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw""".split()


here = os.path.dirname(os.path.abspath(__file__))
for code in CODES:
    digest = hashlib.sha256(code.encode()).digest()
    bands = [digest[0:3], digest[3:6], digest[6:9]]
    vertical = digest[9] & 1
    png(os.path.join(here, "flags", code + ".png"), 16, 11,
        lambda x, y: bands[min(2, (x * 3) // 16 if vertical else (y * 3) // 11)])
# The cat icon: a dark face with two light ears on a light ground.
png(os.path.join(here, "icons", "cat_icon.png"), 16, 16,
    lambda x, y: (60, 50, 40) if (4 <= y <= 13 and 3 <= x <= 12) or (y < 4 and (x in (3, 4, 11, 12)))
    else (240, 230, 210))
