#!/usr/bin/env python3
"""Writes platform/bios/font_data.cpp: the 8x8, 8x14 and 8x16 code page 437 fonts.

Sources (console fonts in PSF format from Debian packages; fetch them with
`apt-get download console-setup-linux fonts-spleen` and unpack with `dpkg-deb -x`):
  8x14, 8x16  Terminus Font (console-setup-linux: Uni2-, FullGreek-, Vietnamese- and
              Uni3-Terminus14/16.psf.gz, the first that has a glyph gives it),
              Copyright Dimitar Toshkov Zhekov, SIL Open Font License 1.1.
  8x8         Spleen 5x8 (fonts-spleen: spleen-5x8.psfu.gz), centred in the 8-dot cell,
              Copyright Frederic Cambus, BSD 2-clause licence. Its accented letters are
              composed here from its letters and accent marks; other glyphs it lacks are
              reduced from the 8x16 glyph.
Box drawing, block, shade and triangle glyphs are drawn by this script in every size, so
that lines join across cells. The licences are in platform/bios/font_licences.txt.

usage: make_fonts.py CONSOLEFONTS_DIR OUTPUT.cpp
"""
import gzip
import struct
import sys

# Code page 437 as Unicode, 00h-FFh.
CP437 = (
    "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"
)
assert len(CP437) == 256

# Box drawing: per character the line kind toward (left, right, up, down): 0 none, 1 single,
# 2 double.
BOX = {
    "│": (0, 0, 1, 1), "┤": (1, 0, 1, 1), "╡": (2, 0, 1, 1), "╢": (1, 0, 2, 2),
    "╖": (1, 0, 0, 2), "╕": (2, 0, 0, 1), "╣": (2, 0, 2, 2), "║": (0, 0, 2, 2),
    "╗": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╜": (1, 0, 2, 0), "╛": (2, 0, 1, 0),
    "┐": (1, 0, 0, 1), "└": (0, 1, 1, 0), "┴": (1, 1, 1, 0), "┬": (1, 1, 0, 1),
    "├": (0, 1, 1, 1), "─": (1, 1, 0, 0), "┼": (1, 1, 1, 1), "╞": (0, 2, 1, 1),
    "╟": (0, 1, 2, 2), "╚": (0, 2, 2, 0), "╔": (0, 2, 0, 2), "╩": (2, 2, 2, 0),
    "╦": (2, 2, 0, 2), "╠": (0, 2, 2, 2), "═": (2, 2, 0, 0), "╬": (2, 2, 2, 2),
    "╧": (2, 2, 1, 0), "╨": (1, 1, 2, 0), "╤": (2, 2, 0, 1), "╥": (1, 1, 0, 2),
    "╙": (0, 1, 2, 0), "╘": (0, 2, 1, 0), "╒": (0, 2, 0, 1), "╓": (0, 1, 0, 2),
    "╫": (1, 1, 2, 2), "╪": (2, 2, 1, 1), "┘": (1, 0, 1, 0), "┌": (0, 1, 0, 1),
}


def read_psf(path):
    """Returns (width, height, {codepoint: rows}) with rows as lists of ints, MSB left."""
    data = gzip.open(path).read()
    glyphs = []
    table = {}
    if data[:2] == b"\x36\x04":
        mode, size = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, height, bpr = 8, size, 1
        base = 4
        for i in range(count):
            glyphs.append(data[base + i * size: base + (i + 1) * size])
        pos = base + count * size
        if mode & 6:
            for i in range(count):
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:  # sequences follow: not used here
                        while struct.unpack_from("<H", data, pos)[0] != 0xFFFF:
                            pos += 2
                        continue
                    table.setdefault(u, i)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        bpr = (width + 7) // 8
        for i in range(count):
            glyphs.append(data[header + i * size: header + (i + 1) * size])
        pos = header + count * size
        if flags & 1:
            for i in range(count):
                end = data.index(b"\xff", pos)
                entry = data[pos:end].split(b"\xfe")[0].decode("utf-8")
                for ch in entry:
                    table.setdefault(ord(ch), i)
                pos = end + 1
    else:
        raise SystemExit(f"{path}: not a PSF font")
    out = {}
    for u, i in table.items():
        g = glyphs[i]
        rows = []
        for r in range(height):
            v = int.from_bytes(g[r * bpr:(r + 1) * bpr], "big")
            rows.append(v >> (bpr * 8 - 8) if bpr > 1 else v)
        out[u] = rows
    return width, height, out


