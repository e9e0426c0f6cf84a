#!/usr/bin/python3
"""A 10-page, text-dense A4 PDF for the OCR benchmark, and its ground truth.

make_dense_pdf.py OUT.pdf OUT.json: every page holds one column of 11 point Helvetica, about
55 lines of about 90 characters, words drawn (with a fixed seed) from English, Dutch, German
and French. OUT.json holds the lines of each page: {"pages": [[line, ...], ...]}.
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
MARGIN, SIZE, LEADING, WIDTH = 56, 11, 14, 595.28 - 2 * 56

out_pdf, out_json = sys.argv[1], sys.argv[2]
c = canvas.Canvas(out_pdf, pagesize=A4)
pages = []
for _ in range(10):
    c.setFont("Helvetica", SIZE)
    lines, y = [], A4[1] - MARGIN
    while y > MARGIN:
        line = ""
        while True:
            word = rng.choice(WORDS)
            candidate = (line + " " + word).strip()
            if c.stringWidth(candidate, "Helvetica", SIZE) > WIDTH:
                break
            line = candidate
        c.drawString(MARGIN, y, line)
        lines.append(line)
        y -= LEADING
    pages.append(lines)
    c.showPage()
c.save()
with open(out_json, "w", encoding="utf-8") as f:
    json.dump({"pages": pages}, f, ensure_ascii=False)
