#!/usr/bin/python3
"""Writes the end-to-end fixtures of cartulo-ocr into the folder given as the only argument.

Only Debian tools: python3-reportlab for PDFs, ImageMagick's convert for images, heif-enc
(libheif-examples) for HEIF, python3-numpy for the photos' geometry. Text is large and plain so that recognition is quick and sure;
expected.json beside the fixtures holds the text of each one (the ground truth).
"""
import json
import os
import shutil
import subprocess
import sys
import zlib

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfgen import canvas

import make_paperwork
import make_photos

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
expected = {}

LETTER = (612, 792)
A4 = (595.28, 841.89)  # points; 1190 x 1683 pixels at 2 pixels per point, fractions cut


def path(name):
    return os.path.join(OUT, name)


def pdf(name, size, pages, rotate=0):
    """pages: a list of pages, each a list of (x, y, font size, text); [] is a blank page."""
    c = canvas.Canvas(path(name), pagesize=size)
    for lines in pages:
        if rotate:
            c.setPageRotation(rotate)
        for x, y, font_size, text in lines:
            c.setFont("Helvetica", font_size)
            c.drawString(x, y, text)
        c.showPage()
    c.save()


# Two columns on a Letter page, as a newsletter sets them: same baselines, a 36 point gutter.
# The right column starts two lines higher than the left one, so that reading top to bottom
# alone would interleave them.
LEFT = ["The left column holds the start", "of the story and is read first,",
        "from its top line down to its", "bottom line, before any line of",
        "the other column is read at all.", "Its lines share their baselines",
        "with the lines of the right one."]
RIGHT = ["Right column heading line", "and a second heading line",
         "The right column continues the", "story once the left column has",
         "been read to its very end, and", "its own lines follow each other",
         "from the top down to the last.", "This line closes the page."]
pdf("two_columns.pdf", LETTER, [
    [(72, 640 - 20 * i, 14, t) for i, t in enumerate(LEFT)] +
    [(324, 680 - 20 * i, 14, t) for i, t in enumerate(RIGHT)]])
expected["two_columns.pdf"] = {"left": LEFT, "right": RIGHT,
                               # the first left line: left edge and baseline in points
                               "first_left": {"x": 72, "baseline": 640, "size": 14}}

# Ordinary pages whose reading order matters. Each truth is the page's lines in the order a
# person reads them; a row of a receipt is one line of truth however the recogniser splits it.
def wrap(text, size, width):
    """The words of `text` set in Helvetica `size` into lines at most `width` points wide."""
    lines, line = [], ""
    for word in text.split():
        candidate = (line + " " + word).strip()
        if line and pdfmetrics.stringWidth(candidate, "Helvetica", size) > width:
            lines.append(line)
            line = word
        else:
            line = candidate
    return lines + [line]


def draw(c, size, x, y, text, align="left"):
    c.setFont("Helvetica", size)
    {"left": c.drawString, "right": c.drawRightString, "centre": c.drawCentredString}[align](x, y, text)


STORY = ("The residents of the street met in the spring to plan the new garden behind the school. "
         "They agreed to plant fruit trees along the fence, to lay a path of gravel between the beds "
         "and to ask the council for two benches. Volunteers will water the plants in the summer "
         "holidays, and the children of the school will look after the herbs. Every first Saturday "
         "of the month the garden is open to all neighbours, who are welcome to bring their own seeds "
         "and cuttings to share with the others. The costs are paid from the street fund. At the "
         "meeting in the autumn the residents will look back on the first season, count the apples "
         "and decide which beds need new soil. Anyone who wants to help with the harvest can write "
         "their name on the list in the hall of the school, or call the secretary in the evening.")

# A one-column letter: a right-aligned date, an address, a body, a closing at the left margin
# with a signature line under it, and a centred page number at the foot.
DATE = "Amsterdam, 12 March 2024"
ADDRESS = ["Ms A. Jansen", "Kerkstraat 12", "1017 GC Amsterdam"]
SALUTATION = "Dear Ms Jansen,"
BODY = wrap("Thank you for renewing your home insurance with us. Your new policy runs from 1 April "
            "2024 until 31 March 2025 and covers the contents of your home against fire, theft and "
            "water damage. The premium stays the same as last year. Please keep this letter with "
            "your policy documents and let us know within thirty days if any of the details above "
            "are not correct.", 11, 480)
CLOSING, SIGNATURE = "Kind regards,", "Claims team"


