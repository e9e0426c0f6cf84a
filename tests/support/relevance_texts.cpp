/*
 * Holds the wording of made-up household papers (bills, leases, payslips, letters, receipts,
 * manuals) in English, Dutch, German and French, as patterns rather than finished text. An entry
 * pairs a subject key and a language with short naming patterns and a long body; "[a|b]" offers
 * alternative wordings and "{name}" marks a value to be put in. Nothing is expanded here: the
 * table is constant data, and one accessor hands out a view of it to code that picks the
 * alternatives and supplies the values. Subject and language pairs occur once at most, and some
 * are absent: water has no English entry, homeins no German one, rent only Dutch and French.
 */
#include "relevance_texts.h"

#include <array>

namespace cartulo::testing {

namespace {

// Adjacent literals join into one field, so a stray or lost comma between them shifts or merges
// fields. Alternatives may contain placeholders, so choices have to be resolved with that in mind.
// "\f" is a form feed between pages: a lease has one and so two pages, a manual two and so three.
// "{debits}" must end its own last line, since the closing balance follows it directly. Digits
// after "{usage}" in the garage texts lengthen the number: 843 before "12 km" reads 84312 km.
// "{lease_end}" occurs only in the Dutch lease and "{end2}" only in the German contract, yet both
// need values.
constexpr Template kTexts[] = {
    // Energy.
    {"energy", en, "", "[electricity bill|Emerald bill|energy_bill]_{year}_{mm}",
     "{issuer}\n{address}\n\n[YOUR ELECTRICITY AND GAS BILL|Your energy bill|Electricity bill]\n"
     "Bill date: {date}\nAccount number: {customer}\nBill number: {number}\n\n{holder}\n{home}\n\n"
     "Billing period: {prev} - {month} {year}\n"
     "Electricity used: {usage} kWh [(actual meter reading)|(estimated reading)]\n"
     "Standing charge, unit rate and PSO levy as per your [Home Saver|Fixed 12] tariff.\n"
     "Total due: {amount} (including VAT {vat})\n"
     "This amount will be collected by direct debit from {own_iban} on or after {due}.\n"
     "[Thank you for choosing greener energy.|Questions about your bill? Call us Monday to Friday 8am-8pm.]"},
    {"energy", nl, "[Energierekening|Jaarnota energie|Factuur stroom en gas] {month} {year}",
     "[energierekening|factuur_energie|{issuer}]_{year}-{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Uw energierekening|Factuur levering elektriciteit en gas|"
     "Jaarafrekening energie]\nFactuurdatum: {date}\nKlantnummer: {customer}\nFactuurnummer: {number}\n\n"
     "Periode: {prev} t/m {month} {year}\nVerbruik elektriciteit: {usage} kWh normaal, {small} kWh dal\n"
     "Verbruik gas: {small} m3\nVaste leveringskosten, netbeheerkosten en energiebelasting\n"
     "Totaal te betalen: {amount} (waarvan btw {vat})\n"
     "Wij schrijven dit bedrag rond {due} automatisch af van uw rekening {own_iban}.\n"
     "[Uw nieuwe termijnbedrag is vastgesteld op basis van uw verbruik.|Bedankt dat u klant bent.]"},
    {"energy", de, "[Stromrechnung|Jahresabrechnung Strom|Abschlagsrechnung Energie] {month} {year}",
     "[Stromrechnung|Rheinstrom]_{year}-{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Ihre Stromrechnung|Rechnung Strom und Gas|"
     "Jahresverbrauchsabrechnung]\nRechnungsdatum: {date}\nKundennummer: {customer}\n"
     "Rechnungsnummer: {number}\n\nAbrechnungszeitraum: {prev} bis {month} {year}\n"
     "Verbrauch: {usage} kWh laut Zählerstand\nGrundpreis, Arbeitspreis, Netzentgelte und Stromsteuer\n"
     "Rechnungsbetrag: {amount} inkl. 19 % MwSt. ({vat})\n"
     "Der Betrag wird am {due} per SEPA-Lastschrift von Ihrem Konto {own_iban} eingezogen.\n"
     "[Ihr neuer monatlicher Abschlag beträgt {monthly}.|Vielen Dank für Ihr Vertrauen.]"},
    {"energy", fr, "[Facture d'électricité|Facture énergie|Votre facture] {month} {year}",
     "[facture_electricite|facture Lumiere]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Votre facture d'électricité|Facture de régularisation|"
     "Facture électricité et gaz]\nDate de la facture : {date}\nRéférence client : {customer}\n"
     "Numéro de facture : {number}\n\nPériode de consommation : {prev} à {month} {year}\n"
     "Consommation : {usage} kWh (index relevé)\nAbonnement, acheminement, taxes et contributions\n"
     "Montant total TTC : {amount} dont TVA {vat}\n"
     "Prélèvement le {due} sur le compte {own_iban}.\n"
     "[Résidence secondaire : pensez à relever votre compteur.|Merci de votre confiance.]"},

    // Telephone and internet.
    {"telecom", en, "", "[broadband bill|Brightwave]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Your Brightwave bill|Broadband and phone bill|Mobile invoice]\n"
     "Invoice date: {date}\nAccount no.: {customer}\nInvoice no.: {number}\n\n"
     "Fibre broadband 500 Mb [with home phone|and TV] for {month} {year}\nCalls to mobiles: {small} minutes\n"
     "Amount due: {amount} (VAT included: {vat})\nPaid by direct debit from {own_iban} on {due}."},
    {"telecom", nl, "[Factuur internet en tv|Nota mobiel|Factuur glasvezel] {month} {year}",
     "[factuur_internet|nota_{issuer}]_{year}-{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Uw factuur|Factuur internet, tv en bellen|Maandnota]\n"
     "Factuurdatum: {date}\nKlantnummer: {customer}\nFactuurnummer: {number}\n\n"
     "Abonnement [Alles-in-1 Basis|Glasvezel 1000|Internet + TV] {month} {year}\n"
     "Gesprekken buiten bundel: {small} minuten\nTotaal: {amount} incl. 21% btw ({vat})\n"
     "Het bedrag wordt op {due} afgeschreven van {own_iban}."},
    {"telecom", de, "[Mobilfunkrechnung|Handyrechnung|Rechnung Mobilfunk] {month} {year}",
     "[Handyrechnung|Funkwelle Rechnung]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Ihre Mobilfunkrechnung|Rechnung|Monatsrechnung]\n"
     "Rechnungsdatum: {date}\nKundennummer: {customer}\nRechnungsnummer: {number}\n\n"
     "Tarif [Funk M 10 GB|Allnet Flat|Smart 5] für {month} {year}\nVerbindungen ins Ausland: {small} Minuten\n"
     "Gesamtbetrag: {amount} (enthaltene MwSt. {vat})\nAbbuchung am {due} von IBAN {own_iban}."},
    {"telecom", fr, "[Facture internet|Facture box et mobile] {month} {year}", "facture_{issuer}_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Votre facture Orbitel|Facture box internet|Facture mobile]\n"
     "Date : {dlong}\nN° client : {customer}\nN° de facture : {number}\n\n"
     "Forfait [Box Fibre|Box 4G résidence secondaire] {month} {year}\n"
     "Montant TTC : {amount} (TVA 20 % : {vat})\nPrélevé le {due} sur {own_iban}."},

    // Water.
    {"water", nl, "[Waternota|Jaarafrekening drinkwater] {year}", "[waternota|drinkwater]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Jaarafrekening drinkwater|Uw waterrekening]\n"
     "Datum: {dlong}\nKlantnummer: {customer}\nNotanummer: {number}\n\n"
     "Meterstand {dnum}: {usage} m3\nVerbruik dit jaar: {small} m3\nVastrecht, waterverbruik en belasting op "
     "leidingwater\nTotaal: {amount} (btw 9%)\nNieuw voorschot per maand: {monthly}"},
    {"water", de, "[Nebenkostenabrechnung|Betriebskostenabrechnung] {year}", "Nebenkosten_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Nebenkostenabrechnung|Betriebskostenabrechnung] für {year}\n"
     "Datum: {dnum}\nMietobjekt: {home}, 2. OG links\n\n"
     "Wasser und Abwasser: {usage} m³\nMüllabfuhr, Hausreinigung, Treppenhausbeleuchtung, Grundsteuer\n"
     "Ihre Vorauszahlungen: {monthly} monatlich\nNachzahlung: {amount}\n"
     "Bitte überweisen Sie den Betrag bis {due} auf {iban}."},
    {"water", fr, "[Facture d'eau|Facture eau et assainissement] {year}", "facture_eau_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Votre facture d'eau|Facture eau et assainissement]\n"
     "Date : {dlong}\nRéférence abonné : {customer}\nFacture n° {number}\n\n"
     "Relevé du compteur : {usage} m3, consommation {small} m3\n"
     "Abonnement, distribution de l'eau, collecte et traitement des eaux usées\n"
     "Total à payer : {amount}\nÀ régler avant le {due} par prélèvement sur {own_iban}."},

    // Dentist.
    {"dentist", en, "", "[dentist invoice|dental]_{year}_{mm}",
     "{issuer}\n{address}\n\nPatient: {holder}\n{home}\n\nINVOICE\nDate: {dnum}\nInvoice no.: {number}\n"
     "Patient no.: {customer}\n\n[Examination and scale and polish|Composite filling, lower left molar|"
     "Root canal treatment, first visit|Two X-rays and check-up]\nTotal: {amount}\n"
     "Paid by card at reception. Please keep this invoice for your health insurer.\n"
     "Your next check-up is due in six months."},
    {"dentist", nl, "[Nota tandarts|Tandartsnota] {month} {year}", "[tandarts|nota tandarts]_{year}-{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[NOTA|Factuur tandheelkundige zorg]\nDatum: {dlong}\n"
     "Notanummer: {number}\nPatiëntnummer: {customer}\n\n[C002 periodieke controle, M01 gebitsreiniging|"
     "V92 vulling drievlaks composiet|X10 kleine röntgenfoto, C003 consult|E13 wortelkanaalbehandeling]\n"
     "Totaal: {amount}\nGraag binnen 14 dagen overmaken op {iban} onder vermelding van het notanummer.\n"
     "Declareer deze nota bij uw zorgverzekeraar."},
    {"dentist", de, "[Zahnarztrechnung|Rechnung Zahnarzt|Privatrechnung] {month} {year}",
     "[Zahnarzt Rechnung|Rechnung Dr Brenner]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Rechnung|Liquidation nach GOZ]\nRechnungsdatum: {dnum}\n"
     "Rechnungsnummer: {number}\nPatientennummer: {customer}\n\n[Professionelle Zahnreinigung|"
     "Kunststofffüllung Zahn 26|Wurzelkanalbehandlung|Kontrolluntersuchung und Röntgenaufnahme]\n"
     "Rechnungsbetrag: {amount}\nBitte überweisen Sie den Betrag bis zum {due} auf das Konto {iban}."},
    {"dentist", fr, "[Note d'honoraires dentiste|Facture soins dentaires] {month} {year}",
     "[dentiste|soins dentaires]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\n[Note d'honoraires|Facture]\nDate : {dlong}\n"
     "Facture n° {number}\n\n[Détartrage et examen bucco-dentaire|Soin de carie, composite 2 faces|"
     "Radiographie panoramique]\nMontant : {amount}\nRéglé par carte bancaire. Feuille de soins remise au "
     "patient."},

    // Garage.
    {"garage", en, "", "[garage invoice|car service]_{year}_{mm}",
     "{issuer}\n{address}\n\nCustomer: {holder}\n{home}\nVehicle: Skoda Octavia, reg. {plate}\n"
     "Odometer: {usage}12 km\n\nINVOICE {number}\nDate: {dlong}\n\n[Full service, oil and filter change|"
     "NCT preparation, two front tyres|Brake pads and discs, front axle|Timing belt replacement]\n"
     "Parts and labour: {net_amount}\nVAT: {vat}\nTotal: {amount}\nPayment due by {due}. Bank: {iban}"},
    {"garage", nl, "[Factuur onderhoud auto|Factuur APK|Werkplaatsfactuur] {month} {year}",
     "[factuur garage|APK]_{year}-{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nFACTUUR {number}\nDatum: {dlong}\n"
     "Kenteken: {plate}\nKilometerstand: {usage}40\n\n[APK keuring en kleine beurt|Grote onderhoudsbeurt|"
     "Remblokken voor vervangen|Winterbanden gemonteerd, 4x balanceren]\nOnderdelen en arbeid: {net_amount}\n"
     "BTW 21%: {vat}\nTotaal: {amount}\nBetaald per pin."},
    {"garage", de, "[Werkstattrechnung|Rechnung Inspektion|Rechnung Reparatur] {month} {year}",
     "[Werkstatt Rechnung|Autohaus]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nRECHNUNG Nr. {number}\nDatum: {dnum}\n"
     "Kennzeichen: {plate}\nKilometerstand: {usage}20\n\n[Inspektion nach Herstellervorgabe|"
     "Hauptuntersuchung (HU/AU)|Bremsen vorne erneuert|Reifenwechsel Sommer/Winter]\n"
     "Nettobetrag: {net_amount}\nMwSt. 19 %: {vat}\nGesamtbetrag: {amount}\nZahlbar sofort ohne Abzug."},
    {"garage", fr, "[Facture garage|Facture entretien véhicule] {month} {year}", "garage_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nFACTURE N° {number}\nDate : {dlong}\n"
     "Immatriculation : {plate}\nKilométrage : {usage}50\n\n[Révision complète, vidange et filtres|"
     "Contrôle technique et parallélisme|Remplacement des plaquettes de frein]\nTotal HT : {net_amount}\n"
     "TVA 20 % : {vat}\nTotal TTC : {amount}"},

    // Leases.
    {"lease", en, "", "[tenancy agreement|lease Baggot Lane]",
     "{issuer}\n{address}\n\nRESIDENTIAL TENANCY AGREEMENT\n\nLandlord's agent: {issuer}\n"
     "Tenant: {holder}\nProperty: {home}\n\n1. Term. The tenancy begins on {start} and ends on {end}, "
     "unless renewed in writing.\n2. Rent. The monthly rent is {amount}, payable in advance on the first day of "
     "each month to {iban}.\n3. Deposit. A security deposit of {deposit} is held for the term."
     "\f4. The tenant shall keep the property in good repair and report any defects promptly.\n"
     "5. Notice. Either party may end the tenancy by giving notice as required by law.\n\n"
     "Signed on {dlong} by the landlord's agent and the tenant."},
    {"lease", nl, "[Huurovereenkomst|Huurcontract woning]", "[huurcontract|huurovereenkomst Lindelaan]",
     "{issuer}\n{address}\n\nHUUROVEREENKOMST WOONRUIMTE\n\nVerhuurder: {issuer}\nHuurder: {holder}\n"
     "Het gehuurde: {home}\n\nArtikel 1. Duur. Deze overeenkomst gaat in op {start} en loopt tot en met "
     "{lease_end}.\nArtikel 2. Huurprijs. De huurprijs bedraagt {amount} per maand, vooruit te betalen voor de "
     "eerste van elke maand op {iban}.\nArtikel 3. Waarborgsom: {deposit}."
     "\fArtikel 4. Onderhoud. Kleine herstellingen komen voor rekening van de huurder.\n"
     "Artikel 5. Opzegging. De huurder kan opzeggen met een termijn van ten minste een maand.\n\n"
     "Aldus opgemaakt en ondertekend te Utrecht op {dlong}."},
    {"lease", de, "[Mietvertrag|Mietvertrag Wohnung]", "[Mietvertrag|Mietvertrag Brunnenstraße]",
     "{issuer}\n{address}\n\nMIETVERTRAG ÜBER WOHNRAUM\n\nVermieter, vertreten durch: {issuer}\n"
     "Mieter: {holder}\nMietsache: {home}, 3 Zimmer, Küche, Bad\n\n§ 1 Mietzeit: Das Mietverhältnis beginnt am "
     "{start} und endet am {end}.\n§ 2 Miete: Die monatliche Kaltmiete beträgt {amount}, zuzüglich "
     "Nebenkostenvorauszahlung.\n§ 3 Kaution: {deposit}, zahlbar auf {iban}."
     "\f§ 4 Schönheitsreparaturen trägt der Mieter.\n§ 5 Kündigung: drei Monate zum Monatsende.\n\n"
     "Aachen, den {dlong}"},
    {"lease", fr, "[Contrat de location|Bail d'habitation]", "[bail|contrat de location Lorient]",
     "{issuer}\n{address}\n\nCONTRAT DE LOCATION - LOGEMENT MEUBLÉ\n\nBailleur représenté par : {issuer}\n"
     "Locataire : {holder}\nLogement : 14 rue de Liège, 56100 Lorient, T2\n\nDurée : le bail prend effet le "
     "{start} pour une durée d'un an, jusqu'au {end}.\nLoyer mensuel : {amount} charges comprises, payable le "
     "1er de chaque mois sur {iban}.\nDépôt de garantie : {deposit}."
     "\fÉtat des lieux d'entrée joint.\nFait à Lorient, le {dlong}."},

    // Contracts for services.
    {"contract", en, "", "[contract|agreement] {issuer}",
     "{issuer}\n{address}\n\nSERVICE AGREEMENT\n\nCustomer: {holder}\n{home}\nAgreement no.: {number}\n"
     "Service: {what}\n\nStart date: {start}\nMinimum term: 12 months, ending on {end}\n"
     "Monthly charge: {amount}, by direct debit from {own_iban}\n"
     "Cancellation: 30 days' notice in writing after the minimum term.\nSigned on {dlong}."},
    {"contract", nl, "[Overeenkomst|Contract] {issuer}", "[contract|overeenkomst] {issuer}",
     "{issuer}\n{address}\n\nOVEREENKOMST\n\nKlant: {holder}\n{home}\nContractnummer: {number}\n"
     "Onderwerp: {what}\n\nIngangsdatum: {start}\nEinddatum: {end}, daarna stilzwijgend verlengd voor "
     "onbepaalde tijd\nMaandbedrag: {amount}\nOpzegtermijn: een maand\nGetekend op {dlong}."},
    {"contract", de, "[Vertrag|Vertragsbestätigung] {issuer}", "[Vertrag|Vertragsbestätigung] {issuer}",
     "{issuer}\n{address}\n\nVERTRAGSBESTÄTIGUNG\n\nKundin: {holder}\n{home}\nVertragsnummer: {number}\n"
     "Leistung: {what}\n\nVertragsbeginn: {start}\nMindestlaufzeit bis: {end2}\nMonatlicher Preis: {amount}\n"
     "Kündigungsfrist: ein Monat zum Ende der Laufzeit\nDatum: {dnum}"},
    {"contract", fr, "[Contrat|Conditions particulières] {issuer}", "[contrat|conditions particulieres] {issuer}",
     "{issuer}\n{address}\n\nCONTRAT - CONDITIONS PARTICULIÈRES\n\nClient : {holder}\n{home}\n"
     "N° de contrat : {number}\nObjet : {what}\n\nDate d'effet : {start}\nDurée : un an, jusqu'au {end}, "
     "renouvelable par tacite reconduction\nMensualité : {amount}\nFait le {dlong}."},

    // Rent: increases and receipts.
    {"rent", nl, "Huurverhoging {next_year}", "[huurverhoging|brief Domstad]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nUtrecht, {dlong}\nBetreft: jaarlijkse huuraanpassing\n"
     "Huurcontractnummer: {customer}\n\nGeachte heer De Vries,\n\nPer 1 juli {year} wordt uw kale huur "
     "verhoogd van {old} naar {amount} per maand. Dit is een verhoging binnen de wettelijke grens.\n"
     "Bent u het niet eens met de verhoging, dan kunt u bezwaar maken.\n\nMet vriendelijke groet,\n"
     "Afdeling Verhuur"},
    {"rent", fr, "Quittance de loyer {month} {year}", "quittance_{year}_{mm}",
     "{issuer}\n{address}\n\nQUITTANCE DE LOYER\n\nLocataire : {holder}\nLogement : 14 rue de Liège, "
     "56100 Lorient\nPériode : {month} {year}\n\nJe soussigné, mandataire du bailleur, déclare avoir reçu "
     "la somme de {amount} au titre du loyer et des charges pour la période indiquée.\nFait le {dlong}."},

    // Payslips.
    {"payslip", en, "", "[payslip|Northgate pay]_{year}_{mm}",
     "{issuer}\n{address}\n\nPAYSLIP - {month} {year}\nEmployee: {holder}\nEmployee no.: {customer}\n"
     "PPS no.: 7654321WA\nPay date: {dnum}\n\nBasic salary: {amount}\nIncome tax (PAYE): {tax_paid}\n"
     "USC and PRSI deducted\nNet pay: {pay}\nPaid to account {own_iban}"},
    {"payslip", nl, "[Loonstrook|Salarisstrook] {month} {year}", "[loonstrook|salarisstrook]_{year}-{mm}",
     "{issuer}\n{address}\n\nSALARISSTROOK {month} {year}\nWerknemer: {holder}\nPersoneelsnummer: "
     "{customer}\nFunctie: [planner|teamleider logistiek|verpleegkundige]\n\nBruto salaris: {amount}\n"
     "Loonheffing: {tax_paid}\nPensioenpremie werknemer\nVakantiegeld reservering 8%\n"
     "Netto uit te betalen: {pay}\nOvergemaakt naar {own_iban} op {dnum}"},
    {"payslip", de, "[Gehaltsabrechnung|Lohnabrechnung|Entgeltabrechnung] {month} {year}",
     "[Gehaltsabrechnung|Lohnzettel]_{year}_{mm}",
     "{issuer}\n{address}\n\nABRECHNUNG DER BRUTTO/NETTO-BEZÜGE für {month} {year}\nMitarbeiterin: {holder}\n"
     "Personalnummer: {customer}\nSteuerklasse: IV, Grenzgängerin\n\nGehalt brutto: {amount}\n"
     "Lohnsteuer: {tax_paid}\nSolidaritätszuschlag, Kranken-, Renten-, Arbeitslosen- und Pflegeversicherung\n"
     "Auszahlungsbetrag: {pay}\nÜberweisung auf {own_iban} am {dnum}"},
    {"payslip", fr, "[Bulletin de paie|Bulletin de salaire] {month} {year}",
     "[bulletin de paie|fiche de paie]_{year}_{mm}",
     "{issuer}\n{address}\n\nBULLETIN DE PAIE - {month} {year}\nSalariée : {holder}\nMatricule : {customer}\n"
     "Emploi : [graphiste|cheffe de projet]\n\nSalaire de base : {amount}\nCotisations sociales et CSG/CRDS\n"
     "Impôt sur le revenu prélevé à la source : {tax_paid}\nNet à payer : {pay}\n"
     "Virement le {dnum} sur {own_iban}"},

    // Bank statements.
    {"bank", en, "", "[statement|Shannon statement]_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nSTATEMENT OF ACCOUNT\nAccount: Current account {own_iban}\n"
     "Statement date: {date}\nStatement no. {small}\n\nDate  Details  Amount\n{debits}"
     "Closing balance: {amount}\n\nSortcode 93-11-52. Deposits are protected up to EUR 100,000."},
    {"bank", nl, "[Rekeningafschrift|Bankafschrift] {month} {year}", "[rekeningafschrift|afschrift]_{year}-{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nREKENINGAFSCHRIFT\nBetaalrekening {own_iban}\n"
     "Datum: {date}\nAfschriftnummer: {small}\n\nDatum  Omschrijving  Bedrag\n{debits}"
     "Nieuw saldo: {amount}\n\nVragen? Bel de Noordbank klantenservice."},
    {"bank", de, "[Kontoauszug|Kontoauszug Girokonto] {month} {year}", "Kontoauszug_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nKONTOAUSZUG Nr. {small}\nGirokonto IBAN {own_iban}\n"
     "Auszugsdatum: {dnum}\n\nBuchung  Verwendungszweck  Betrag\n{debits}"
     "Neuer Kontostand: {amount}\n\nBitte prüfen Sie die Buchungen; Einwendungen innerhalb von sechs Wochen."},
    {"bank", fr, "[Relevé de compte|Relevé bancaire] {month} {year}", "releve_{year}_{mm}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nRELEVÉ DE COMPTE N° {small}\nCompte courant {own_iban}\n"
     "Date d'arrêté : {dlong}\n\nDate  Libellé  Montant\n{debits}Nouveau solde créditeur : {amount}"},

    // Car insurance.
    {"carins", en, "", "[car insurance|motor policy]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nMOTOR INSURANCE - SCHEDULE AND CERTIFICATE\n"
     "Policy number: {number}\nDate of issue: {dlong}\n\nVehicle: Skoda Octavia 1.6 TDI, registration {plate}\n"
     "Cover: Comprehensive, named drivers {holder} and Sabine Keller\nPeriod of insurance: {start} to {end}\n"
     "No claims bonus: 5 years\nAnnual premium: {amount}, payable monthly at {monthly}\n"
     "Display the insurance disc on the windscreen of the vehicle."},
    {"carins", nl, "[Polisblad autoverzekering|Autoverzekering] {year}", "[autoverzekering|polis auto]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nPOLISBLAD AUTOVERZEKERING\nPolisnummer: {number}\n"
     "Datum: {dlong}\n\nKenteken: {plate}\nMerk en type: Volkswagen Golf Variant\nDekking: [WA + beperkt "
     "casco|allrisk]\nIngangsdatum: {start}\nContractvervaldatum: {end}\nSchadevrije jaren: 9\n"
     "Premie per maand: {monthly}\nJaarpremie: {amount}\nDe premie wordt maandelijks afgeschreven van "
     "{own_iban}."},
    {"carins", de, "[Versicherungsschein Kfz|Kfz-Versicherung] {year}", "[Kfz Versicherung|Versicherungsschein]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nVERSICHERUNGSSCHEIN KRAFTFAHRTVERSICHERUNG\n"
     "Versicherungsnummer: {number}\nDatum: {dnum}\n\nAmtliches Kennzeichen: {plate}\n"
     "Fahrzeug: Opel Astra Sports Tourer\nUmfang: Kfz-Haftpflicht und Teilkasko, SF-Klasse 8\n"
     "Versicherungsbeginn: {start}, Ablauf: {end}\nJahresbeitrag: {amount}\nDer Beitrag wird von {own_iban} "
     "abgebucht."},
    {"carins", fr, "[Attestation d'assurance auto|Assurance automobile] {year}",
     "[assurance auto|attestation auto]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nCONTRAT ASSURANCE AUTOMOBILE - CONDITIONS PARTICULIÈRES\n"
     "N° de contrat : {number}\nDate : {dlong}\n\nVéhicule : Renault Clio, immatriculé {plate}\n"
     "Formule : Tous risques, bonus 0,50\nEffet : {start}, échéance : {end}\nCotisation annuelle : {amount}\n"
     "Prélèvement mensuel de {monthly} sur {own_iban}."},

    // Home insurance.
    {"homeins", en, "", "[home insurance|house policy]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nHOME INSURANCE POLICY SCHEDULE\nPolicy number: {number}\n"
     "Date: {dlong}\n\nInsured address: {home}\nBuildings: not insured (rented property)\n"
     "Contents sum insured: EUR 45,000, accidental damage included\nPeriod: {start} to {end}\n"
     "Annual premium: {amount}"},
    {"homeins", nl, "[Polis inboedelverzekering|Woonverzekering] {year}", "[inboedelverzekering|woonpolis]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nPOLISBLAD WOONVERZEKERING\nPolisnummer: {number}\n"
     "Datum: {dlong}\n\nRisicoadres: {home}\nDekking: inboedel extra uitgebreid, glas, aansprakelijkheid "
     "particulieren\nVerzekerd bedrag inboedel: EUR 60.000\nIngangsdatum: {start}\nPremie per jaar: {amount}\n"
     "Eigen risico: EUR 0"},
    {"homeins", fr, "[Assurance habitation|Avis d'échéance habitation] {year}",
     "[assurance habitation|multirisque]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nASSURANCE MULTIRISQUE HABITATION - AVIS D'ÉCHÉANCE\n"
     "Contrat n° {number}\nDate : {dlong}\n\nRésidence secondaire : {home}, maison 5 pièces\n"
     "Garanties : incendie, dégâts des eaux, tempête, vol, responsabilité civile\nPériode : du {start} au "
     "{end}\nCotisation annuelle TTC : {amount}"},

    // Health insurance.
    {"healthins", en, "", "[health insurance|VitaCare]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nYOUR HEALTH INSURANCE RENEWAL\nMembership number: {customer}\n"
     "Date: {dlong}\n\nPlan: [Family Care 2|Essential Plus] for {holder}, Maarten de Vries, Lotte and Jonas\n"
     "Renewal date: {start}\nAnnual premium: {amount} (after tax relief at source)\n"
     "Cover includes hospital, day-to-day GP and dental benefits."},
    {"healthins", nl, "[Polis zorgverzekering|Zorgpolis] {year}", "[zorgverzekering|polis Zorgzeker]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nUW ZORGPOLIS {year}\nRelatienummer: {customer}\n"
     "Datum: {dlong}\n\nBasisverzekering Zorgzeker Natura\nAanvullend: [Tand Extra 250|Fysio Plus]\n"
     "Verplicht eigen risico: EUR 385\nIngangsdatum: {start}\nPremie per maand: {monthly}\n"
     "Kinderen tot 18 jaar zijn gratis meeverzekerd."},
    {"healthins", de, "[Krankenversicherung Beitragsbescheid|Mitgliedsbescheinigung] {year}",
     "[Krankenkasse|Beitrag Krankenversicherung]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nIHRE KRANKENVERSICHERUNG {year}\nVersichertennummer: "
     "{customer}\nDatum: {dnum}\n\nMitgliedschaft: versicherungspflichtig beschäftigt\n"
     "Familienversicherung: Lotte de Vries, Jonas de Vries\nZusatzbeitrag: 1,3 %\nIhr Jahresbeitrag: {amount}"},
    {"healthins", fr, "[Mutuelle santé|Carte de tiers payant] {year}", "[mutuelle|mutuelle sante]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nVOTRE CONTRAT COMPLÉMENTAIRE SANTÉ\nN° adhérent : {customer}\n"
     "Date : {dlong}\n\nFormule : [Équilibre|Confort] individuelle\nEffet : {start}\n"
     "Cotisation annuelle : {amount}, soit {monthly} par mois\nCarte de tiers payant jointe."},

    // Tax.
    {"tax", en, "", "[tax assessment|tax letter]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nNOTICE OF ASSESSMENT - INCOME TAX {year}\n"
     "PPS number: 7654321WA\nDate of issue: {dlong}\nReference: {number}\n\n"
     "Total income: {deposit}\nTax credits: personal, employee\nTax due: {amount}\n"
     "[Balance to be refunded: {old}|Balance payable by {due}: {old}]\n"
     "If you disagree with this assessment you may appeal within 30 days."},
    {"tax", nl, "[Aanslag gemeentelijke belastingen|WOZ-beschikking en aanslag] {year}",
     "[aanslag belastingen|WOZ]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nAANSLAGBILJET GEMEENTELIJKE BELASTINGEN {year}\n"
     "Aanslagnummer: {number}\nDagtekening: {dlong}\n\nWOZ-waarde per 1 januari: EUR 412.000\n"
     "Onroerendezaakbelasting eigenaren, afvalstoffenheffing, rioolheffing\nTotaal aanslag: {amount}\n"
     "U betaalt in 10 termijnen via automatische incasso van {own_iban}.\n"
     "Bezwaar maken kan binnen zes weken na de dagtekening."},
    {"tax", de, "[Einkommensteuerbescheid|Steuerbescheid] {year}", "[Steuerbescheid|Finanzamt]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nBESCHEID FÜR {year} ÜBER EINKOMMENSTEUER UND "
     "SOLIDARITÄTSZUSCHLAG\nSteuernummer: 201/5{small}/3\nDatum: {dnum}\n\nZu versteuerndes Einkommen: "
     "{deposit}\nFestgesetzte Einkommensteuer: {amount}\n[Erstattung: {old}|Nachzahlung bis {due}: {old}]\n"
     "Rechtsbehelfsbelehrung: Einspruch innerhalb eines Monats."},
    {"tax", fr, "[Avis de taxe foncière|Avis d'impôt] {year}", "[taxe fonciere|avis impot]_{year}",
     "{issuer}\n{address}\n\n{holder}\n{home}\n\nAVIS DE TAXE FONCIÈRE {year}\nRéférence de l'avis : "
     "{number}\nDate d'établissement : {dlong}\n\nPropriété : {home}\nBase d'imposition : {deposit}\n"
     "Taxe foncière sur les propriétés bâties, taxe d'enlèvement des ordures ménagères\n"
     "Montant à payer : {amount}\nDate limite de paiement : {due}"},

    // School.
    {"school", en, "", "[school letter|letter from school]_{year}_{mm}",
     "{issuer}\n{address}\n\n{dlong}\n\nDear parents of {first},\n\n[We are delighted to confirm the school "
     "tour to the Natural History Museum on the last Friday of the month. The cost is {amount}, payable to "
     "the school office.|Parent-teacher meetings for {first}'s class will take place next week; please "
     "book a time with the class teacher.|School will close early for the mid-term break. Please collect "
     "{first} at 12 noon.]\n\nKind regards,\nMs Nolan, Principal"},
    {"school", nl, "[Brief van school|Nieuwsbrief school] {month} {year}", "[brief school|schoolreis]_{year}-{mm}",
     "{issuer}\n{address}\n\n{dlong}\n\nBeste ouders/verzorgers van {first},\n\n[Op donderdag gaat groep 5 op "
     "schoolreis naar het openluchtmuseum. De ouderbijdrage voor de schoolreis is {amount}.|De "
     "tienminutengesprekken over het rapport van {first} zijn volgende week.|Wij vragen de vrijwillige "
     "ouderbijdrage van {amount} per kind over te maken op {iban}.]\n\nMet vriendelijke groet,\n"
     "Juf Marieke, groepsleerkracht"},
    {"school", de, "[Elternbrief|Schreiben der Schule] {month} {year}", "[Elternbrief|Schule]_{year}_{mm}",
     "{issuer}\n{address}\n\n{dnum}\n\nLiebe Eltern von {first},\n\n[die Klasse 2b fährt am Freitag in den "
     "Zoo. Bitte geben Sie {amount} für Eintritt und Bus mit.|der Elternsprechtag findet nächste Woche "
     "statt.|bitte denken Sie an die Anmeldung zur Ganztagsbetreuung.]\n\nMit freundlichen Grüßen\n"
     "Frau Schmitt, Klassenlehrerin"},
    {"school", fr, "[Inscription stage de voile|Lettre école de voile] {year}",
     "[stage voile|inscription voile]_{year}",
     "{issuer}\n{address}\n\nLe {dlong}\n\nMadame, Monsieur,\n\nNous confirmons l'inscription de {first} au "
     "stage de voile Optimist du lundi au vendredi en {month}. Montant du stage : {amount}.\n"
     "Merci de fournir un certificat médical et une attestation de natation.\n\nCordialement,\n"
     "Le moniteur responsable"},

    // Doctor.
    {"doctor", en, "", "[doctor letter|GP referral]_{year}_{mm}",
     "{issuer}\n{address}\n\n{dlong}\n\nRe: {holder}, date of birth 12/05/2016\n\n[Referral to the ENT "
     "outpatient clinic for recurrent ear infections. Thank you for seeing this boy.|Vaccination record: "
     "MMR second dose given today, batch 4471B.|Fit note: {first} was unwell and unable to attend school for "
     "three days.]\n\nYours sincerely,\nDr Aoife Brennan, General Practitioner"},
    {"doctor", nl, "[Brief huisarts|Verwijsbrief] {year}", "[verwijsbrief|brief huisarts]_{year}-{mm}",
     "{issuer}\n{address}\n\nUtrecht, {dlong}\n\nBetreft: {holder}, geboren 03-02-2013\n\n[Verwijzing naar "
     "de kinderarts in verband met aanhoudende buikpijnklachten.|Uitslag bloedonderzoek: geen afwijkingen.|"
     "Verwijzing naar de fysiotherapeut voor klachten van de knie na sporten.]\n\nMet collegiale groet,\n"
     "M. Jansen, huisarts"},
    {"doctor", de, "[Arztbrief|Ärztliche Bescheinigung] {year}", "[Arztbrief|Attest]_{year}_{mm}",
     "{issuer}\n{address}\n\nAachen, {dnum}\n\nPatient: {holder}, geb. 12.05.2016\n\n[Überweisung an den "
     "Facharzt für HNO wegen wiederkehrender Mittelohrentzündung.|Ärztliche Bescheinigung: {first} war vom "
     "Schulbesuch befreit.|Impfbescheinigung: Masernschutz vollständig.]\n\nMit freundlichen Grüßen\n"
     "Dr. med. Ulrike Hahn, Fachärztin für Allgemeinmedizin"},
    {"doctor", fr, "[Certificat médical|Lettre du médecin] {year}", "[certificat medical|ordonnance]_{year}",
     "{issuer}\n{address}\n\nCarnac, le {dlong}\n\nPatient : {holder}, né le 12/05/2016\n\n[Certificat de "
     "non contre-indication à la pratique de la voile.|Ordonnance : amoxicilline 500 mg, trois fois par jour "
     "pendant six jours.|Je soussigné certifie avoir examiné l'enfant ce jour.]\n\nDr Yann Le Bihan, médecin "
     "généraliste"},

    // Receipts.
    {"receipt", en, "", "[receipt|{issuer} receipt]_{year}_{mm}",
     "{issuer}\n{address}\n\nRECEIPT  {dnum} 14:22  Till 3\n{what}\n"
     "Subtotal: {net_amount}\nVAT: {vat}\nTOTAL: {amount}\nPaid: card ****4412\nReceipt no. {number}\n"
     "Keep your receipt for returns and warranty claims."},
    {"receipt", nl, "[Kassabon|Aankoopbon] {issuer}", "[kassabon|bon {issuer}]_{year}-{mm}",
     "{issuer}\n{address}\n\nKASSABON  {dnum}  Kassa 2\n{what}\nSubtotaal: {net_amount}\nBTW 21%: {vat}\n"
     "TOTAAL: {amount}\nBetaald met PIN\n"
     "Bonnummer {number}\nBewaar deze bon als garantiebewijs."},
    {"receipt", de, "[Kassenbon|Quittung] {issuer}", "[Kassenbon|Quittung]_{year}_{mm}",
     "{issuer}\n{address}\n\nKASSENBON  {dnum}\n{what}\nNetto: {net_amount}\nMwSt 19 %: {vat}\nSUMME: "
     "{amount}\nGegeben EC-Karte\nBon-Nr. {number}\nUmtausch nur mit Kassenbon."},
    {"receipt", fr, "[Ticket de caisse|Facture magasin] {issuer}", "[ticket|ticket {issuer}]_{year}_{mm}",
     "{issuer}\n{address}\n\nTICKET DE CAISSE  {dnum}\n{what}\nTotal HT : {net_amount}\n"
     "TVA 20 % : {vat}\nTOTAL TTC : {amount}\nPayé par carte bancaire\nTicket n° {number}"},

    // Warranties.
    {"warranty", en, "", "[warranty|guarantee {issuer}]",
     "{issuer}\n{address}\n\nWARRANTY CERTIFICATE\nProduct: {what}\nSerial number: KS{number}\n"
     "Date of purchase: {dlong}\nPurchase price: "
     "{amount}\n\nThis product is guaranteed against defects in materials and workmanship for two years "
     "from the date of purchase. Extended warranty of five years registered to {holder}."},
    {"warranty", nl, "[Garantiebewijs|Garantiecertificaat] {issuer}", "[garantiebewijs|garantie]_{year}",
     "{issuer}\n{address}\n\nGARANTIEBEWIJS\nArtikel: {what}\nSerienummer: {number}\nAankoopdatum: {dlong}\n"
     "Aankoopprijs: {amount}\n\n"
     "Op dit product geldt 2 jaar fabrieksgarantie plus 3 jaar extra garantie van {issuer}. "
     "Bewaar dit bewijs samen met de kassabon."},
    {"warranty", de, "[Garantieschein|Garantiekarte] {issuer}", "[Garantie|Garantieschein]_{year}",
     "{issuer}\n{address}\n\nGARANTIEURKUNDE\nGerät: {what}\nSeriennummer: {number}\nKaufdatum: {dnum}\n"
     "Kaufpreis: {amount}\n\n"
     "Wir gewähren 5 Jahre Herstellergarantie ab Kaufdatum. Bitte bewahren Sie diese Urkunde mit dem "
     "Kaufbeleg auf."},
    {"warranty", fr, "[Certificat de garantie|Bon de garantie] {issuer}", "[garantie|bon garantie]_{year}",
     "{issuer}\n{address}\n\nCERTIFICAT DE GARANTIE\nProduit : {what}\nN° de série : {number}\n"
     "Date d'achat : {dlong}\nPrix : {amount}\n\n"
     "Garantie légale de conformité de deux ans et garantie commerciale de trois ans."},

    // Manuals.
    {"manual", en, "", "[manual|user guide] {issuer}",
     "{issuer}\n\n[USER MANUAL|OWNER'S MANUAL|QUICK START GUIDE] - {what}\n\nSafety instructions\n"
     "Read all instructions before first use and keep this "
     "manual for future reference.\f1. Installation\nConnect the appliance to the mains and to the water or "
     "network supply as shown.\n2. Daily use\nSelect a programme and press Start. The display shows the "
     "remaining time.\f3. Cleaning and maintenance\nClean the filter every month.\n4. Troubleshooting\n"
     "Error E4: check the water supply. Error E9: contact customer service.\n5. Warranty: see the enclosed "
     "warranty card."},
    {"manual", nl, "[Handleiding|Gebruiksaanwijzing] {issuer}", "[handleiding|gebruiksaanwijzing] {issuer}",
     "{issuer}\n\n[GEBRUIKSAANWIJZING|HANDLEIDING] {what}\n\n"
     "Veiligheidsvoorschriften\nLees deze handleiding zorgvuldig door voordat u het apparaat in gebruik "
     "neemt.\f1. Installatie en aansluiting\n2. Dagelijks gebruik: temperatuur instellen, accu opladen\n"
     "3. Reiniging en onderhoud\f4. Storingen verhelpen\nFoutcode F2: neem contact op met de klantenservice.\n"
     "5. Garantievoorwaarden"},
    {"manual", de, "[Bedienungsanleitung|Gebrauchsanweisung] {issuer}",
     "[Bedienungsanleitung|Anleitung] {issuer}",
     "{issuer}\n\n[BEDIENUNGSANLEITUNG|GEBRAUCHSANWEISUNG] {what}\n\nSicherheitshinweise\n"
     "Lesen Sie die Anleitung vor dem ersten "
     "Gebrauch vollständig.\f1. Aufstellen und Anschließen\n2. Bedienung\n3. Reinigung und Entkalkung\f"
     "4. Störungen beheben\nFehler E15: Wasserzulauf prüfen.\n5. Garantie und Kundendienst"},
    {"manual", fr, "[Notice d'utilisation|Mode d'emploi] {issuer}", "[notice|mode d'emploi] {issuer}",
     "{issuer}\n\n[NOTICE D'UTILISATION|MODE D'EMPLOI] - {what}\n\n"
     "Consignes de sécurité\nLisez attentivement cette notice avant la première utilisation.\f"
     "1. Installation\n2. Utilisation quotidienne\n3. Entretien\f4. En cas de panne\n"
     "Code erreur E21 : vérifier la vidange.\n5. Garantie"},
};

}  // namespace

// The span takes its length from the array, so a new entry is included without a count to update.
// It points into constant storage that lasts for the whole program, so callers may keep it and
// need not free anything, but cannot change the entries through it. Because the table is
// constexpr, it is ready even when this is called while other globals are still being initialised.
// Entries come in table order, grouped by subject; the array itself is private to this source
// file, which makes this function the way to reach it from elsewhere.
std::span<const Template> relevance_texts() { return kTexts; }

}  // namespace cartulo::testing
