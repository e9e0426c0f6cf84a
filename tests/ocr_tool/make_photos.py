#!/usr/bin/python3
"""Photographed documents for cartulo-ocr: receipts and a letter as a phone shows them.

make_photos.py OUT_DIR

Each photo is a page drawn with ImageMagick (DejaVu Sans, black on white), laid on a table of
some shade, turned and seen at an angle (a perspective distortion of its corners), lit
unevenly (darker toward one side), slightly blurred and noisy, and saved as JPEG at quality
75-85. One close-up shows the page only, without any edge of it. OUT_DIR/photos.json holds,
for each file, its lines in reading order ("lines", a receipt's row being "label amount"),
the amounts that must come back ("amounts", the total last), a point inside the last digit
of each amount as a fraction of the photo with the origin at its lower-left corner
("points"), the photo's size in pixels ("size") and, where its edges show, the paper's
("paper").
"""
import json
import math
import os
import subprocess
import sys

import numpy

FONT = "DejaVu-Sans"


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def draw_page(out, size, rows, pointsize=30, font=FONT):
    """A white page of `size` pixels; rows are (y, left text or None, right text or None,
    centred text or None), drawn at a 60 pixel margin."""
    w, h = size
    args = ["-size", f"{w}x{h}", "xc:white", "-font", font, "-pointsize", str(pointsize), "-fill", "black"]
    for y, left, right, centre in rows:
        if left:
            args += ["-gravity", "NorthWest", "-annotate", f"+60+{y}", left]
        if right:
            args += ["-gravity", "NorthEast", "-annotate", f"+60+{y}", right]
        if centre:
            args += ["-gravity", "North", "-annotate", f"+0+{y}", centre]
    convert(*args, out)


def amount_point(width, y, pointsize):
    """A point inside the last digit of an amount drawn right-aligned at row `y`."""
    return (width - 60 - 0.25 * pointsize, y + 0.5 * pointsize)


def receipt(out, shop, items, total, pointsize=30, width=760, font=FONT):
    """A till receipt: centred header, items with right-aligned amounts, the total (a list of
    rows under a gap, or the amount of one row "TOTAL"), a footer. Returns its lines, its
    labels and amounts, and the amounts' points."""
    totals = total if isinstance(total, list) else [("TOTAL", total)]
    step = int(pointsize * 1.6)
    rows, lines, points, y = [], [], [], 60
    for t in shop:
        rows.append((y, None, None, t))
        lines.append(t)
        y += step
    y += step
    for k, (label, amount) in enumerate(items + totals):
        if k == len(items):
            y += step // 2
        rows.append((y, label, amount, None))
        lines.append(f"{label} {amount}")
        points.append(amount_point(width, y, pointsize))
        y += step
    y += step
    rows.append((y, None, None, "Thank you for your visit"))
    lines.append("Thank you for your visit")
    draw_page(out, (width, y + 100), rows, pointsize, font)
    return lines, items + totals, points


def letter(out):
    """An A4 letter at about 130 pixels per inch: date, address, body, a table of amounts with
    a total, a closing."""
    rows, lines, y = [], [], 90
    date = "Utrecht, 4 June 2024"
    rows.append((y, None, date, None))
    lines.append(date)
    y += 90
    for t in ["Mr P. de Vries", "Lindenlaan 8", "3581 AB Utrecht"]:
        rows.append((y, t, None, None))
        lines.append(t)
        y += 34
    y += 60
    body = ["Dear Mr de Vries,", "", "Please find below the costs of the repairs to your",
            "roof, carried out on 28 May. We kindly ask you to pay",
            "the total within thirty days."]
    for t in body:
        if t:
            rows.append((y, t, None, None))
            lines.append(t)
        y += 34
    y += 40
    table = [("Roof tiles, 40 pieces", "212.00"), ("Lead flashing", "86.40"),
             ("Labour, 6 hours", "294.00"), ("Scaffolding", "150.00"), ("VAT 21%", "156.25"),
             ("Total due", "898.65")]
    points = []
    for label, amount in table:
        rows.append((y, label, amount, None))
        lines.append(f"{label} {amount}")
        points.append(amount_point(1075, y, 24))
        y += 40
    y += 60
    for t in ["Kind regards,", "", "", "J. Bakker, Bakker Roofing"]:
        if t:
            rows.append((y, t, None, None))
            lines.append(t)
        y += 34
    draw_page(out, (1075, 1520), rows, pointsize=24)
    return lines, table, points


def amounts_of(rows):
    """The truth's amounts (the total last) and the label that shares each one's line."""
    return {"amounts": [a for _, a in rows], "labels": [label for label, _ in rows]}