def draw_letter(c, page_number="Page 1 of 1"):
    """The letter on an A4 page; returns its lines in reading order."""
    draw(c, 11, 539, 780, DATE, "right")
    for i, t in enumerate(ADDRESS):
        draw(c, 11, 56, 730 - 15 * i, t)
    draw(c, 11, 56, 650, SALUTATION)
    for i, t in enumerate(BODY):
        draw(c, 11, 56, 620 - 15 * i, t)
    draw(c, 11, 56, 500, CLOSING)
    draw(c, 11, 56, 450, SIGNATURE)
    draw(c, 10, 297, 40, page_number, "centre")
    return [DATE] + ADDRESS + [SALUTATION] + BODY + [CLOSING, SIGNATURE, page_number]


c = canvas.Canvas(path("letter.pdf"), pagesize=A4)
expected["letter.pdf"] = draw_letter(c)
c.showPage()
c.save()

# A till receipt, 80 mm wide: centred header, items with right-aligned amounts, the payment last.
RECEIPT_HEAD = ["Dental Practice De Wit", "Hoofdweg 5, Utrecht", "Receipt 2024-0311"]
ITEMS = [("Check-up", "25.00"), ("Cleaning", "23.50"), ("X-ray", "20.00"), ("Total", "68.50")]
PAID = "Paid EUR 68.50"
c = canvas.Canvas(path("receipt.pdf"), pagesize=(227, 340))
for i, t in enumerate(RECEIPT_HEAD):
    draw(c, 12, 113, 300 - 18 * i, t, "centre")
for i, (label, amount) in enumerate(ITEMS):
    draw(c, 12, 16, 220 - 20 * i, label)
    draw(c, 12, 211, 220 - 20 * i, amount, "right")
draw(c, 12, 16, 110, PAID)
c.showPage()
c.save()
expected["receipt.pdf"] = RECEIPT_HEAD + [f"{label} {amount}" for label, amount in ITEMS] + [PAID]


