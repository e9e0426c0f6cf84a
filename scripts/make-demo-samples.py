#!/usr/bin/python3
"""Writes the demo vault's sample scans into the folder given as the only argument: the
energy invoice as a two-page PDF and the dentist's receipt as a PNG. Made with Debian's
python3-reportlab and ImageMagick only; cartulo-ocr recognises them for the demo vault.
"""
import os
import subprocess
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

invoice = [
    ["Northwind Energy B.V.", "Invoice 2024-11-0482", "Customer: J. de Boer, Keizersgracht 112",
     "Period: 1 to 30 November 2024", "Electricity 212 kWh  EUR 61.48", "Gas 96 m3  EUR 80.89"],
    ["Total due EUR 142.37", "Please pay before 16 December 2024", "IBAN NL00 NWEN 0123 4567 89",
     "Questions? billing@northwind.example"],
]
c = canvas.Canvas(os.path.join(out, "northwind-invoice-2024-11.pdf"), pagesize=A4)
for lines in invoice:
    c.setFont("Helvetica", 18)
    for i, text in enumerate(lines):
        c.drawString(72, 760 - 36 * i, text)
    c.showPage()
c.save()

receipt = "Tandartspraktijk Centrum\nReceipt 21 October 2024\nCheck-up and cleaning\nPaid EUR 68.50"
subprocess.run(["convert", "-size", "900x420", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "40",
                "-fill", "black", "-annotate", "+40+80", receipt,
                os.path.join(out, "dentist-receipt.png")], check=True)
