#!/usr/bin/python3
"""Paperwork for cartulo-ocr: invoices, a till receipt and letters laid out as offices set them.

make_paperwork.py OUT_DIR

Invoice tables of three to six columns with narrow and wide gaps, in proportional and monospace
type; an address block beside a block of invoice details and a sender beside the date, each
block with its own line spacing; letters in French, German and Dutch whose capitals carry
accents. Each is a PDF, and some are photographed as well (make_photos.py's camera), upright
and turned. OUT_DIR/paperwork.json holds, for each file, its pages' lines in the order a person
reads them ("pages", by page number, "0" for a photo): a table row or a label with its value
is one line, its cells in order. Photos also carry their size in pixels ("size").
"""
import json
import os
import subprocess
import sys

from reportlab.pdfgen import canvas

import make_photos

A4 = (595.28, 841.89)


def text(c, font, size, x, y, s, align="left"):
    c.setFont(font, size)
    {"left": c.drawString, "right": c.drawRightString}[align](x, y, s)


def block(c, font, size, leading, x, y, lines):
    """Lines from the baseline `y` down, `leading` points apart."""
    for i, s in enumerate(lines):
        text(c, font, size, x, y - leading * i, s)


def table(c, font, size, leading, y, columns, rows):
    """Rows of cells from the baseline `y` down; columns are (x, "left" or "right"). Returns
    each row as one line of truth, its cells in order."""
    for i, row in enumerate(rows):
        for (x, align), cell in zip(columns, row):
            if cell:
                text(c, font, size, x, y - leading * i, cell, align)
    return [" ".join(cell for cell in row if cell) for row in rows]


def invoice(c):
    """A Dutch energy invoice: a sender beside the date, the customer's address beside the
    invoice details, a table of four columns with narrow gaps and totals under the amounts."""
    sender = ["Groen Energie B.V.", "Stationsplein 9", "3511 ED Utrecht"]
    block(c, "Helvetica", 10, 13, 56, 790, sender)
    date = "Utrecht, 3 maart 2026"
    text(c, "Helvetica", 10, 539, 790, date, "right")
    address = ["Dhr. J. Jansen", "Kerkstraat 12", "1017 GC Amsterdam", "Nederland"]
    block(c, "Helvetica", 11, 16, 56, 700, address)
    details = [("Factuurnummer", "2026-0417"), ("Factuurdatum", "03-03-2026"), ("Klantnummer", "40312"),
               ("Vervaldatum", "02-04-2026")]
    rows = table(c, "Helvetica", 9, 12.5, 704, [(330, "left"), (440, "left")], details)
    title = "Factuur voor levering van energie"
    text(c, "Helvetica-Bold", 14, 56, 600, title)
    items = [("Omschrijving", "Aantal", "Prijs", "Bedrag"),
             ("Elektriciteit normaaltarief", "1250 kWh", "0,28", "350,00"),
             ("Elektriciteit daltarief", "830 kWh", "0,24", "199,20"),
             ("Gaslevering", "96 m3", "1,35", "129,60"),
             ("Vaste leveringskosten", "3 mnd", "6,50", "19,50"),
             ("Netbeheerkosten", "3 mnd", "12,75", "38,25")]
    columns = [(56, "left"), (300, "right"), (380, "right"), (530, "right")]
    item_rows = table(c, "Helvetica", 10, 17, 560, columns, items)
    totals = [("", "", "Subtotaal", "736,55"), ("", "", "Btw 21%", "154,68"), ("", "", "Totaal", "891,23")]
    total_rows = table(c, "Helvetica", 10, 17, 440, columns, totals)
    closing = "Wij verzoeken u het bedrag vóór de vervaldatum over te maken."
    text(c, "Helvetica", 10, 56, 360, closing)
    return sender + [date] + address + rows + [title] + item_rows + total_rows + [closing]


def mono_invoice(c):
    """A workshop's invoice in monospace type: a table of three columns with wide gaps, and one
    of six columns with narrow ones."""
    head = ["FIETSWERKPLAATS DE SPAAK", "Voorstraat 41, 2611 JP Delft"]
    block(c, "Courier-Bold", 12, 16, 56, 780, head)
    wide = [("Description", "Qty", "Amount"), ("Chain, 11 speed", "1", "34.95"),
            ("Brake pads, pair", "2", "19.90"), ("Inner tube 28 inch", "2", "13.00"),
            ("Labour, hours", "1.5", "67.50")]
    wide_rows = table(c, "Courier", 10, 15, 700, [(56, "left"), (380, "right"), (530, "right")], wide)
    narrow = [("Date", "Ref", "Item", "Qty", "Unit", "Sum"), ("04-03", "A17", "Saddle", "1", "42.00", "42.00"),
              ("05-03", "B02", "Bell", "3", "4.50", "13.50"), ("06-03", "C11", "Lights", "2", "17.25", "34.50"),
              ("07-03", "D40", "Pump", "1", "22.80", "22.80")]
    narrow_rows = table(c, "Courier", 10, 15, 580,
                        [(56, "left"), (110, "left"), (150, "left"), (240, "right"), (290, "right"), (345, "right")],
                        narrow)
    total = [("TOTAL EUR", "248.15")]
    total_rows = table(c, "Courier-Bold", 11, 15, 480, [(56, "left"), (345, "right")], total)
    return head + wide_rows + narrow_rows + total_rows