def draw_columns(c, count, heading, footer):
    """An A4 page of `count` columns of STORY in 10 point type under a heading that spans them,
    with a footer that spans them too (either may be None); returns its lines in reading order."""
    left, right, gutter = 50, 545, 28
    width = (right - left - gutter * (count - 1)) / count
    lines = wrap(STORY, 10, width)
    per = -(-len(lines) // count)
    truth = []
    if heading:
        draw(c, 16, 297, 780, heading, "centre")
        truth.append(heading)
    for k in range(count):
        column = lines[k * per:(k + 1) * per]
        for i, t in enumerate(column):
            draw(c, 10, left + k * (width + gutter), 740 - 13 * i, t)
        truth += column
    if footer:
        draw(c, 9, 297, 40, footer, "centre")
        truth.append(footer)
    return truth


def columns_page(name, count, heading, footer):
    c = canvas.Canvas(path(name), pagesize=A4)
    expected[name] = draw_columns(c, count, heading, footer)
    c.showPage()
    c.save()


columns_page("headed_columns.pdf", 2, "A new garden for the whole street behind the school",
             "Newsletter of the residents of the Lindenstraat, spring 2024, page 1")
columns_page("three_columns.pdf", 3, None, None)

# A bulleted list: short and long items, one wrapped under its own text.
LIST_TITLE = "Please bring the following documents:"
LIST = [["Passport"],
        wrap("Proof of address, such as a recent energy bill or a bank statement that shows your "
             "name and your address", 11, 440),
        ["Photo"], ["Signed application form"]]
c = canvas.Canvas(path("bullets.pdf"), pagesize=A4)
draw(c, 11, 56, 760, LIST_TITLE)
y, truth = 730, [LIST_TITLE]
for item in LIST:
    draw(c, 11, 70, y, "-")
    for i, t in enumerate(item):
        draw(c, 11, 84, y, t)
        truth.append(("- " if i == 0 else "") + t)
        y -= 15
    y -= 5
c.showPage()
c.save()
expected["bullets.pdf"] = truth

# Three A4 pages, the second blank.
P1 = ["First page of three", "carries two lines"]
P3 = ["Third page after a blank one"]
pdf("three_pages.pdf", A4, [[(72, 760 - 30 * i, 18, t) for i, t in enumerate(P1)], [],
                            [(72, 760, 18, P3[0])]])
expected["three_pages.pdf"] = {"1": P1, "3": P3}

# A page whose media box is 400 x 600 points, turned by /Rotate 90: it is drawn upright, so
# its bitmap is 1200 x 800 pixels. The text is drawn so that it reads upright once turned.
ROTATED = ["This page is turned sideways"]
c = canvas.Canvas(path("rotated.pdf"), pagesize=(600, 400))  # reportlab writes the media box turned back
c.setPageRotation(90)
c.translate(400, 0)
c.rotate(90)
c.setFont("Helvetica", 20)
c.drawString(40, 200, ROTATED[0])
c.showPage()
c.save()
expected["rotated.pdf"] = ROTATED

def turn(c, size, quarters):
    """Turns what is drawn next on a page of `size` by `quarters` quarter turns clockwise, the
    page's sides swapped for an odd number, without /Rotate: a sheet fed into the scanner the
    wrong way, or a phone held sideways."""
    w, h = size
    c.setPageSize((h, w) if quarters % 2 else (w, h))
    if quarters == 1:
        c.translate(0, w)
        c.rotate(-90)
    elif quarters == 2:
        c.translate(w, h)
        c.rotate(180)
    elif quarters == 3:
        c.translate(h, 0)
        c.rotate(90)


# A two-page letter, page 1 upside down and page 2 on its side; a two-column page turned the
# other way; and pages too bare to tell which way up they are: one word on its side, a blank
# page, a page holding only a picture.
c = canvas.Canvas(path("turned_letter.pdf"), pagesize=A4)
truth = {}
for number, quarters in [(1, 2), (2, 1)]:
    turn(c, A4, quarters)
    truth[str(number)] = draw_letter(c, f"Page {number} of 2")
    c.showPage()
c.save()
expected["turned_letter.pdf"] = truth
c = canvas.Canvas(path("turned_columns.pdf"), pagesize=A4)
turn(c, A4, 3)
expected["turned_columns.pdf"] = draw_columns(c, 2, "A new garden for the whole street behind the school",
                                              "Newsletter of the residents of the Lindenstraat, spring 2024, page 1")
c.showPage()
c.save()
c = canvas.Canvas(path("bare.pdf"), pagesize=A4)
turn(c, A4, 1)
draw(c, 28, 200, 600, "Invoice")
c.showPage()
c.showPage()
c.setFillGray(0.3)
c.circle(297, 500, 150, stroke=0, fill=1)
c.rect(100, 150, 400, 120, stroke=0, fill=1)
c.setFillGray(0.7)
c.wedge(150, 550, 450, 850, 20, 140, stroke=0, fill=1)
c.showPage()
c.save()

# A first page far beyond the pixel budget (200 x 200 inches), then an ordinary one.
BUDGET = ["The only page within the budget"]
c = canvas.Canvas(path("over_budget.pdf"), pagesize=(14400, 14400))
c.setFont("Helvetica", 18)
c.drawString(72, 14000, "Too large to render")
c.showPage()
c.setPageSize(LETTER)
c.setFont("Helvetica", 18)
c.drawString(72, 700, BUDGET[0])
c.showPage()
c.save()
expected["over_budget.pdf"] = BUDGET

# Characters that JSON must escape.
ESCAPE = ['He said "yes" \\ then left', 'Path C:\\Temp\\file "x"']
pdf("escaping.pdf", LETTER, [[(72, 700 - 40 * i, 22, t) for i, t in enumerate(ESCAPE)]])
expected["escaping.pdf"] = ESCAPE

pdf("blank.pdf", LETTER, [[]])

# A PDF with no pages at all, written by hand (byte offsets computed).
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]
body = b"%PDF-1.4\n"
offsets = []
for i, o in enumerate(objects, 1):
    offsets.append(len(body))
    body += b"%d 0 obj\n" % i + o + b"\nendobj\n"
xref = len(body)
body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
body += b"".join(b"%010d 00000 n \n" % off for off in offsets)
body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
with open(path("no_pages.pdf"), "wb") as f:
    f.write(body)

# ---- images ------------------------------------------------------------------------
FONT = ["-font", "DejaVu-Sans", "-pointsize", "36"]


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def text_image(out, text, background="white", extra=()):
    convert("-size", "720x120", f"xc:{background}", *FONT, "-fill", "black",
            "-annotate", "+24+76", text, *extra, path(out))


IMAGE = "Images are read as well"
text_image("image.png", IMAGE)
for ext in ["jpg", "tif", "gif"]:
    convert(path("image.png"), path(f"image.{ext}"))
