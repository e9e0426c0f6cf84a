#!/usr/bin/python3
"""Text-dense A4 PDFs for the OCR benchmark, and their ground truth.

make_dense_pdf.py OUT.pdf OUT.json [columns | turned]

Without `columns`: 10 pages, each one column of 11 point Helvetica, about 55 lines of about
90 characters. With `columns`: 4 pages, each a 16 point heading across the page, two columns
of 10 point text with a 28 point gutter, and a 9 point footer across the page. Words are drawn
(with a fixed seed) from English, Dutch, German and French. OUT.json holds the lines of each
page in reading order (heading, left column, right column, footer):
{"pages": [[line, ...], ...]}.
"""
import json
import random
import sys

from reportlab.pdfgen import canvas

WORDS = """the invoice of march was paid in full by the customer and filed under taxes with the
receipt for insurance the contract runs until december and renews each year unless cancelled
de factuur is betaald door de klant en de verzekering loopt tot het einde van het jaar met
een opzegtermijn van drie maanden voor de huur der Vertrag wird automatisch verlängert wenn
er nicht gekündigt wird die Rechnung ist innerhalb von dreißig Tagen zu bezahlen la facture
est payée à réception le contrat est reconduit chaque année sauf résiliation par lettre
recommandée avant la fin du mois bank account number 4711 amount 1.250,00 EUR date 2024""".split()

rng = random.Random(7)
A4 = (595.28, 841.89)
MARGIN = 56


def random_line(c, size, width):
    """Random words in Helvetica `size` filling at most `width` points."""
    line = ""
    while True:
        candidate = (line + " " + rng.choice(WORDS)).strip()
        if c.stringWidth(candidate, "Helvetica", size) > width:
            return line
        line = candidate


def one_column_page(c):
    size, leading, lines, y = 11, 14, [], A4[1] - MARGIN
    c.setFont("Helvetica", size)
    while y > MARGIN:
        lines.append(random_line(c, size, A4[0] - 2 * MARGIN))
        c.drawString(MARGIN, y, lines[-1])
        y -= leading
    return lines


def two_column_page(c, number):
    size, leading, gutter = 10, 13, 28
    width = (A4[0] - 2 * MARGIN - gutter) / 2
    heading = random_line(c, 16, A4[0] - 2 * MARGIN)
    c.setFont("Helvetica", 16)
    c.drawString(MARGIN, A4[1] - MARGIN, heading)
    lines = [heading]
    c.setFont("Helvetica", size)
    for k in range(2):
        y = A4[1] - MARGIN - 36
        while y > MARGIN + 30:
            lines.append(random_line(c, size, width))
            c.drawString(MARGIN + k * (width + gutter), y, lines[-1])
            y -= leading
    footer = f"{random_line(c, 9, A4[0] - 2 * MARGIN - 60)} page {number}"
    c.setFont("Helvetica", 9)
    c.drawString(MARGIN, MARGIN - 20, footer)
    return lines + [footer]


def turn(c, quarters):
    """Turns what is drawn next by `quarters` quarter turns clockwise on a page of swapped sides
    for an odd number."""
    w, h = A4
    c.setPageSize((h, w) if quarters % 2 else (w, h))
    c.translate(*[(0, 0), (0, w), (w, h), (h, 0)][quarters])
    c.rotate([0, -90, 180, 90][quarters])


out_pdf, out_json = sys.argv[1], sys.argv[2]
layout = sys.argv[3] if len(sys.argv) > 3 else ""
c = canvas.Canvas(out_pdf, pagesize=A4)
pages = []
if layout == "turned":
    for number, (quarters, columns) in enumerate([(1, False), (2, False), (3, False), (1, True), (2, True), (3, True)], 1):
        turn(c, quarters)
        pages.append(two_column_page(c, number) if columns else one_column_page(c))
        c.showPage()
else:
    for number in range(1, (4 if layout == "columns" else 10) + 1):
        pages.append(two_column_page(c, number) if layout == "columns" else one_column_page(c))
        c.showPage()
c.save()
with open(out_json, "w", encoding="utf-8") as f:
    json.dump({"pages": pages}, f, ensure_ascii=False)