def homography(source, target):
    """The projective map that takes the four `source` points to the `target` ones."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(source, target):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs += [u, v]
    c = numpy.linalg.solve(numpy.array(rows, float), numpy.array(rhs, float))

    def apply(x, y):
        d = c[6] * x + c[7] * y + 1
        return ((c[0] * x + c[1] * y + c[2]) / d, (c[3] * x + c[4] * y + c[5]) / d)
    return apply


def size_of(image):
    return tuple(map(int, subprocess.run(["identify", "-format", "%w %h", image], check=True,
                                         capture_output=True, text=True).stdout.split()))


def turn_page(page, quarters, points):
    """Turns the page image by `quarters` quarter turns clockwise, and its points with it."""
    for _ in range(quarters):
        _, ph = size_of(page)
        convert(page, "-rotate", "90", page)
        points = [(ph - y, x) for x, y in points]
    return points


def photograph(page, out, canvas, shade, angle, keystone, falloff, quality, points, scale=1.0, seed=1,
               light=None):
    """`page` laid on a table of grey `shade` in a `canvas` (width, height) picture: scaled,
    turned by `angle` degrees about the centre, its top edge narrowed by `keystone` (a
    fraction of its width), lit down to `falloff` of full light at the right (or toward the
    side `light` names, "East", "West", "North" or "South", falling off evenly across the
    picture), saved as JPEG. Returns `points` of the page as fractions of the photo, origin at
    the lower left."""
    pw, ph = size_of(page)
    cw, ch = canvas
    cx, cy = cw / 2, ch / 2
    w, h = pw * scale, ph * scale
    inset = w * keystone / 2
    corners = [(-w / 2 + inset, -h / 2), (w / 2 - inset, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    a = math.radians(angle)
    placed = [(cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)) for x, y in corners]
    source = [(0, 0), (pw, 0), (pw, ph), (0, ph)]
    pairs = " ".join(f"{sx},{sy} {dx:.1f},{dy:.1f}" for (sx, sy), (dx, dy) in zip(source, placed))
    shadow = f"gray({round(100 * falloff)}%)"
    convert("-size", f"{cw}x{ch}", f"xc:gray({shade})",
            "(", page, "-alpha", "set", "-virtual-pixel", "transparent",
            "-define", f"distort:viewport={cw}x{ch}+0+0", "-distort", "Perspective", pairs, ")",
            "-compose", "over", "-composite",
            "(", "-size", f"{cw}x{ch}",
            *(["xc:", "-sparse-color", "Barycentric", f"0,0 white {cw},{ch // 3} {shadow} 0,{ch} gray(92%)"]
              if light is None else ["-define", f"gradient:direction={light}", f"gradient:white-{shadow}"]), ")",
            "-compose", "multiply", "-composite",
            "-blur", "0x0.8", "-seed", str(seed), "-attenuate", "0.4", "+noise", "Gaussian",
            "-colorspace", "sRGB", "-type", "TrueColor", "-quality", str(quality), out)
    to_photo = homography(source, placed)
    return [[round(x / cw, 4), round(1 - y / ch, 4)] for x, y in (to_photo(*p) for p in points)]


def make(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    truth = {}

    def path(name):
        return os.path.join(out_dir, name)

    bakery = (["Bakery Van Dam", "Oudegracht 112, Utrecht", "15-03-2024 10:42"],
              [("Bread, sourdough", "3.40"), ("Croissants x4", "6.80"), ("Apple pie", "12.50"),
               ("Coffee beans 500 g", "8.95"), ("Bag", "0.25")], "31.90")
    grocer = (["Green Grocer Lotus", "Marktplein 3, Haarlem", "02-04-2024 17:15"],
              [("Tomatoes 1 kg", "2.99"), ("Cheese, aged", "7.45"), ("Milk 2 l", "2.18"),
               ("Eggs 10", "3.29"), ("Oranges 2 kg", "4.50"), ("Olive oil", "9.95")], "30.36")
    pharmacy = (["Pharmacy Het Kruis", "Stationsweg 21, Leiden", "19-04-2024 09:05"],
                [("Plasters", "4.25"), ("Sun cream SPF 30", "11.99"), ("Vitamin D", "6.49"),
                 ("Toothpaste", "2.89")], "25.62")

    # (name, receipt, table shade, angle, keystone, falloff, JPEG quality, paper width)
    cases = [
        ("photo_receipt_grey.jpg", bakery, 90, 0.0, 0.0, 0.70, 80, 760),
        ("photo_receipt_light.jpg", grocer, 200, 4.0, 0.03, 0.65, 75, 760),
        ("photo_receipt_dark.jpg", pharmacy, 30, -7.0, 0.05, 0.60, 85, 760),
        ("photo_receipt_wide.jpg", bakery, 120, 10.0, 0.04, 0.65, 78, 1000),
        ("photo_receipt_tilted.jpg", grocer, 60, -9.5, 0.0, 0.75, 82, 760),
    ]
    for name, (shop, items, total), shade, angle, keystone, falloff, quality, width in cases:
        page = path(name + ".page.png")
        lines, rows, points = receipt(page, shop, items, total, width=width)
        _, ph = size_of(page)
        size = (width + 640, ph + 420)
        points = photograph(page, path(name), size, shade, angle, keystone, falloff, quality, points)
        os.remove(page)
        truth[name] = {"lines": lines, **amounts_of(rows), "points": points, "size": size, "paper": (width, ph)}

    page = path("letter.page.png")
    lines, rows, points = letter(page)
    size = (1500, 1900)
    points = photograph(page, path("photo_letter.jpg"), size, 70, 3.0, 0.04, 0.65, 80, points)
    os.remove(page)
    truth["photo_letter.jpg"] = {"lines": lines, **amounts_of(rows), "points": points, "size": size,
                                 "paper": (1075, 1520)}

    # A close-up: the receipt enlarged until the paper fills the picture on every side.
    shop, items, total = pharmacy
    page = path("closeup.page.png")
    lines, rows, points = receipt(page, shop, items, total, pointsize=24, width=560)
    size = (700, 760)
    points = photograph(page, path("photo_closeup.jpg"), size, 90, 1.5, 0.0, 0.70, 80, points, scale=1.5)
    os.remove(page)
    truth["photo_closeup.jpg"] = {"lines": lines, **amounts_of(rows), "points": points, "size": size}

    # Photos unlike the ones above: light falling off toward each side (toward the right, over
    # the column of amounts, a good deal), monospace and serif print, wide and narrow gaps
    # between label and amount, paper filling most of the picture or little of it; a receipt
    # photographed on its side and a letter upside down.
    market = (["SUPERMARKT DE HOEK", "Voorstraat 41, Delft", "08-05-2024 18:22"],
              [("Bananas 1 kg", "2.40"), ("Yoghurt 500 ml", "1.49"), ("Rice 1 kg", "3.99"),
               ("Coffee 250 g", "4.76"), ("Apples 1.5 kg", "3.49"), ("Bread, brown", "2.80"),
               ("Washing powder", "11.71")], [("TOTAL EUR", "30.64"), ("Card", "30.64")])
    kiosk = (["Kiosk Centraal", "Stationsplein 1, Zwolle", "11-06-2024 07:58"],
             [("Newspaper", "3.20"), ("Water 0.5 l", "1.95"), ("Sandwich", "4.65"),
              ("Chewing gum", "1.29")], [("Total", "11.09"), ("Cash", "20.00"), ("Change", "8.91")])
    # (name, receipt, font, point size, paper width, margin around the paper, table shade,
    #  angle, keystone, light toward, falloff, JPEG quality, quarter turns before the photo)
    mono, serif = "DejaVu-Sans-Mono", "DejaVu-Serif"
    unseen = [
        ("photo_mono_dark_amounts.jpg", market, mono, 26, 980, (420, 360), 128, 2.0, 0.02, "East", 0.45, 80, 0),
        ("photo_serif_narrow_gap.jpg", kiosk, serif, 30, 560, (120, 110), 95, -2.5, 0.03, "South", 0.5, 78, 0),
        ("photo_mono_small_paper.jpg", kiosk, mono, 24, 620, (1300, 900), 55, 4.0, 0.0, "North", 0.55, 82, 0),
        ("photo_serif_west.jpg", market, serif, 28, 900, (380, 300), 160, -1.5, 0.02, "West", 0.5, 80, 0),
        ("photo_receipt_sideways.jpg", market, FONT, 28, 860, (400, 340), 100, 1.5, 0.02, "East", 0.55, 80, 1),
    ]
    for name, (shop, items, total), font, pointsize, width, margin, shade, angle, keystone, light, falloff, \
            quality, quarters in unseen:
        page = path(name + ".page.png")
        lines, rows, points = receipt(page, shop, items, total, pointsize, width, font)
        points = turn_page(page, quarters, points)
        pw, ph = size_of(page)
        size = (pw + margin[0], ph + margin[1])
        points = photograph(page, path(name), size, shade, angle, keystone, falloff, quality, points, light=light)
        os.remove(page)
        truth[name] = {"lines": lines, **amounts_of(rows), "points": points, "size": size, "paper": (pw, ph)}

    page = path("letter_turned.page.png")
    lines, rows, points = letter(page)
    points = turn_page(page, 2, points)
    size = (1450, 1850)
    points = photograph(page, path("photo_letter_upside_down.jpg"), size, 85, -2.0, 0.03, 0.5, 80, points,
                        light="West")
    os.remove(page)
    truth["photo_letter_upside_down.jpg"] = {"lines": lines, **amounts_of(rows), "points": points, "size": size,
                                             "paper": (1075, 1520)}

    with open(path("photos.json"), "w") as f:
        json.dump(truth, f, indent=1)
    return truth


if __name__ == "__main__":
    make(sys.argv[1])
