#include "relevance_requests.h"

#include <algorithm>

#include "cartulo/search.h"
#include "relevance_vault.h"

namespace cartulo::testing {

namespace {

using enum RequestKind;

// The family dentist's invoices, not the orthodontist's.
const std::vector<std::string_view> kOudegracht{"nl-dentist-2020-*", "nl-dentist-2021-*", "nl-dentist-2022-05",
                                                "nl-dentist-2023-02", "nl-dentist-2023-11", "nl-dentist-2024-*"};

// Written as an assistant writes a search when a person asks; the accepted documents judged by
// what each document is, not by what a search finds in it.
const std::vector<RelevanceRequest> kRequests = {
    // One keyword: the word a person would type into the application's own search box.
    {one_keyword, "energierekening", {"nl-energy-*"}},
    {one_keyword, "tandarts", {"nl-dentist-*"}},
    {one_keyword, "Zahnarzt", {"de-dentist-*"}},
    {one_keyword, "payslip", {"*-payslip-*"}},
    {one_keyword, "huurovereenkomst", {"nl-lease-*"}},
    {one_keyword, "Mietvertrag", {"de-lease-*"}},
    {one_keyword, "Kontoauszug", {"de-bank-*"}},
    {one_keyword, "zorgverzekering", {"nl-healthins-*"}},
    {one_keyword, "autoverzekering", {"nl-carins-*"}},
    {one_keyword, "Nebenkosten", {"de-water-*"}},
    {one_keyword, "quittance", {"fr-rent-*"}},
    {one_keyword, "warranty", {"*-warranty-*"}},
    {one_keyword, "Bedienungsanleitung", {"de-manual-*"}},
    {one_keyword, "kassabon", {"nl-receipt-*"}},
    {one_keyword, "Steuerbescheid", {"de-tax-*"}},
    {one_keyword, "loonstrook", {"nl-payslip-*"}},
    {one_keyword, "verwijsbrief", {"nl-doctor-*"}},
    {one_keyword, "Elternbrief", {"de-school-*"}},
    {one_keyword, "APK", {"nl-garage-*"}},
    {one_keyword, "broadband", {"en-telecom-*"}},
    {one_keyword, "tenancy", {"en-lease-*"}},
    {one_keyword, "inboedelverzekering", {"nl-homeins-*"}},
    {one_keyword, "Mobilfunkvertrag", {"de-contract-2019-02"}},

    // Two to four keywords, spread over the title, the contact, the tags and the pages.
    {keywords, "Voltara factuur 2022", {"nl-energy-2022-*"}},
    {keywords, "Kabelnet internet factuur",
     {"nl-telecom-2020-*", "nl-telecom-2021-*", "nl-telecom-2022-*", "nl-telecom-2023-02"}},
    {keywords, "tandarts nota Oudegracht", kOudegracht},
    {keywords, "Zahnarzt Rechnung Brenner", {"de-dentist-*"}},
    {keywords, "Northgate payslip", {"en-payslip-*"}},
    {keywords, "Polderpolis polis auto", {"nl-carins-*"}},
    {keywords, "Funkwelle Mobilfunk Rechnung", {"de-telecom-*"}},
    {keywords, "brief school Regenboog", {"nl-school-*"}},
    {keywords, "Lumière facture électricité", {"fr-energy-*"}},
    {keywords, "Orbitel facture box", {"fr-telecom-*"}},
    {keywords, "Eaux de l'Armor facture", {"fr-water-*"}},
    {keywords, "Le Goff facture garage", {"fr-garage-*"}},
    {keywords, "bulletin de paie Morvan", {"fr-payslip-*"}},
    {keywords, "Allvera Kfz Versicherung", {"de-carins-*"}},
    {keywords, "Emerald Power bill", {"en-energy-*"}},
    {keywords, "Harbour Dental invoice", {"en-dentist-*"}},
    {keywords, "Clover motor insurance", {"en-carins-*"}},
    {keywords, "Hamerslag kassabon", {"nl-receipt-2021-*", "nl-receipt-2022-08", "nl-receipt-2023-04"}},
    {keywords, "Zorgzeker polis 2023", {"nl-healthins-2023-01"}},
    {keywords, "Domstad huurverhoging", {"nl-rent-*"}},
    {keywords, "Eifelbank Kontoauszug Girokonto", {"de-bank-*"}},
    {keywords, "Technikmarkt Blitz Garantie Fernseher", {"de-warranty-2019-11"}},
    {keywords, "Kerbrat lave-linge notice", {"fr-manual-2023-07"}},
    {keywords, "contrat entretien chaudière", {"fr-contract-2021-10"}},

    // Questions, as a person asks them.
    {question, "which company supplies our electricity",
     {"nl-energy-2023-09", "nl-energy-2024-*", "nl-energy-2025-*", "nl-contract-2023-08"}},
    {question, "wanneer eindigt de huurovereenkomst van ons huis", {"nl-lease-*"}},
    {question, "what is our monthly rent in Utrecht", {"nl-lease-*", "nl-rent-*"}},
    {question, "when does our car insurance renew", {"nl-carins-2024-*", "nl-carins-2025-*"}},
    {question, "how much did the dentist charge in August 2024", {"nl-dentist-2024-08"}},
    {question, "which school does Jonas go to", {"nl-school-*"}},
    {question, "quel est le montant de la taxe foncière", {"fr-tax-*"}},
    {question, "when did we buy the dishwasher", {"en-warranty-2022-06", "de-warranty-2021-03"}},
    {question, "how do I descale the coffee machine", {"de-manual-2022-12"}},
    {question, "what is my salary at Brandsma", {"nl-payslip-2023-*", "nl-payslip-2024-01", "nl-payslip-2024-02"}},
    {question, "welke zorgverzekering hebben wij", {"nl-healthins-*"}},
    {question, "who insures the holiday house in Carnac", {"fr-homeins-*"}},
    {question, "what does error E4 on the dishwasher mean", {"en-manual-2022-06"}},
    {question, "wo ist der Garantieschein vom Geschirrspüler", {"de-warranty-2021-03"}},
    {question, "how much was the water bill for the house in France", {"fr-water-*"}},
    {question, "what is our customer number at Glaslijn",
     {"nl-telecom-2023-05", "nl-telecom-2023-11", "nl-telecom-2024-*", "nl-telecom-2025-*"}},
    {question, "hoeveel kost de schoolreis", {"nl-school-2021-09", "nl-school-2022-03"}},
    {question, "when did we move into the flat in Dublin", {"en-lease-*"}},
    {question, "what is the WOZ value of our house", {"nl-tax-*"}},
    {question, "how much income tax did I pay in Ireland", {"en-tax-*"}},
    {question, "wer war unser Stromanbieter in Aachen", {"de-energy-*"}},
    {question, "do we have home contents insurance", {"*-homeins-*"}},
    {question, "when does my phone contract end", {"de-contract-2019-02", "en-contract-2019-01"}},
    {question, "wat is de opzegtermijn van de kinderopvang", {"nl-contract-2021-01"}},

    // Word forms and plurals the documents do not hold as written.
    {word_forms, "dental invoices", {"*-dentist-*"}},
    {word_forms, "contracts", {"*-contract-*", "*-lease-*"}},
    {word_forms, "energierekeningen", {"nl-energy-*"}},
    {word_forms, "Zahnarztrechnungen", {"de-dentist-*"}},
    {word_forms, "payslips", {"*-payslip-*"}},
    {word_forms, "loonstroken", {"nl-payslip-*"}},
    {word_forms, "Kontoauszüge", {"de-bank-*"}},
    {word_forms, "factures d'eau", {"fr-water-*"}},
    {word_forms, "Shannon Bank statements", {"en-bank-*"}},
    {word_forms, "verzekeringen auto", {"nl-carins-*"}},
    {word_forms, "garden centre receipts", {"en-receipt-2020-04", "en-receipt-2020-06"}},
    {word_forms, "huurverhogingen", {"nl-rent-*"}},
    {word_forms, "quittances de loyer", {"fr-rent-*"}},
    {word_forms, "bulletins de salaire", {"fr-payslip-*"}},
    {word_forms, "Gehaltsabrechnungen", {"de-payslip-*"}},
    {word_forms, "rekeningafschriften", {"nl-bank-*"}},
    {word_forms, "car insurances", {"*-carins-*"}},
    {word_forms, "manuals", {"*-manual-*"}},
    {word_forms, "garantiebewijzen", {"nl-warranty-*"}},
    {word_forms, "school letters", {"*-school-*"}},
    {word_forms, "tandartsnota's", {"nl-dentist-*"}},
    {word_forms, "Stromrechnungen", {"de-energy-*"}},
    {word_forms, "garage invoices", {"*-garage-*"}},

    // Typos in the request (the documents have their own, from recognition).
    {typo, "contents insurnace", {"*-homeins-*"}},
    {typo, "energierekning", {"nl-energy-*"}},
    {typo, "tandars nota", {"nl-dentist-*"}},
    {typo, "Zahnartz Rechnung", {"de-dentist-*"}},
    {typo, "paysilp", {"*-payslip-*"}},
    {typo, "salarisstrok", {"nl-payslip-*"}},
    {typo, "Kontoauzug", {"de-bank-*"}},
    {typo, "huurovereenkomt", {"nl-lease-*"}},
    {typo, "Mietvetrag", {"de-lease-*"}},
    {typo, "warrenty dishwasher", {"en-warranty-2022-06", "de-warranty-2021-03"}},
    {typo, "bedienungsanleitng", {"de-manual-*"}},
    {typo, "zorgverzekring", {"nl-healthins-*"}},
    {typo, "autoverzkering", {"nl-carins-*"}},
    {typo, "Nebenkostenabrechung", {"de-water-*"}},
    {typo, "quitance loyer", {"fr-rent-*"}},
    {typo, "facture electricte", {"fr-energy-*"}},
    {typo, "broadbnd bill", {"en-telecom-*"}},
    {typo, "tenancy agrement", {"en-lease-*"}},
    {typo, "Steuerbeschied", {"de-tax-*"}},
    {typo, "verwijsbreif", {"nl-doctor-*"}},
    {typo, "gebruiksaanwijzig koelkast", {"nl-manual-2022-11"}},
    {typo, "Voltarra",
     {"nl-energy-2020-*", "nl-energy-2021-*", "nl-energy-2022-*", "nl-energy-2023-03", "nl-energy-2023-06"}},

    // Words of another language than the document's.
    {other_language, "water bill", {"*-water-*"}},
    {other_language, "dentist bill Utrecht", {"nl-dentist-*"}},
    {other_language, "rent increase letter", {"nl-rent-*"}},
    {other_language, "health insurance card France", {"fr-healthins-*"}},
    {other_language, "Zahnarztrechnung Dublin", {"en-dentist-*"}},
    {other_language, "facture dentiste Utrecht", {"nl-dentist-*"}},
    {other_language, "Gehaltsabrechnung Brandsma", {"nl-payslip-2023-*", "nl-payslip-2024-01", "nl-payslip-2024-02"}},
    {other_language, "lease contract Aachen", {"de-lease-*"}},
    {other_language, "bank statement Noordbank", {"nl-bank-*"}},
    {other_language, "tax assessment Finanzamt", {"de-tax-*"}},
    {other_language, "property tax France", {"fr-tax-*"}},
    {other_language, "sailing course registration", {"fr-school-*"}},
    {other_language, "fridge manual", {"nl-manual-2022-11"}},
    {other_language, "washing machine warranty", {"nl-warranty-2022-11", "fr-warranty-2023-07"}},
    {other_language, "lawn mower instructions", {"de-manual-2020-05"}},
    {other_language, "garage invoice Aachen", {"de-garage-*"}},
    {other_language, "Krankenversicherung Zorgzeker", {"nl-healthins-*"}},
    {other_language, "energierekening Lumière", {"fr-energy-*"}},
    {other_language, "telefoonrekening Funkwelle", {"de-telecom-*"}},
    {other_language, "factuur tandarts Dublin", {"en-dentist-*"}},
    {other_language, "Kassenbon Brico Océan", {"fr-receipt-2019-05", "fr-receipt-2020-04", "fr-receipt-2021-03"}},
    {other_language, "Mietvertrag Utrecht", {"nl-lease-*"}},
    {other_language, "energy contract Windkracht", {"nl-contract-2023-08"}},

    // Names, amounts, invoice and customer numbers, IBANs and plates, with and without spaces.
    {identifier, "V-376676",
     {"nl-energy-2020-*", "nl-energy-2021-*", "nl-energy-2022-*", "nl-energy-2023-03", "nl-energy-2023-06"}},
    {identifier, "2022-0383", {"nl-energy-2022-06"}},
    {identifier, "F22330202", {"nl-dentist-2022-05"}},
    {identifier, "Rechnung 18380202", {"de-dentist-2020-01"}},
    {identifier, "invoice 98380165", {"en-garage-2019-11"}},
    {identifier, "392,93", {"nl-energy-2022-06"}},
    {identifier, "EUR 1,199.88", {"en-garage-2019-11"}},
    {identifier, "2 434,87 €", {"fr-tax-2023-09"}},
    {identifier, "1.815,00", {"nl-lease-2020-08"}},
    {identifier, "GZ-482-K", {"nl-carins-*", "nl-garage-*"}},
    {identifier, "GZ482K", {"nl-carins-*", "nl-garage-*"}},
    {identifier, "AC SK 4821", {"de-carins-*", "de-garage-*"}},
    {identifier, "FG482KL", {"fr-carins-*", "fr-garage-*"}},
    {identifier, "191-D-48213", {"en-carins-*", "en-garage-*"}},
    {identifier, "NL31 VLTB 1722 7625 38", {"nl-lease-2020-08"}},
    {identifier, "IE92SHAN36511538532550", {"en-lease-2019-01"}},
    {identifier, "NL02VLTB4575425002", kOudegracht},
    {identifier, "Dr Brenner", {"de-dentist-*"}},
    {identifier, "Fitzgerald Motor Works", {"en-garage-*"}},
    {identifier, "Zorggroep Lindenhof",
     {"nl-payslip-2024-06", "nl-payslip-2024-09", "nl-payslip-2024-12", "nl-payslip-2025-*"}},
    {identifier, "Le Bihan", {"fr-doctor-*"}},
    {identifier, "H-885062", {"en-dentist-*"}},

    // Dates: years, months in each language, dates as written.
    {date, "energierekening 2022", {"nl-energy-2022-*"}},
    {date, "Stromrechnung 2020", {"de-energy-2020-*"}},
    {date, "loonstrook maart 2023", {"nl-payslip-2023-03"}},
    {date, "salary slip October 2023", {"nl-payslip-2023-10", "de-payslip-2023-10"}},
    {date, "Kontoauszug Juni 2019", {"de-bank-2019-06"}},
    {date, "bank statement November 2023", {"nl-bank-2023-11"}},
    {date, "internet bill June 2022", {"nl-telecom-2022-06", "fr-telecom-2022-06"}},
    {date, "tandarts 2023", {"nl-dentist-2023-*"}},
    {date, "garage invoice 2023", {"nl-garage-2023-*", "fr-garage-2023-*"}},
    {date, "tandarts augustus 2021", {"nl-dentist-2021-08"}},
    {date, "water 2024", {"nl-water-2024-*", "fr-water-2024-*"}},
    {date, "Zahnarzt Januar 2020", {"de-dentist-2020-01"}},
    {date, "facture électricité 2024", {"fr-energy-2024-*"}},
    {date, "taxe foncière 2021", {"fr-tax-2021-*"}},
    {date, "zorgpolis 2025", {"nl-healthins-2025-*"}},
    {date, "Gehaltsabrechnung 2022", {"de-payslip-2022-*"}},
    {date, "bulletin de paie septembre 2024", {"fr-payslip-2024-09"}},
    {date, "Rechnung vom 09.01.2020", {"de-dentist-2020-01"}},
    {date, "factuur 16 januari 2023", {"nl-garage-2023-01"}},
    {date, "bills April 2020", {"*-energy-2020-04", "*-telecom-2020-04", "*-dentist-2020-04"}},
    {date, "school letter September 2022", {"nl-school-2022-09"}},
    {date, "car insurance 2024", {"nl-carins-2024-*", "fr-carins-2024-*"}},
};

// Whether `pattern`, where '*' stands for any run of characters, matches all of `text`.
bool matches(std::string_view pattern, std::string_view text) {
    size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    if (!text.starts_with(pattern.substr(0, star))) return false;
    std::string_view rest = pattern.substr(star + 1);
    for (size_t from = star; from <= text.size(); ++from)
        if (matches(rest, text.substr(from))) return true;
    return false;
}

// `on` is the connection or the store handle the search runs on.
Result<std::vector<Answer>> answer_all(auto& on) {
    std::vector<Answer> answers;
    for (const RelevanceRequest& request : kRequests) {
        auto results = search_documents(on, request.query, relevance_vault_id, 10);
        if (!results) return std::unexpected(results.error());
        answers.push_back({&request, std::move(*results)});
    }
    return answers;
}

}  // namespace

std::string_view kind_name(RequestKind kind) {
    switch (kind) {
        case one_keyword: return "one keyword";
        case keywords: return "keywords";
        case question: return "question";
        case word_forms: return "word forms";
        case typo: return "typos";
        case other_language: return "another language";
        case identifier: return "names and numbers";
        case date: return "dates";
    }
    return "?";
}

std::span<const RelevanceRequest> relevance_requests() { return kRequests; }

bool accepts(const RelevanceRequest& request, std::string_view doc_id) {
    return std::any_of(request.accepted.begin(), request.accepted.end(),
                       [&](std::string_view pattern) { return matches(pattern, doc_id); });
}

Result<std::vector<Answer>> answer_requests(Connection& db) { return answer_all(db); }
Result<std::vector<Answer>> answer_requests(Store& store) { return answer_all(store); }

int first_accepted_place(const Answer& answer, double min_score) {
    int place = 0;
    for (const SearchResult& r : answer.results) {
        if (r.score < min_score) continue;
        ++place;
        if (accepts(*answer.request, r.doc_id)) return place;
    }
    return 0;
}

bool answered_empty(const Answer& answer, double min_score) {
    return std::none_of(answer.results.begin(), answer.results.end(),
                        [&](const SearchResult& r) { return r.score >= min_score; });
}

Figures figures(std::span<const Answer> answers, double min_score, std::optional<RequestKind> kind) {
    Figures f;
    for (const Answer& a : answers) {
        if (kind && a.request->kind != *kind) continue;
        ++f.requests;
        int place = first_accepted_place(a, min_score);
        if (place && place <= 5) ++f.found_in_five;
        if (place) f.reciprocal_places += 1.0 / place;
        if (answered_empty(a, min_score)) ++f.empty;
    }
    return f;
}

}  // namespace cartulo::testing