def box_glyph(kinds, height):
    """A box drawing glyph in an 8-dot cell of `height` lines.

    Single lines run through column 3 and line height/2-1; double lines one dot either side.
    Each arm is drawn from the cell edge to where it meets the crossing lines: the stop is
    an offset from the centre (0, -1 = the near line of a double pair, +1 = the far line) or
    None when the line runs on through the cell.
    """
    left, right, up, down = kinds
    mx, my = 3, height // 2 - 1
    rows = [0] * height

    def stops(near, far, side_a, side_b):
        # Stops of the lines of an arm of kind `near` (`far`: the arm opposite it) meeting the
        # crossing arms side_a and side_b: one per line, the one toward side_a first.
        cross = max(side_a, side_b)
        through = far != 0
        result = []
        lines = 1 if near == 1 else 2
        for i in range(lines):
            if cross == 0:
                result.append(0)
            elif near == 1 and cross == 1:
                result.append(0)
            elif near == 1:  # single meeting double
                if side_a and side_b:
                    result.append(None if through else -1)
                else:
                    result.append(1)
            elif cross == 1:  # double meeting single
                if side_a and side_b:
                    result.append(None if through else -1)
                else:
                    result.append(0)
            else:  # double meeting double
                beside = side_a if i == 0 else side_b
                if beside:
                    result.append(-1)
                else:
                    result.append(None if through else 1)
        return result

    def hline(y, x0, x1):
        for x in range(x0, x1 + 1):
            rows[y] |= 0x80 >> x

    def vline(x, y0, y1):
        for y in range(y0, y1 + 1):
            rows[y] |= 0x80 >> x

    def offsets(kind):
        return [0] if kind == 1 else [-1, 1]

    if left:
        for dy, stop in zip(offsets(left), stops(left, right, up, down)):
            hline(my + dy, 0, 7 if stop is None else mx + stop)
    if right:
        for dy, stop in zip(offsets(right), stops(right, left, up, down)):
            hline(my + dy, 0 if stop is None else mx - stop, 7)
    if up:
        for dx, stop in zip(offsets(up), stops(up, down, left, right)):
            vline(mx + dx, 0, height - 1 if stop is None else my + stop)
    if down:
        for dx, stop in zip(offsets(down), stops(down, up, left, right)):
            vline(mx + dx, 0 if stop is None else my - stop, height - 1)
    return rows


def triangle_glyph(pointing_right, height):
    """A solid triangle pointing left or right, filling the middle of the cell."""
    rows = [0] * height
    half = 3 if height == 8 else 5
    top = height // 2 - 1 - half
    for i in range(2 * half + 1):
        reach = half - abs(i - half)  # dots beyond the base column
        bits = 0
        for x in range(reach + 1):
            bits |= 0x80 >> (1 + x) if pointing_right else 0x80 >> (7 - x)
        rows[top + i] = bits
    return rows