LETTERS = {
    "fr": (["Société Générale des Écoles", "12, rue de l'Église", "75004 Paris"], "Paris, le 4 mars 2026",
           ["À l'attention de M. François Lefèvre", "Objet : reçu de votre demande",
            "Monsieur, nous avons bien reçu votre lettre du 28 février",
            "et vous remercions de l'intérêt porté à nos Écoles. Élodie",
            "Côté vous répondra à la rentrée, après l'Ascension, à Besançon.",
            "Veuillez agréer l'expression de nos salutations très distinguées.",
            "Ève Brûlé, directrice des Études"]),
    "de": (["Bäckerei Müller GmbH", "Hauptstraße 7", "50667 Köln"], "Köln, den 5. März 2026",
           ["Sehr geehrte Frau Özdemir,", "über Ihre Bestellung für Übermorgen freuen wir uns sehr.",
            "Äpfel, Brötchen und süße Grüße werden gegen 8 Uhr geliefert.",
            "Die Gebühr von 12 € entfällt ab einer Größe von 50 Stück.",
            "Öffnungszeiten: Montag bis Samstag, außer an Feiertagen.",
            "Mit freundlichen Grüßen", "Jürgen Weiß"]),
    "nl": (["Coöperatie Eén Dorp", "Dorpsstraat 3", "9999 AA Ruïne"], "Ruïne, 6 maart 2026",
           ["Geachte heer Van Dijk,", "Hierbij ontvangt u het overzicht van uw bijdrage.",
            "Wij vragen u het bedrag vóór 1 april over te maken; daarná",
            "rekenen wij £ 5 of € 6 extra. Uw idee voor de coördinatie",
            "van de reünie is door Één van onze leden overgenomen.",
            "Met vriendelijke groet,", "Ingrid Kroëse"]),
}


def letter(c, language):
    """A letter whose sender stands beside the date, with a body under them."""
    sender, date, body = LETTERS[language]
    block(c, "Helvetica", 11, 15, 56, 780, sender)
    text(c, "Helvetica", 11, 539, 780, date, "right")
    block(c, "Helvetica", 12, 20, 56, 680, body)
    return sender + [date] + body


def pdf(out, pages):
    """A PDF of A4 pages, each drawn by one of `pages`; returns their truths by page number."""
    c = canvas.Canvas(out, pagesize=A4)
    truth = {}
    for number, draw in enumerate(pages, 1):
        truth[str(number)] = draw(c)
        c.showPage()
    c.save()
    return truth


def make(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    truth = {}

    def path(name):
        return os.path.join(out_dir, name)

    truth["paperwork_invoice.pdf"] = {"pages": pdf(path("paperwork_invoice.pdf"), [invoice])}
    truth["paperwork_mono.pdf"] = {"pages": pdf(path("paperwork_mono.pdf"), [mono_invoice])}
    truth["paperwork_letters.pdf"] = {"pages": pdf(path("paperwork_letters.pdf"),
                                                   [lambda c, l=l: letter(c, l) for l in ("fr", "de", "nl")])}

    # Photographed: the invoice upright and turned on its side, the French letter at an angle.
    # Pages are rendered at 200 pixels per inch, a phone photo of an A4 sheet brought down to
    # about 5 megapixels.
    # (name, PDF, page, quarter turns, table shade, angle, keystone, light toward, falloff)
    photos = [("photo_invoice.jpg", "paperwork_invoice.pdf", 1, 0, 80, 2.0, 0.02, "East", 0.6),
              ("photo_invoice_sideways.jpg", "paperwork_invoice.pdf", 1, 1, 110, -1.5, 0.02, "West", 0.6),
              ("photo_letter_fr.jpg", "paperwork_letters.pdf", 1, 0, 60, -3.0, 0.03, "South", 0.55)]
    for name, source, page_number, quarters, shade, angle, keystone, light, falloff in photos:
        stem = path(name + ".page")
        subprocess.run(["pdftoppm", "-r", "200", "-f", str(page_number), "-l", str(page_number), "-png",
                        "-singlefile", path(source), stem], check=True)
        page = stem + ".png"
        make_photos.turn_page(page, quarters, [])
        pw, ph = make_photos.size_of(page)
        size = (pw + 360, ph + 300)
        make_photos.photograph(page, path(name), size, shade, angle, keystone, falloff, 80, [], light=light)
        os.remove(page)
        truth[name] = {"pages": {"0": truth[source]["pages"][str(page_number)]}, "size": size}

    with open(path("paperwork.json"), "w") as f:
        json.dump(truth, f, indent=1, ensure_ascii=False)
    return truth


if __name__ == "__main__":
    make(sys.argv[1])