# ImageMagick writes a grey BMP run-length encoded (RLE8), which Leptonica cannot read and the
# tool decodes itself; the uncompressed one is Leptonica's.
convert(path("image.png"), path("image.bmp"))
convert(path("image.png"), "-compress", "none", path("image_uncompressed.bmp"))
shutil.copy(path("image.jpg"), path("image_upper.JPEG"))
subprocess.run(["heif-enc", "-q", "90", "-o", path("image.heic"), path("image.png")], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
shutil.copy(path("image.heic"), path("image.heif"))
for name in ["image.png", "image.jpg", "image_upper.JPEG", "image.bmp", "image_uncompressed.bmp", "image.tif", "image.gif",
             "image.heic", "image.heif"]:
    expected[name] = [IMAGE]

# Two pages or frames: only the first is read.
FIRST, SECOND = "Only the first frame counts", "A second frame never seen"
text_image("first.png", FIRST)
text_image("second.png", SECOND)
convert(path("first.png"), path("second.png"), path("two_pages.tiff"))
convert("-delay", "100", path("first.png"), path("second.png"), path("animated.gif"))
expected["two_pages.tiff"] = expected["animated.gif"] = [FIRST]

# Black text on a transparent background whose hidden colour is black too: read on white,
# or nothing would be found.
text_image("transparent_mask.png", "Transparent background text")
convert("-size", "720x120", "xc:black", "(", path("transparent_mask.png"), "-negate", ")", "-alpha", "off",
        "-compose", "CopyOpacity", "-composite", "PNG32:" + path("transparent.png"))
expected["transparent.png"] = ["Transparent background text"]

# A photo whose orientation tag says "turn me": read in its stored orientation (the tag is
# not applied, so the text stays upright).
text_image("upright.jpg", "Stored orientation wins")
# An Exif segment holding only Orientation = 6 (turn 90 degrees clockwise to show), put right
# after the JPEG's start-of-image marker.
tiff = b"MM\x00\x2a\x00\x00\x00\x08" + b"\x00\x01" + b"\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00" + b"\x00" * 4
app1 = b"Exif\x00\x00" + tiff
jpeg = open(path("upright.jpg"), "rb").read()
with open(path("oriented.jpg"), "wb") as f:
    f.write(jpeg[:2] + b"\xff\xe1" + (len(app1) + 2).to_bytes(2, "big") + app1 + jpeg[2:])
expected["oriented.jpg"] = ["Stored orientation wins"]

convert("-size", "400x300", "xc:white", path("blank.png"))

# Files that are not what their names say.
with open(path("garbage.pdf"), "wb") as f:
    f.write(b"this is not a PDF at all\n" * 10)
for name in ["garbage.png", "garbage.heic", "garbage.gif"]:
    shutil.copy(path("garbage.pdf"), path(name))
with open(path("truncated.png"), "wb") as f:
    f.write(open(path("image.png"), "rb").read()[:200])
# Hostile files: a PNG whose header claims 100,000 x 100,000 pixels, a PNG damaged in its
# image data, a PDF cut in half, and a PDF that needs a password.
def png_chunk(kind, data):
    return len(data).to_bytes(4, "big") + kind + data + zlib.crc32(kind + data).to_bytes(4, "big")
with open(path("huge_header.png"), "wb") as f:
    header = (100000).to_bytes(4, "big") * 2 + bytes([8, 2, 0, 0, 0])
    f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + png_chunk(b"IEND", b""))
damaged = bytearray(open(path("image.png"), "rb").read())
for i in range(len(damaged) // 2, len(damaged) - 16):
    damaged[i] ^= 0x5A
with open(path("damaged.png"), "wb") as f:
    f.write(damaged)
whole = open(path("escaping.pdf"), "rb").read()
with open(path("truncated.pdf"), "wb") as f:
    f.write(whole[: len(whole) // 2])
c = canvas.Canvas(path("encrypted.pdf"), pagesize=LETTER, encrypt="secret")
c.drawString(72, 700, "Locked away")
c.showPage()
c.save()
os.makedirs(path("folder.pdf"), exist_ok=True)
os.makedirs(path("folder.png"), exist_ok=True)
shutil.copy(path("blank.pdf"), path("blank_upper.PDF"))

# Photographed receipts and a letter (make_photos.py): their truth holds lines and amounts.
expected.update(make_photos.make(OUT))
# Invoices, a workshop's bill and letters in three languages, scanned and photographed
# (make_paperwork.py): their truth holds each page's lines.
expected.update(make_paperwork.make(OUT))

with open(path("expected.json"), "w") as f:
    json.dump(expected, f, indent=1)
