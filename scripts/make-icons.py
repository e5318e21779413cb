#!/usr/bin/env python3
"""Draws the viewer's icons, start-up picture and About logos as PNG files (standard library
only): resources/Icons/AppIcon{32..1024}.png, resources/Icons/startup.png (900 x 623) and the
three logos of resources/About. Run it from the repository root; the output is deterministic."""
import math
import os
import random
import struct
import zlib

FONT = {  # 5 x 7 glyphs, one string per row
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    ' ': ["00000"] * 7,
}
PALETTE = [(230, 85, 13), (49, 130, 189), (49, 163, 84), (117, 107, 177), (222, 45, 38),
           (253, 174, 107)]


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = [list(colour) for _ in range(width * height)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.w and 0 <= y < self.h and alpha > 0:
            p = self.px[y * self.w + x]
            a = min(1.0, alpha) * (colour[3] / 255.0 if len(colour) > 3 else 1.0)
            out_a = a + p[3] / 255.0 * (1 - a)
            for c in range(3):
                base = p[c] * (p[3] / 255.0) * (1 - a)
                p[c] = int(round((colour[c] * a + base) / out_a)) if out_a > 0 else 0
            p[3] = int(round(out_a * 255))

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, colour, r + 0.5 - d)

    def rounded_rect(self, x0, y0, x1, y1, radius, top, bottom):
        for y in range(int(y0), int(y1)):
            t = (y - y0) / max(1, (y1 - y0 - 1))
            colour = tuple(int(top[c] + (bottom[c] - top[c]) * t) for c in range(3)) + (255,)
            for x in range(int(x0), int(x1)):
                dx = max(x0 + radius - (x + 0.5), 0, (x + 0.5) - (x1 - radius))
                dy = max(y0 + radius - (y + 0.5), 0, (y + 0.5) - (y1 - radius))
                self.blend(x, y, colour, radius + 0.5 - math.hypot(dx, dy) if dx or dy else 1)

    def text(self, x, y, string, scale, colour):
        for ch in string:
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == '1':
                        for yy in range(scale):
                            for xx in range(scale):
                                self.blend(x + col * scale + xx, y + row * scale + yy, colour, 1)
            x += 6 * scale

    def save(self, path):
        raw = b''.join(b'\x00' + bytes(c for p in self.px[y * self.w:(y + 1) * self.w] for c in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return (struct.pack('>I', len(data)) + kind + data +
                    struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
        png = (b'\x89PNG\r\n\x1a\n' +
               chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)) +
               chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
        with open(path, 'wb') as f:
            f.write(png)


def clusters(canvas, x0, y0, size, count, radius, seed):
    """Point clouds as on a t-SNE map, one colour per cluster."""
    rng = random.Random(seed)
    centres = [(0.30, 0.32), (0.70, 0.30), (0.50, 0.68), (0.24, 0.70), (0.78, 0.70)]
    for k, (cx, cy) in enumerate(centres):
        colour = PALETTE[k % len(PALETTE)] + (235,)
        for _ in range(count):
            a, r = rng.uniform(0, 2 * math.pi), abs(rng.gauss(0, 0.09))
            canvas.disc(x0 + (cx + r * math.cos(a)) * size, y0 + (cy + r * math.sin(a)) * size,
                        radius, colour)


def app_icon(size):
    c = Canvas(size, size)
    margin = size * 0.04
    c.rounded_rect(margin, margin, size - margin, size - margin, size * 0.18, (30, 44, 74),
                   (14, 20, 38))
    clusters(c, margin, margin, size - 2 * margin, max(6, size // 12), max(0.9, size / 70), 7)
    return c


def startup():
    c = Canvas(900, 623)
    c.rounded_rect(0, 0, 900, 623, 0, (236, 240, 246), (196, 206, 222))
    clusters(c, 430, 90, 440, 90, 4.0, 11)
    c.text(60, 230, "VELTRANO", 9, (30, 44, 74, 255))
    c.text(64, 310, "VIEWER", 6, (49, 130, 189, 255))
    return c


def logo(width, height, letters, background):
    c = Canvas(width, height)
    c.rounded_rect(0, 0, width, height, height * 0.2, background, background)
    scale = max(1, min(int(height * 0.6 / 7), int(width * 0.85 / (6 * len(letters)))))
    tw, th = 6 * scale * len(letters) - scale, 7 * scale
    c.text((width - tw) // 2, (height - th) // 2, letters, scale, (255, 255, 255, 255))
    return c


def main():
    icons, about = 'resources/Icons', 'resources/About'
    for size in (32, 64, 128, 256, 512, 1024):
        app_icon(size).save(os.path.join(icons, 'AppIcon%d.png' % size))
    startup().save(os.path.join(icons, 'startup.png'))
    logo(50, 50, "TORV", (30, 44, 74)).save(os.path.join(about, 'torvLogo.png'))
    logo(129, 50, "GV", (49, 130, 189)).save(os.path.join(about, 'gvLogo.png'))
    logo(222, 40, "QVM", (49, 163, 84)).save(os.path.join(about, 'qvmLogo.png'))


if __name__ == '__main__':
    main()
