#!/usr/bin/python3
"""Makes the icon font `icons10` of the pages and writes src/lib/styles/icons10.css with the
font embedded as data. Two glyphs: a file (U+F15C) and a folder (U+F161).

Run from anywhere after changing a glyph, and commit the style sheet it writes:
    /usr/bin/python3 tarnmenu/ui/tools/make_icon_font.py
Needs fontTools (Debian: python3-fonttools); the build itself only uses the committed sheet.
"""

import base64
import io
import pathlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 1000
ASCENT, DESCENT = 850, -150
# A fixed time stamp (seconds since 1904) keeps the output the same from run to run.
TIMESTAMP = 3_786_912_000


def polygon(pen, points):
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def rectangle_hole(pen, x0, y0, x1, y1):
    # Counter-clockwise: a hole in a clockwise outline.
    polygon(pen, [(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def file_glyph():
    pen = TTGlyphPen(None)
    # A page with its top right corner folded down, and three lines of text.
    polygon(pen, [(175, -100), (175, 800), (575, 800), (825, 550), (825, -100)])
    polygon(pen, [(545, 740), (545, 520), (765, 520)])
    for y in (330, 170, 10):
        rectangle_hole(pen, 280, y, 720, y + 70)
    return pen.glyph()


def folder_glyph():
    pen = TTGlyphPen(None)
    # A folder with a tab on its top left.
    polygon(pen, [(60, -50), (60, 700), (400, 700), (480, 600), (940, 600), (940, -50)])
    rectangle_hole(pen, 130, 20, 870, 480)
    return pen.glyph()


def build_font():
    glyphs = {".notdef": TTGlyphPen(None).glyph(), "file": file_glyph(), "folder": folder_glyph()}
    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupGlyphOrder(list(glyphs))
    builder.setupCharacterMap({0xF15C: "file", 0xF161: "folder"})
    builder.setupGlyf(glyphs)
    glyf = builder.font["glyf"]
    builder.setupHorizontalMetrics(
        {name: (UNITS_PER_EM, getattr(glyf[name], "xMin", 0)) for name in glyphs}
    )
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({"familyName": "icons10", "styleName": "Regular"})
    builder.setupOS2(
        sTypoAscender=ASCENT,
        sTypoDescender=DESCENT,
        usWinAscent=ASCENT,
        usWinDescent=-DESCENT,
    )
    builder.setupPost()
    builder.updateHead(created=TIMESTAMP, modified=TIMESTAMP)
    out = io.BytesIO()
    builder.save(out)
    return out.getvalue()


STYLE = """\
/* The icon font icons10, made by tools/make_icon_font.py: do not edit by hand. */
@font-face {{
  font-family: icons10;
  font-style: normal;
  font-weight: normal;
  src: url("data:font/ttf;base64,{data}") format("truetype");
}}

[class^="icons10-"]::before,
[class*=" icons10-"]::before {{
  font-family: icons10 !important;
  font-style: normal;
  font-weight: normal;
  line-height: 1;
  display: inline-block;
}}

.icons10-file::before {{
  content: "\\f15c";
}}

.icons10-folder::before {{
  content: "\\f161";
}}
"""


def main():
    sheet = pathlib.Path(__file__).resolve().parent.parent / "src/lib/styles/icons10.css"
    data = base64.b64encode(build_font()).decode("ascii")
    sheet.write_text(STYLE.format(data=data))
    print(f"wrote {sheet} ({len(data)} characters of font data)")


if __name__ == "__main__":
    main()