def block_glyph(ch, height):
    if ch == "█":
        return [0xFF] * height
    if ch == "▄":
        return [0] * (height // 2) + [0xFF] * (height - height // 2)
    if ch == "▀":
        return [0xFF] * (height // 2) + [0] * (height - height // 2)
    if ch == "▌":
        return [0xF0] * height
    if ch == "▐":
        return [0x0F] * height
    if ch == "░":
        return [0x88 if y % 4 == 0 else 0x22 if y % 4 == 2 else 0 for y in range(height)]
    if ch == "▒":
        return [0xAA if y % 2 == 0 else 0x55 for y in range(height)]
    if ch == "▓":
        return [0xDD if y % 2 == 0 else 0x77 for y in range(height)]
    return None


# Small hollow glyphs whose holes a merge of line pairs would fill (the ring and the inverse
# ring): the 8x8 glyph is the middle eight lines of the 8x16 one.
CROPPED_8X8 = "○◙"


def reduce_to_8(rows16):
    """An 8-line glyph from a 16-line one: each pair of lines merged into one."""
    return [rows16[2 * y] | rows16[2 * y + 1] for y in range(8)]


# Accented letters of the 8x8 font: a 5x8 base letter with its accent mark. Marks are in the
# 5-dot grid of the base font, one string per line from line 0.
ACCENTED = {
    "Ç": ("C", "cedilla"), "ü": ("u", "diaeresis"), "é": ("e", "acute"), "â": ("a", "circumflex"),
    "ä": ("a", "diaeresis"), "à": ("a", "grave"), "å": ("a", "ring"), "ç": ("c", "cedilla"),
    "ê": ("e", "circumflex"), "ë": ("e", "diaeresis"), "è": ("e", "grave"), "ï": ("ı", "diaeresis"),
    "î": ("ı", "circumflex"), "ì": ("ı", "grave"), "Ä": ("A", "diaeresis"), "Å": ("A", "ring"),
    "É": ("E", "acute"), "ô": ("o", "circumflex"), "ö": ("o", "diaeresis"), "ò": ("o", "grave"),
    "û": ("u", "circumflex"), "ù": ("u", "grave"), "ÿ": ("y", "diaeresis"), "Ö": ("O", "diaeresis"),
    "Ü": ("U", "diaeresis"), "á": ("a", "acute"), "í": ("ı", "acute"), "ó": ("o", "acute"),
    "ú": ("u", "acute"), "ñ": ("n", "tilde"), "Ñ": ("N", "tilde"),
}
MARKS_LOWER = {
    "acute": ["...#.", "..#.."], "grave": [".#...", "..#.."], "circumflex": ["..#..", ".#.#."],
    "diaeresis": [".....", "#..#."], "ring": [".##..", ".##.."], "tilde": [".#.#.", "#.#.."],
}
MARKS_CAPITAL = {
    "acute": ["..#.."], "grave": [".#..."], "diaeresis": ["#..#."], "ring": [".##.."],
    "tilde": [".###."],
}


def dots(pattern):
    return sum(0x80 >> i for i, c in enumerate(pattern) if c == "#")


def accented_8x8(ch, small):
    base, mark = ACCENTED[ch]
    if base == "ı":  # dotless i: the i without its dot
        rows = list(small[ord("i")])
        rows[1] = 0
    else:
        rows = list(small[ord(base)])
    if mark == "cedilla":
        rows[7] = dots("..##.")
        return rows
    if base.isupper():
        # Capitals fill lines 1-6: drop one of their repeated middle lines to make room.
        body = rows[1:7]
        drop = next((i for i in range(1, 5) if body[i] == body[i + 1]), 1)
        body = body[:drop] + body[drop + 1:]
        rows = [0, 0] + body + [rows[7]]
        rows[0] = dots(MARKS_CAPITAL[mark][0])
        return rows
    for y, pattern in enumerate(MARKS_LOWER[mark]):
        rows[y] |= dots(pattern)
    return rows


def build(fonts_dir):
    t14, t16 = {}, {}
    # Terminus is split over several console fonts; the first that has a glyph gives it.
    for name in ("Uni2", "FullGreek", "Vietnamese", "Uni3"):
        for table, size in ((t14, 14), (t16, 16)):
            _, _, t = read_psf(f"{fonts_dir}/{name}-Terminus{size}.psf.gz")
            for u, rows in t.items():
                table.setdefault(u, rows)
    w5, h5, s8 = read_psf(f"{fonts_dir}/spleen-5x8.psfu.gz")
    assert (w5, h5) == (5, 8)
    fonts = {8: [], 14: [], 16: []}
    missing = {8: [], 14: [], 16: []}
    for code, ch in enumerate(CP437):
        for height, source in ((8, s8), (14, t14), (16, t16)):
            if code == 0 or ch in (" ", "\u00a0"):
                glyph = [0] * height
            elif ch in "►◄":
                glyph = triangle_glyph(ch == "►", height)
            elif ch in BOX:
                glyph = box_glyph(BOX[ch], height)
            elif block_glyph(ch, height) is not None:
                glyph = block_glyph(ch, height)
            elif height == 8 and ch in CROPPED_8X8:
                glyph = list(t16[ord(ch)][4:12])
            elif height == 8 and ch in ACCENTED:
                glyph = [r >> 1 for r in accented_8x8(ch, source)]  # centred: columns 1-5
            elif ord(ch) in source and any(source[ord(ch)]):
                glyph = source[ord(ch)]
                if height == 8:
                    glyph = [r >> 1 for r in glyph]  # 5 dots wide, centred: columns 1-5
            elif height == 8 and ord(ch) in t16:
                glyph = reduce_to_8(t16[ord(ch)])
            else:
                glyph = [0] * height
                missing[height].append(f"{code:02X}")
            assert len(glyph) == height
            fonts[height].append(glyph)
    for height, codes in missing.items():
        if codes:
            print(f"8x{height}: no glyph for {' '.join(codes)}", file=sys.stderr)
    return fonts


def write(fonts, path):
    out = []
    out.append("// Generated by tools/fonts/make_fonts.py: do not edit.")
    out.append("// Code page 437 fonts. 8x14 and 8x16 derived from Terminus Font, Copyright Dimitar")
    out.append("// Toshkov Zhekov, SIL Open Font License 1.1. 8x8 derived from Spleen 5x8, Copyright")
    out.append("// Frederic Cambus, BSD 2-clause licence. Box drawing, blocks and shades drawn by the")
    out.append("// generator. Licences in full: platform/bios/font_licences.txt.")
    out.append('#include "platform/bios/fonts.h"')
    out.append("")
    out.append("namespace pc {")
    for height in (8, 14, 16):
        out.append("")
        out.append(f"const uint8_t kFont8x{height}[kFontGlyphs * {height}] = {{")
        for code, glyph in enumerate(fonts[height]):
            out.append("    " + ", ".join(f"0x{b:02X}" for b in glyph) + f",  // {code:02X}")
        out.append("};")
    out.append("")
    out.append("}  // namespace pc")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    write(build(sys.argv[1]), sys.argv[2])
