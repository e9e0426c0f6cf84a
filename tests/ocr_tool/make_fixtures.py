#!/usr/bin/python3
"""Writes the end-to-end fixtures of cartulo-ocr into the folder given as the only argument.

Only Debian tools: python3-reportlab for PDFs, ImageMagick's convert for images, heif-enc
(libheif-examples) for HEIF. Text is large and plain so that recognition is quick and sure;
expected.json beside the fixtures holds the text of each one (the ground truth).
"""
import json
import os
import shutil
import subprocess
import sys
import zlib

from reportlab.pdfgen import canvas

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

with open(path("expected.json"), "w") as f:
    json.dump(expected, f, indent=1)
