#!/usr/bin/python3
"""Draws the bitmaps of the about box and the welcome window.

Run with Debian's python (it needs python3-pil and the DejaVu fonts):
    /usr/bin/python3 resources/about/make_bitmaps.py
The PNG files are written beside this script and compiled into the program.
The motifs are the program's own subject: smooth pictures next to their
blocky, coarsely quantized versions.
"""
import math
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
PLAIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ROLL_GREY = (155, 153, 153)  # the credits area's background


def smooth(x, y, w, h):
    """A soft picture: rings over a diagonal ramp, 0..1."""
    cx, cy = w * 0.35, h * 0.45
    r = math.hypot(x - cx, y - cy) / max(w, h)
    return 0.5 + 0.3 * math.cos(r * 18.0) * math.exp(-r * 2.0) + 0.2 * (x / w - y / h)


def tint(v, dark=(30, 45, 90), light=(230, 225, 200)):
    v = min(1.0, max(0.0, v))
    return tuple(int(d + (l - d) * v) for d, l in zip(dark, light))


def picture(w, h, block=8, levels=6, split=0.5):
    """Left part smooth, right part block averages quantized to a few levels."""
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            if x < w * split:
                v = smooth(x, y, w, h)
            else:
                bx, by = (x // block) * block, (y // block) * block
                v = smooth(bx + block / 2, by + block / 2, w, h)
                v = round(v * (levels - 1)) / (levels - 1)
            px[x, y] = tint(v)
    return img


def centred_text(draw, box, text, font, fill):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
    x = box[0] + (box[2] - box[0] - (right - left)) // 2 - left
    y = box[1] + (box[3] - box[1] - (bottom - top)) // 2 - top
    draw.text((x, y), text, font=font, fill=fill)


def separator():
    """Drawn under every heading of the roll."""
    w, h = 160, 6
    img = Image.new("RGB", (w, h), ROLL_GREY)
    px = img.load()
    for x in range(w):
        fade = 1.0 - abs(x - w / 2) / (w / 2)
        for y in (2, 3):
            c = tint(1.0 - fade, dark=(40, 60, 120), light=ROLL_GREY)
            px[x, y] = c
    return img


def staircase():
    """A quantizer's staircase of grey blocks, dividing the roll's sections."""
    size, steps = 12, 16
    img = Image.new("RGB", (size * steps + 2 * (steps - 1), size), ROLL_GREY)
    draw = ImageDraw.Draw(img)
    for i in range(steps):
        v = int(255 * i / (steps - 1))
        x = i * (size + 2)
        step = size - (i * size) // steps
        draw.rectangle([x, step // 2, x + size - 1, size - 1 - step // 2], fill=(v, v, v))
    return img


def logo():
    w, h = 200, 84
    img = picture(w, h, block=6, levels=5, split=0.0)
    draw = ImageDraw.Draw(img)
    draw.rectangle([0, 0, w - 1, h - 1], outline=(20, 30, 70))
    font = ImageFont.truetype(BOLD, 38)
    centred_text(draw, (2, 2, w + 2, h - 16), "Ostrel", font, (10, 15, 40))
    centred_text(draw, (0, 0, w, h - 18), "Ostrel", font, (250, 245, 225))
    small = ImageFont.truetype(PLAIN, 11)
    centred_text(draw, (0, h - 20, w, h - 4), "image and video compression", small, (250, 245, 225))
    return img


def program_icon():
    w = h = 48
    img = picture(w, h, block=6, levels=4, split=0.5)
    ImageDraw.Draw(img).rectangle([0, 0, w - 1, h - 1], outline=(20, 30, 70))
    return img


def credits_start():
    """Shown in the credits area until the roll paints over it."""
    w, h = 236, 176
    img = picture(w, h, block=8, levels=5, split=0.5)
    draw = ImageDraw.Draw(img)
    draw.line([(w // 2, 0), (w // 2, h)], fill=(250, 245, 225))
    font = ImageFont.truetype(BOLD, 26)
    centred_text(draw, (2, h - 46, w + 2, h - 4), "Ostrel", font, (10, 15, 40))
    centred_text(draw, (0, h - 48, w, h - 6), "Ostrel", font, (250, 245, 225))
    return img


def welcome_banner():
    w, h = 396, 64
    img = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(img)
    for x in range(w):
        draw.line([(x, 0), (x, h)], fill=tint(x / w * 0.7))
    # the same ramp in coarse blocks along the bottom edge
    for x in range(0, w, 12):
        v = round(x / w * 0.7 * 4) / 4
        draw.rectangle([x, h - 10, x + 11, h - 1], fill=tint(v))
    font = ImageFont.truetype(BOLD, 30)
    centred_text(draw, (0, 0, w, h - 10), "Welcome to Ostrel", font, (250, 245, 225))
    return img


def welcome_picture():
    return picture(104, 104, block=8, levels=4, split=0.5)


def main():
    images = {
        "linebmp": separator(),
        "linebmp1": staircase(),
        "OstrelLogo": logo(),
        "aboutprogram": program_icon(),
        "creditsstart": credits_start(),
        "welcomebanner": welcome_banner(),
        "welcomepicture": welcome_picture(),
    }
    for name, img in images.items():
        img.save(os.path.join(HERE, name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
