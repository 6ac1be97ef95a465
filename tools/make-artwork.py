#!/usr/bin/env python3
"""Draws Orvalo's built-in artwork with the standard library only.

Writes the tray/application icon (an ICO with 13 images from 16 to 256
pixels at 4, 8 and 32 bits per pixel), the four 128 x 128 launcher pictures
the default skin picture (600 x 386; written as PNG here and turned into
JPEG by ImageMagick's convert) and the application icon in the hicolor theme
sizes that the package installs (`make-artwork.py hicolor` writes only those). Run it from the project root; the results are
committed, so a build never needs it.
"""
import math
import os
import struct
import subprocess
import sys
import zlib

OUT = "resources"


def png_bytes(w, h, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(w, h, shade, ss=3):
    """Supersampled rendering: shade(x, y) gives (r, g, b, a) in 0..1 units
    for a point in a unit square; returns RGBA bytes."""
    out = bytearray(w * h * 4)
    n = ss * ss
    for y in range(h):
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = shade((x + (sx + 0.5) / ss) / w, (y + (sy + 0.5) / ss) / h)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            i = (y * w + x) * 4
            a = acc[3] / n
            if a > 0:
                out[i:i + 3] = bytes(min(255, int(c / acc[3] * 255 + 0.5)) for c in acc[:3])
            out[i + 3] = min(255, int(a * 255 + 0.5))
    return out


def rounded_box(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def tile(x, y, top, bottom):
    """Rounded square background with a vertical gradient and a gloss."""
    if not rounded_box(x, y, 0.04, 0.04, 0.96, 0.96, 0.2):
        return None
    t = y
    col = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
    if y < 0.45 and rounded_box(x, y, 0.08, 0.07, 0.92, 0.5, 0.16):
        col = [c + (1 - c) * 0.18 for c in col]
    return col


def camera_icon(x, y):
    bg = tile(x, y, (0.20, 0.62, 0.95), (0.05, 0.30, 0.65))
    if bg is None:
        return (0, 0, 0, 0)
    d = math.hypot(x - 0.5, y - 0.55)
    if rounded_box(x, y, 0.16, 0.32, 0.84, 0.8, 0.08) or rounded_box(x, y, 0.36, 0.24, 0.58, 0.36, 0.03):
        if d < 0.13:
            return (0.1, 0.2, 0.35, 1) if d > 0.08 else (0.35, 0.75, 1.0, 1)
        if d < 0.19:
            return (0.15, 0.15, 0.18, 1)
        if math.hypot(x - 0.74, y - 0.42) < 0.035:
            return (1.0, 0.55, 0.1, 1)
        return (0.95, 0.96, 0.98, 1)
    return (*bg, 1)


def surveillance_icon(x, y):
    bg = tile(x, y, (0.30, 0.80, 0.45), (0.05, 0.45, 0.20))
    if bg is None:
        return (0, 0, 0, 0)
    # A wall camera: a slanted body on an arm, with a red recording light.
    u, v = x - 0.5, y - 0.42
    ca, sa = math.cos(0.35), math.sin(0.35)
    ru, rv = u * ca + v * sa, -u * sa + v * ca
    if abs(ru) < 0.30 and abs(rv) < 0.11:
        if math.hypot(ru + 0.22, rv) < 0.05:
            return (0.2, 0.2, 0.25, 1)
        return (0.96, 0.96, 0.97, 1)
    if 0.55 < x < 0.62 and 0.5 < y < 0.78:
        return (0.85, 0.88, 0.9, 1)
    if 0.40 < x < 0.78 and 0.76 < y < 0.82:
        return (0.85, 0.88, 0.9, 1)
    if math.hypot(x - 0.25, y - 0.75) < 0.06:
        return (1.0, 0.2, 0.15, 1)
    return (*bg, 1)


def playback_icon(x, y):
    bg = tile(x, y, (1.0, 0.62, 0.25), (0.85, 0.30, 0.05))
    if bg is None:
        return (0, 0, 0, 0)
    d = math.hypot(x - 0.5, y - 0.5)
    if d < 0.32:
        # Play triangle inside a white ring.
        px, py = x - 0.43, y - 0.5
        if px > -0.05 and abs(py) < 0.16 - (px + 0.05) * 0.62 and px < 0.2:
            return (0.9, 0.35, 0.05, 1)
        return (1, 1, 1, 1) if d < 0.26 else (1, 0.9, 0.8, 1)
    return (*bg, 1)


def settings_icon(x, y):
    bg = tile(x, y, (0.65, 0.55, 0.95), (0.35, 0.20, 0.65))
    if bg is None:
        return (0, 0, 0, 0)
    u, v = x - 0.5, y - 0.5
    d = math.hypot(u, v)
    ang = math.atan2(v, u)
    teeth = 0.30 + 0.05 * (1 if math.cos(ang * 8) > 0.2 else -1)
    if d < teeth and d > 0.11:
        return (0.97, 0.97, 1.0, 1)
    return (*bg, 1)


def lens_icon(x, y):
    """The application icon: a camera lens in a blue ring."""
    d = math.hypot(x - 0.5, y - 0.5)
    if d > 0.48:
        return (0, 0, 0, 0)
    if d > 0.40:
        return (0.10, 0.45, 0.85, 1)
    if d > 0.30:
        return (0.12, 0.12, 0.16, 1)
    if math.hypot(x - 0.42, y - 0.40) < 0.07:
        return (0.85, 0.95, 1.0, 1)
    t = d / 0.30
    return (0.15 + 0.2 * (1 - t), 0.55 + 0.3 * (1 - t), 0.95, 1)


def ico_dib(w, rgba, bpp):
    """One ICO entry as a bottom-up DIB with an AND mask."""
    h = w
    pixels = [tuple(rgba[i:i + 4]) for i in range(0, len(rgba), 4)]
    palette = []
    if bpp in (4, 8):
        levels = (0, 128, 255) if bpp == 4 else (0, 51, 102, 153, 204, 255)
        palette = [(r, g, b) for r in levels for g in levels for b in levels][: 1 << bpp]

        def nearest(p):
            return min(range(len(palette)), key=lambda k: sum((palette[k][c] - p[c]) ** 2 for c in range(3)))
    stride = ((w * bpp + 31) // 32) * 4
    rows = []
    for y in reversed(range(h)):
        row = bytearray()
        if bpp == 32:
            for x in range(w):
                r, g, b, a = pixels[y * w + x]
                row += bytes((b, g, r, a))
        else:
            idx = [nearest(pixels[y * w + x]) for x in range(w)]
            if bpp == 8:
                row += bytes(idx)
            else:
                for x in range(0, w, 2):
                    row.append((idx[x] << 4) | (idx[x + 1] if x + 1 < w else 0))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    mstride = ((w + 31) // 32) * 4
    mask = []
    for y in reversed(range(h)):
        bits = bytearray(mstride)
        for x in range(w):
            if pixels[y * w + x][3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.append(bytes(bits))
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bpp, 0, 0, 0, 0, len(palette), 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + pal + b"".join(rows) + b"".join(mask)


def write_ico(path):
    plan = [(16, 4), (32, 4), (48, 4), (16, 8), (32, 8), (48, 8),
            (16, 32), (24, 32), (32, 32), (48, 32), (64, 32), (128, 32), (256, 32)]
    entries = []
    cache = {}
    for size, bpp in plan:
        if size not in cache:
            cache[size] = render(size, size, lens_icon, ss=3 if size <= 64 else 2)
        rgba = cache[size]
        data = png_bytes(size, size, rgba) if size == 256 else ico_dib(size, rgba, bpp)
        entries.append((size, bpp, data))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, bpp, data in entries:
        colours = 16 if bpp == 4 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(d for _, _, d in entries)
    with open(path, "wb") as f:
        f.write(out)


def skin_picture(x, y):
    """Default skin: a deep blue evening sky with soft light bands."""
    top = (0.05, 0.22, 0.45)
    bottom = (0.20, 0.55, 0.80)
    col = [top[i] + (bottom[i] - top[i]) * y for i in range(3)]
    for k, (cx, cy, r, s) in enumerate(((0.2, 0.3, 0.35, 0.25), (0.75, 0.15, 0.3, 0.2), (0.6, 0.8, 0.4, 0.15))):
        d = math.hypot((x - cx) * 1.55, y - cy)
        glow = max(0.0, 1 - d / r) * s
        col = [c + (1 - c) * glow for c in col]
    wave = 0.5 + 0.5 * math.sin(x * 9 + y * 3)
    band = math.exp(-((y - 0.62 - 0.06 * wave) ** 2) / 0.002) * 0.25
    col = [c + (1 - c) * band for c in col]
    return (*col, 1)


HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def write_hicolor():
    for size in HICOLOR_SIZES:
        folder = f"packaging/icons/hicolor/{size}x{size}/apps"
        os.makedirs(folder, exist_ok=True)
        with open(f"{folder}/orvalo.png", "wb") as f:
            f.write(png_bytes(size, size, render(size, size, lens_icon, ss=3 if size <= 64 else 2)))


def main():
    if sys.argv[1:] == ["hicolor"]:
        write_hicolor()
        return
    os.makedirs(f"{OUT}/icons", exist_ok=True)
    os.makedirs(f"{OUT}/launcher", exist_ok=True)
    os.makedirs(f"{OUT}/skin", exist_ok=True)
    write_ico(f"{OUT}/icons/orvalo.ico")
    with open(f"{OUT}/icons/orvalo-256.png", "wb") as f:
        f.write(png_bytes(256, 256, render(256, 256, lens_icon, ss=2)))
    for name, shade in (("capture", camera_icon), ("surveillance", surveillance_icon),
                        ("playback", playback_icon), ("settings", settings_icon)):
        with open(f"{OUT}/launcher/{name}.png", "wb") as f:
            f.write(png_bytes(128, 128, render(128, 128, shade)))
    tmp = f"{OUT}/skin/default.png"
    with open(tmp, "wb") as f:
        f.write(png_bytes(600, 386, render(600, 386, skin_picture, ss=1)))
    subprocess.run(["convert", tmp, "-quality", "90", f"{OUT}/skin/default.jpg"], check=True)
    os.remove(tmp)
    write_hicolor()


if __name__ == "__main__":
    main()
