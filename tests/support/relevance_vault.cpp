/*
 * Generates the paper archive of one family in four languages as documents in memory, then writes
 * them to a database in one transaction. relevance_documents() walks kSeries and gives each dated
 * item an id, and document() seeds a generator from that id to draw its date, facts, file name,
 * metadata and pages. facts() holds steady what a supplier repeats from one document to the next,
 * while expand() and slot() turn template texts into prose. A document takes its draws from one
 * Rng in turn, so adding, dropping or moving a draw changes what follows it in that document.
 * write_relevance_vault() takes the finished list and draws nothing at random.
 */
#include "relevance_vault.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "relevance_texts.h"
#include "rng.h"

namespace cartulo::testing {

namespace {

// Indexed by Lang, so the codes must keep the enum's order. A code goes into document ids, folder
// names and the series seed in facts(), so changing one changes the generated content as well as
// the label.
constexpr std::array<std::string_view, 4> kLangCode{"en", "nl", "de", "fr"};

// The outer index is Lang and the inner one is the month minus one, as Date counts months from 1.
constexpr std::array<std::array<std::string_view, 12>, 4> kMonths{{
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober", "november",
     "december"},
    {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
     "Dezember"},
    {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre",
     "décembre"},
}};

// Looked up by the document's own language, which stands for the country, even when a title is
// rendered in English.
constexpr std::array<std::string_view, 4> kHomeAddress{
    "14 Ashfield Road, Ranelagh, Dublin 6", "Lindelaan 14, 3581 KT Utrecht", "Brunnenstraße 7, 52062 Aachen",
    "3 impasse des Mouettes, 56340 Carnac"};

// The family's car in each country, as its plate is written there.
constexpr std::array<std::string_view, 4> kPlate{"191-D-48213", "GZ-482-K", "AC-SK 4821", "FG-482-KL"};

// Months run from 1 to 12 and days from 1. Nothing checks a Date when it is built, so arithmetic
// goes through add_months() and add_days(), which keep it within the calendar.
struct Date {
    int y, m, d;
};

// The month must be 1 to 12, since it indexes the table directly. The leap rule gives February 29
// days in 2020 and 2000 but 28 in 2100.
int days_in_month(int y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Counts months from year zero, so a shift carries into the year and a negative n works too:
// January 2021 less one gives 2020 * 12 + 11, which is December 2020.
Date add_months(Date t, int n) {
    int months = t.y * 12 + (t.m - 1) + n;
    // The day is cut to the length of the target month, so 31 January 2019 plus one month is 28
    // February 2019 and not a date in March.
    return {months / 12, months % 12 + 1, std::min(t.d, days_in_month(months / 12, months % 12 + 1))};
}

// Accepts a negative n as well as a positive one; the loop for the other direction then does
// nothing.
Date add_days(Date t, int n) {
    // Takes off whole months while the day lies past the current one: 25 December plus 14 starts
    // as day 39, loses 31 and becomes 8 January of the next year.
    for (t.d += n; t.d > days_in_month(t.y, t.m);) {
        t.d -= days_in_month(t.y, t.m);
        if (++t.m > 12) t.m = 1, ++t.y;
    }
    // Going back, the month must step before its length is added, because the days borrowed are
    // those of the earlier month: 1 June less one day is day 0, then 31 May.
    while (t.d < 1) {
        if (--t.m < 1) t.m = 12, --t.y;
        t.d += days_in_month(t.y, t.m);
    }
    return t;
}

// The result is cut at 95 characters, so this is for short pieces such as dates and numbers. The
// arguments reach a C variadic call, so a string must be passed as c_str() and a 64-bit value cast
// to int for %d.
std::string format(const char* pattern, auto... args) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, args...);
    return buf;
}

// The zero padding makes these strings sort in date order.
std::string iso(Date t) { return format("%04d-%02d-%02d", t.y, t.m, t.d); }

// Spells the month in the rendering language, which may differ from that of the document.
std::string long_date(Date t, Lang lang) {
    std::string month(kMonths[lang][t.m - 1]);
    switch (lang) {
        case en: return format("%d %s %d", t.d, month.c_str(), t.y);
        case de: return format("%d. %s %d", t.d, month.c_str(), t.y);
        // French writes the first of a month as an ordinal, so day 1 becomes "1er" and the other
        // days stay plain numbers.
        case fr: return (t.d == 1 ? std::string("1er") : std::to_string(t.d)) + " " + month + " " + std::to_string(t.y);
        case nl: break;
    }
    return format("%d %s %d", t.d, month.c_str(), t.y);
}

std::string numeric_date(Date t, Lang lang) {
    // Dutch uses dashes, German uses dots, and English and French share slashes. The day comes
    // first in all of them.
    const char* pattern = lang == nl ? "%02d-%02d-%04d" : lang == de ? "%02d.%02d.%04d" : "%02d/%02d/%04d";
    return format(pattern, t.d, t.m, t.y);
}

// Thousands grouped with `group`, then the decimal mark and the cents.
std::string grouped(int64_t cents, std::string_view group, char mark) {
    // Amounts are whole cents and zero or more, so division and remainder split them exactly with
    // no rounding.
    std::string units = std::to_string(cents / 100), out;
    for (size_t i = 0; i < units.size(); ++i) {
        // A separator goes in where the digits still to come make full groups of three. For
        // 1234567 that is at i = 1 with six left and at i = 4 with three left, giving 1,234,567.
        // The test on i keeps one from standing in front of the first digit.
        if (i && (units.size() - i) % 3 == 0) out += group;
        out += units[i];
    }
    return out + mark + format("%02d", static_cast<int>(cents % 100));
}

// English, Dutch and German amounts take one draw to choose between the euro sign and EUR, while
// French ones take none. The same amount can therefore be written in two ways within one document.
std::string money(int64_t cents, Lang lang, Rng& rng) {
    switch (lang) {
        case en: return (rng.chance(50) ? "€" : "EUR ") + grouped(cents, ",", '.');
        case nl: return (rng.chance(70) ? "€ " : "EUR ") + grouped(cents, ".", ',');
        case de: return grouped(cents, ".", ',') + (rng.chance(60) ? " €" : " EUR");
        case fr: break;
    }
    return grouped(cents, " ", ',') + " €";
}

// Turns a text into a seed: each byte is mixed in by exclusive or and then spread by a
// multiplication that wraps at 64 bits. Bytes are read as unsigned so that those of accented
// letters do not sign-extend. Changing either constant changes the content of the whole vault.
uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// An IBAN of `country` with its check digits from `bban` (ISO 13616: letters as 10..35, the
// number mod 97 taken digit by digit).
std::string iban(std::string_view country, const std::string& bban) {
    // The country and two zeros go behind the account part before letters become numbers, so NL00
    // ends as 232100. Only capitals and digits may occur in `bban`; another character would enter
    // the sum as if it were a digit.
    std::string digits;
    for (char c : bban + std::string(country) + "00")
        digits += c >= 'A' && c <= 'Z' ? std::to_string(c - 'A' + 10) : std::string(1, c);
    int rest = 0;
    // The full number is too long for an integer type, but the remainder never exceeds 96, so each
    // step stays at or below 969.
    for (char c : digits) rest = (rest * 10 + (c - '0')) % 97;
    // The remainder is 0 to 96, so the check digits run from 98 down to 02 and the padding keeps
    // them two characters wide.
    return std::string(country) + format("%02d", 98 - rest) + bban;
}

// Returned as text, so leading zeros survive and the length is exactly n.
std::string digits(Rng& rng, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + rng.below(10));
    return out;
}

// An account in the country of `lang`; `bank` names a Dutch or Irish bank by its four letters.
std::string account(Lang lang, std::string_view bank, Rng& rng) {
    // The digit counts give each country's full length once the country code and check digits are
    // added: 22 for Ireland, 18 for the Netherlands, 22 for Germany and 27 for France. `bank` has
    // no effect on German and French accounts, whose bank codes are digits.
    switch (lang) {
        case en: return iban("IE", std::string(bank) + digits(rng, 14));
        case nl: return iban("NL", std::string(bank) + digits(rng, 10));
        case de: return iban("DE", digits(rng, 18));
        case fr: break;
    }
    return iban("FR", digits(rng, 23));
}

// The family's own account in the country of `lang`, at Shannon Bank in Ireland and Noordbank
// in the Netherlands.
const std::string& own_account(Lang lang) {
    // Built once on first use and kept for the life of the program, so the reference returned
    // stays valid and the family has one account per country in all its documents.
    static const std::array<std::string, 4> accounts = [] {
        std::array<std::string, 4> out;
        for (Lang lang : {en, nl, de, fr}) {
            // Seeded apart from the documents, so the accounts do not depend on which document
            // asks first.
            Rng rng(fnv1a("family") + lang);
            out[lang] = account(lang, lang == en ? "SHAN" : "NOOR", rng);
        }
        return out;
    }();
    return accounts[lang];
}

// Groups of four, as an IBAN is printed on paper.
std::string spaced(std::string_view account) {
    std::string out;
    for (size_t i = 0; i < account.size(); ++i) {
        // The last group may be shorter: the 18 characters of a Dutch IBAN print as four groups of
        // four and one of two.
        if (i && i % 4 == 0) out += ' ';
        out += account[i];
    }
    return out;
}

// What every document of a kind shares, whatever its language.
struct Kind {
    // Ties three tables together: a Series and a Template name their kind by this same key.
    std::string_view key;
    std::string_view english_title;  // template, rendered in English
    // Also the tail of the category id, which document() and write_relevance_vault() build in the
    // same way. Several kinds may share one category.
    std::string_view category;
    // document() leaves out an empty entry, so a kind can carry a single tag.
    std::array<std::string_view, 2> tags;  // the owner's own tags, mostly Dutch
    // A maximum of zero marks a kind with no amount on it: facts() then sets zero cents and
    // debits() passes the kind over. Otherwise the minimum must lie below the maximum, and the
    // maximum itself is not drawn.
    int64_t min_cents, max_cents;          // the amount on it: a total, a premium, a rent, a gross salary
};

// The array size must match the entries. lease and rent need the same range, because facts() draws
// one landlord's rent from each of them separately and has to arrive at the same figure.
constexpr std::array<Kind, 19> kKinds{{
    {"energy", "[Energy bill|Electricity and gas invoice|Energy invoice] {month} {year}", "Rekeningen",
     {"energie", "vaste lasten"}, 6000, 42000},
    {"telecom", "[Internet and phone bill|Telecom invoice|Phone bill] {month} {year}", "Rekeningen",
     {"internet", "vaste lasten"}, 2500, 9500},
    {"water", "[Water bill|Annual water invoice] {year}", "Rekeningen", {"water", "vaste lasten"}, 9000, 52000},
    {"dentist", "[Dentist invoice|Dental treatment bill] {month} {year}", "Zorg", {"tandarts", "zorg"}, 4500, 68000},
    {"garage", "[Car service invoice|Garage bill|Car repair invoice] {month} {year}", "Auto", {"auto", ""}, 9000,
     140000},
    {"lease", "[Rental agreement|Tenancy agreement|Lease contract]", "Contracten", {"huis", "contract"}, 95000,
     185000},
    {"contract", "[Contract|Service agreement] {issuer}", "Contracten", {"contract", ""}, 1900, 7900},
    {"rent", "Rent {month} {year}", "Wonen", {"huis", "huur"}, 95000, 185000},
    {"payslip", "[Payslip|Salary slip] {month} {year}", "Inkomen", {"salaris", "werk"}, 380000, 620000},
    {"bank", "[Bank statement|Account statement] {month} {year}", "Bank", {"bank", ""}, 120000, 980000},
    {"carins", "[Car insurance policy|Motor insurance certificate] {year}", "Verzekeringen",
     {"verzekering", "auto"}, 42000, 115000},
    {"homeins", "[Home insurance policy|Home contents insurance] {year}", "Verzekeringen", {"verzekering", "huis"},
     18000, 64000},
    {"healthins", "[Health insurance policy|Health insurance] {year}", "Verzekeringen", {"verzekering", "zorg"},
     110000, 210000},
    {"tax", "[Tax assessment|Tax letter] {year}", "Overheid", {"belasting", ""}, 25000, 310000},
    {"school", "[Letter from school|School letter] {month} {year}", "Gezin", {"school", "kinderen"}, 2500, 9000},
    {"doctor", "[Letter from the doctor|Doctor's letter|Referral letter]", "Zorg", {"huisarts", "zorg"}, 0, 0},
    {"receipt", "[Receipt|Purchase receipt|Till receipt] {issuer}", "Aankopen", {"aankopen", "bon"}, 800, 89000},
    {"warranty", "[Warranty certificate|Guarantee card] {issuer}", "Garanties", {"garantie", "aankopen"}, 29900,
     129900},
    {"manual", "[User manual|Instructions] {issuer}", "Handleidingen", {"handleiding", ""}, 0, 0},
}};

// The key must be in kKinds, as the search result is dereferenced without a test for the end. A
// new kind in kSeries therefore needs its row here first.
const Kind& kind_of(std::string_view key) {
    return *std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind& k) { return k.key == key; });
}

// One supplier's, employer's or office's documents of one kind: `count` of them, the first in the
// month given, then every `step` months.
struct Series {
    // Stands for the country as well as the language: it selects the address, number plate, VAT
    // rate and bank account.
    Lang lang;
    std::string_view kind, issuer, address;
    // `step` matters even for a single document, since running() uses it to decide how long the
    // supplier shows up on bank statements. The Dublin lease has count 1 and step 12, so it can be
    // debited from January 2019 to January 2020.
    int year, month, count, step;
    std::string_view holder;     // whom it concerns
    // May hold choices in square brackets, which slot() expands when it fills {what}.
    std::string_view what = "";  // what was bought, what a manual or warranty is for
};

constexpr std::string_view maarten = "Maarten de Vries", sabine = "Sabine Keller", lotte = "Lotte de Vries",
                           jonas = "Jonas de Vries";

// The order of entries counts. It decides which of two documents with the same language, kind and
// month gets a numbered id, and debits() walks it to fill bank statements, so a new series can
// alter the statements of its language for the months in which it runs. Each pairing of language
// and kind used here needs a text in relevance_texts().
constexpr Series kSeries[] = {
    {en, "energy", "Emerald Power", "Unit 4, Grand Canal Quay, Dublin 2", 2019, 2, 9, 2, maarten},
    {en, "telecom", "Brightwave Broadband", "PO Box 2211, Cork", 2019, 1, 7, 3, maarten},
    {en, "dentist", "Harbour Dental Clinic", "22 Seafront Terrace, Dun Laoghaire", 2019, 4, 3, 6, sabine},
    {en, "garage", "Fitzgerald Motor Works", "Old Mill Road, Dublin 12", 2019, 5, 3, 6, maarten},
    {en, "lease", "Parkside Lettings Ltd", "8 Baggot Lane, Dublin 4", 2019, 1, 1, 12, maarten},
    {en, "contract", "Brightwave Broadband", "PO Box 2211, Cork", 2019, 1, 1, 1, maarten,
     "Fibre Broadband 500 and Home Phone"},
    {en, "contract", "Liffey Fitness Club", "Unit 2, Charlemont Place, Dublin 2", 2019, 3, 1, 1, sabine,
     "gym membership, off-peak"},
    {en, "payslip", "Northgate Analytics Ltd", "3 Harcourt Street, Dublin 2", 2019, 1, 10, 2, maarten},
    {en, "bank", "Shannon Bank", "Customer Service Centre, Limerick", 2019, 3, 5, 4, maarten},
    {en, "carins", "Clover Insurance DAC", "Clover House, Eyre Square, Galway", 2019, 6, 2, 12, maarten},
    {en, "homeins", "Clover Insurance DAC", "Clover House, Eyre Square, Galway", 2019, 2, 2, 12, maarten},
    {en, "healthins", "VitaCare Health", "Park West Business Campus, Dublin 12", 2019, 2, 2, 12, sabine},
    {en, "tax", "National Tax Office", "Collector General's Unit, Dublin 1", 2020, 3, 2, 10, maarten},
    {en, "school", "Ashfield Primary School", "Ashfield Road, Ranelagh, Dublin 6", 2019, 9, 3, 4, lotte},
    {en, "doctor", "Ranelagh Family Practice", "41 Main Street, Ranelagh, Dublin 6", 2019, 11, 2, 7, jonas},
    {en, "receipt", "TechHub Electronics", "Henry Street, Dublin 1", 2019, 11, 1, 1, maarten,
     "Laptop Zenbook 14, 16 GB, sleeve"},
    {en, "receipt", "TechHub Electronics", "Henry Street, Dublin 1", 2020, 8, 1, 1, maarten,
     "Noise-cancelling headphones NC-700"},
    {en, "receipt", "Greenleaf Garden Centre", "Stillorgan Road, Dublin 4", 2020, 4, 2, 2, sabine,
     "[Garden hose reel and two planters|Cordless lawn mower|Compost 3 x 50 l and seed trays]"},
    {en, "receipt", "Book Nook Online", "orders@booknook.example", 2023, 2, 3, 7, sabine,
     "[Paperback novels x3 and gift card|Cookbook and travel guide Brittany|Children's atlas]"},
    {en, "warranty", "TechHub Electronics", "Henry Street, Dublin 1", 2019, 11, 1, 1, maarten,
     "laptop Zenbook 14"},
    {en, "warranty", "Kestrel Appliances", "Kestrel Appliances Ltd, Unit 9, Coventry", 2022, 6, 1, 1, maarten,
     "dishwasher DW-600 Silent"},
    {en, "manual", "Kestrel Appliances", "Kestrel Appliances Ltd, Unit 9, Coventry", 2022, 6, 1, 1, maarten,
     "DISHWASHER DW-600 SILENT"},
    {en, "manual", "Lumo Smart Home", "support.lumo.example", 2023, 10, 1, 1, maarten, "SMART THERMOSTAT LUMO T2"},
    {en, "manual", "Pedalpro Bikes", "Pedalpro Cycles, Leeds", 2024, 4, 1, 1, sabine, "E-BIKE CITY 7"},

    {nl, "energy", "Voltara Energie", "Postbus 1420, 3500 BK Utrecht", 2020, 9, 12, 3, maarten},
    {nl, "energy", "Windkracht Energie", "Havenweg 12, 1021 AB Amsterdam", 2023, 9, 7, 4, maarten},
    {nl, "telecom", "Kabelnet", "Postbus 880, 2600 AW Delft", 2020, 10, 8, 4, maarten},
    {nl, "telecom", "Glaslijn Internet", "Postbus 61, 7500 AB Enschede", 2023, 5, 5, 6, maarten},
    {nl, "water", "Waterbedrijf Vechtstreek", "Postbus 32, 3600 AA Maarssen", 2021, 2, 5, 12, maarten},
    {nl, "dentist", "Tandartspraktijk Oudegracht", "Oudegracht 211, 3511 NH Utrecht", 2020, 11, 6, 9, sabine},
    {nl, "garage", "Autobedrijf Van Dijk", "Industrieweg 8, 3542 AD Utrecht", 2021, 3, 5, 11, maarten},
    {nl, "lease", "Woonstichting Domstad", "Postbus 9014, 3506 GA Utrecht", 2020, 8, 1, 1, maarten},
    {nl, "rent", "Woonstichting Domstad", "Postbus 9014, 3506 GA Utrecht", 2021, 5, 4, 12, maarten},
    {nl, "contract", "Windkracht Energie", "Havenweg 12, 1021 AB Amsterdam", 2023, 8, 1, 1, maarten,
     "levering stroom en gas, vast tarief 1 jaar"},
    {nl, "contract", "Kinderopvang Zonnestraal", "Biltstraat 90, 3572 BH Utrecht", 2021, 1, 1, 1, sabine,
     "buitenschoolse opvang voor Jonas de Vries, drie middagen per week"},
    {nl, "dentist", "Orthodontiepraktijk Beugelbeek", "Amsterdamsestraatweg 301, 3551 CG Utrecht", 2022, 4, 3, 6,
     lotte},
    {nl, "payslip", "Brandsma Logistiek B.V.", "Kanaalweg 40, 3526 KM Utrecht", 2023, 1, 14, 1, maarten},
    {nl, "payslip", "Zorggroep Lindenhof", "Bisschopsweg 3, 3582 AB Utrecht", 2024, 6, 4, 3, sabine},
    {nl, "bank", "Noordbank", "Postbus 5005, 8900 AA Leeuwarden", 2020, 12, 8, 7, maarten},
    {nl, "carins", "Polderpolis Verzekeringen", "Postbus 777, 8000 AT Zwolle", 2021, 1, 5, 12, maarten},
    {nl, "homeins", "Polderpolis Verzekeringen", "Postbus 777, 8000 AT Zwolle", 2020, 9, 3, 18, maarten},
    {nl, "healthins", "Zorgzeker", "Postbus 4500, 6800 AD Arnhem", 2021, 1, 5, 12, sabine},
    {nl, "tax", "Belastingsamenwerking Domstreek", "Postbus 2200, 3500 GE Utrecht", 2021, 2, 5, 12, maarten},
    {nl, "school", "Basisschool De Regenboog", "Lindelaan 40, 3581 KV Utrecht", 2020, 9, 6, 6, jonas},
    {nl, "doctor", "Huisartsenpraktijk Lindelaan", "Lindelaan 2, 3581 KS Utrecht", 2021, 6, 4, 9, lotte},
    {nl, "receipt", "Bouwmarkt Hamerslag", "Franciscusdreef 60, 3565 AC Utrecht", 2021, 4, 4, 8, maarten,
     "[Boormachine accu 18V, bitset|Verf binnenmuur wit 10 l, kwasten|Tuinset 4-delig|Laminaat eiken 12 m2]"},
    {nl, "receipt", "Elektro Vonk", "Vredenburg 12, 3511 BA Utrecht", 2022, 11, 1, 1, sabine,
     "Wasmachine WM8 Eco, bezorging en installatie"},
    {nl, "receipt", "Elektro Vonk", "Vredenburg 12, 3511 BA Utrecht", 2024, 1, 1, 1, sabine, "Televisie 50 inch QLED"},
    {nl, "warranty", "Elektro Vonk", "Vredenburg 12, 3511 BA Utrecht", 2022, 11, 1, 1, sabine, "wasmachine WM8 Eco"},
    {nl, "warranty", "Elektro Vonk", "Vredenburg 12, 3511 BA Utrecht", 2024, 1, 1, 1, sabine, "televisie 50 inch QLED"},
    {nl, "manual", "Koelstra", "Koelstra Huishoudelijke Apparaten, Eindhoven", 2022, 11, 1, 1, sabine,
     "KOELKAST KV 300"},
    {nl, "manual", "Rijwielfabriek Zwaluw", "Zwaluw Fietsen, Dieren", 2024, 3, 1, 1, lotte, "ELEKTRISCHE FIETS E7"},

    {de, "energy", "Rheinstrom Energie GmbH", "Postfach 1120, 52001 Aachen", 2019, 1, 8, 3, sabine},
    {de, "telecom", "Funkwelle Mobilfunk", "Postfach 4400, 40210 Düsseldorf", 2019, 2, 8, 3, sabine},
    {de, "water", "Hausverwaltung Krämer", "Theaterstraße 19, 52062 Aachen", 2019, 5, 2, 12, sabine},
    {de, "dentist", "Zahnarztpraxis Dr. Brenner", "Pontstraße 88, 52062 Aachen", 2019, 3, 4, 5, maarten},
    {de, "garage", "Autohaus Lehmann", "Jülicher Straße 210, 52070 Aachen", 2019, 4, 3, 8, sabine},
    {de, "lease", "Hausverwaltung Krämer", "Theaterstraße 19, 52062 Aachen", 2019, 1, 1, 1, sabine},
    {de, "contract", "Funkwelle Mobilfunk", "Postfach 4400, 40210 Düsseldorf", 2019, 2, 1, 1, sabine,
     "Mobilfunkvertrag Allnet Flat, 24 Monate Mindestlaufzeit"},
    {de, "contract", "Rheinstrom Energie GmbH", "Postfach 1120, 52001 Aachen", 2019, 1, 1, 1, sabine,
     "Stromliefervertrag Rheinstrom Öko"},
    {de, "payslip", "Eisenmann Präzisionstechnik GmbH", "Gewerbepark 5, 52249 Eschweiler", 2021, 1, 12, 3,
     sabine},
    {de, "bank", "Eifelbank eG", "Postfach 200, 52001 Aachen", 2019, 2, 6, 4, sabine},
    {de, "carins", "Allvera Versicherung AG", "Postfach 9090, 50450 Köln", 2019, 1, 2, 12, sabine},
    {de, "healthins", "Gesundheitskasse Nordwest", "Postfach 1010, 44001 Dortmund", 2019, 1, 3, 12, sabine},
    {de, "tax", "Finanzamt Eifelland", "Postfach 3300, 52300 Eifelland", 2020, 6, 3, 12, sabine},
    {de, "school", "Grundschule am Lindenhof", "Lindenhofweg 3, 52062 Aachen", 2019, 9, 2, 6, lotte},
    {de, "doctor", "Hausarztpraxis Dr. Ulrike Hahn", "Marktplatz 4, 52062 Aachen", 2019, 6, 2, 10, jonas},
    {de, "receipt", "Technikmarkt Blitz", "Adalbertstraße 40, 52062 Aachen", 2019, 11, 1, 1, sabine,
     "OLED-Fernseher 55 Zoll, Wandhalterung"},
    {de, "receipt", "Technikmarkt Blitz", "Adalbertstraße 40, 52062 Aachen", 2020, 9, 1, 1, sabine,
     "Bluetooth-Kopfhörer, USB-Ladegerät"},
    {de, "receipt", "Drogerie Sonnenschein", "Großkölnstraße 9, 52062 Aachen", 2020, 2, 2, 5, sabine,
     "[Shampoo, Zahnpasta, Sonnencreme|Duschgel, Zahnbürsten, Pflaster]"},
    {de, "warranty", "Technikmarkt Blitz", "Adalbertstraße 40, 52062 Aachen", 2019, 11, 1, 1, sabine,
     "OLED-Fernseher 55 Zoll"},
    {de, "warranty", "Hausgeräte Nordstern", "Nordstern Hausgeräte GmbH, Bielefeld", 2021, 3, 1, 1, sabine,
     "Geschirrspüler GS 45"},
    {de, "manual", "Hausgeräte Nordstern", "Nordstern Hausgeräte GmbH, Bielefeld", 2021, 3, 1, 1, sabine,
     "GESCHIRRSPÜLER GS 45"},
    {de, "manual", "Gartenwerk", "Gartenwerk GmbH, Ulm", 2020, 5, 1, 1, sabine, "RASENMÄHER AKKU 40V"},
    {de, "manual", "Brühmeister", "Brühmeister Kaffeetechnik, Bremen", 2022, 12, 1, 1, maarten,
     "KAFFEEVOLLAUTOMAT BM 3"},

    {fr, "energy", "Lumière Énergie", "TSA 40111, 75801 Paris Cedex 08", 2019, 3, 8, 10, maarten},
    {fr, "telecom", "Orbitel", "Service Clients, 33700 Mérignac", 2020, 6, 5, 12, maarten},
    {fr, "water", "Eaux de l'Armor", "2 rue du Port, 56100 Lorient", 2019, 10, 6, 12, maarten},
    {fr, "dentist", "Cabinet dentaire du Port", "5 quai des Indes, 56100 Lorient", 2021, 8, 2, 12, sabine},
    {fr, "garage", "Garage Le Goff", "ZA de Kerlann, 56340 Carnac", 2022, 7, 3, 12, maarten},
    {fr, "lease", "Agence Immobilière des Dunes", "8 avenue de la Plage, 56100 Lorient", 2024, 1, 1, 1, sabine},
    {fr, "rent", "Agence Immobilière des Dunes", "8 avenue de la Plage, 56100 Lorient", 2024, 2, 5, 2, sabine},
    {fr, "contract", "Orbitel", "Service Clients, 33700 Mérignac", 2020, 5, 1, 1, maarten,
     "abonnement Box Fibre résidence secondaire"},
    {fr, "contract", "Chauffage Le Floch", "12 rue du Menhir, 56340 Carnac", 2021, 10, 1, 1, maarten,
     "entretien annuel de la chaudière"},
    {fr, "payslip", "Atelier Morvan SARL", "12 rue des Forges, 56100 Lorient", 2024, 1, 8, 2, sabine},
    {fr, "bank", "Banque de l'Iroise", "BP 120, 29200 Brest", 2019, 6, 5, 14, maarten},
    {fr, "carins", "Mutuelle Armorique", "BP 44, 56000 Vannes", 2022, 7, 3, 12, maarten},
    {fr, "homeins", "Mutuelle Armorique", "BP 44, 56000 Vannes", 2019, 4, 5, 14, maarten},
    {fr, "healthins", "Mutuelle Santé Océane", "BP 310, 44000 Nantes", 2024, 1, 2, 12, sabine},
    {fr, "tax", "Centre des impôts de Kerlann", "1 place de la Mairie, 56340 Carnac", 2019, 9, 6, 12, maarten},
    {fr, "school", "École de voile des Mégalithes", "Plage de Légenèse, 56340 Carnac", 2022, 6, 2, 12, lotte},
    {fr, "doctor", "Dr Yann Le Bihan", "4 rue Saint-Cornély, 56340 Carnac", 2021, 8, 2, 14, jonas},
    {fr, "receipt", "Brico Océan", "ZI du Mené, 56400 Auray", 2019, 5, 3, 11, maarten,
     "[Tondeuse électrique, rallonge 25 m|Peinture façade, rouleaux|Nettoyeur haute pression]"},
    {fr, "receipt", "Librairie La Vague", "9 rue du Port, 56340 Carnac", 2023, 7, 1, 1, lotte,
     "Romans jeunesse x2, carte de voeux"},
    {fr, "warranty", "Brico Océan", "ZI du Mené, 56400 Auray", 2020, 4, 1, 1, maarten, "nettoyeur haute pression"},
    {fr, "warranty", "Électroménager Kerbrat", "Kerbrat SAS, 29000 Quimper", 2023, 7, 1, 1, maarten,
     "lave-linge LL 7 kg"},
    {fr, "manual", "Électroménager Kerbrat", "Kerbrat SAS, 29000 Quimper", 2023, 7, 1, 1, maarten,
     "LAVE-LINGE LL 7 KG"},
    {fr, "manual", "Vélos Penn Ar Bed", "Penn Ar Bed Cycles, 29200 Brest", 2021, 5, 1, 1, lotte,
     "VÉLO À ASSISTANCE ÉLECTRIQUE"},
};

// The facts one document's text is written from.
struct Facts {
    // A reference into kSeries, which lives as long as the program; Facts must not be built on a
    // temporary Series.
    const Series& series;
    Lang lang;
    Date date;
    // The total including VAT, or the gross or yearly figure, depending on the kind. slot()
    // derives the other amounts from it, so they agree with each other.
    int64_t cents;
    std::string customer, number, account;
    int64_t usage;  // kWh, cubic metres, minutes, kilometres: what the kind counts
};

// A supplier keeps a customer's number and its own bank account from one document to the next.
Facts facts(const Series& s, int index, Date date, Rng& rng) {
    // The seed leaves out index and date, so each document of a series replays the same draws.
    // Issuer, language and kind all take part, so a firm that sends both bills and contracts has
    // separate customer numbers for them.
    Rng series_rng(fnv1a(s.issuer) ^ fnv1a(kLangCode[s.lang]) ^ fnv1a(s.kind));
    std::string customer = series_rng.chance(50) ? digits(series_rng, 9)
                                                 : std::string(s.issuer.substr(0, 1)) + "-" + digits(series_rng, 6);
    const bool first_bank = series_rng.chance(50);
    // The bank letters are used for Irish and Dutch accounts only.
    std::string supplier_account =
        account(s.lang, s.lang == en ? (first_bank ? "SHAN" : "EMBK") : (first_bank ? "NOOR" : "VLTB"), series_rng);
    // The pattern of document numbers belongs to the supplier too, so it comes from the series
    // generator.
    const int style = static_cast<int>(series_rng.below(3));
    const Kind& kind = kind_of(s.kind);
    // Kinds without an amount skip the draw, as there is no range to draw from.
    int64_t cents = kind.max_cents ? kind.min_cents + rng.below(kind.max_cents - kind.min_cents) : 0;
    // A landlord's lease and later letters name one rent; the Dutch letters announce a yearly
    // raise of about 3%.
    if (s.kind == "lease" || s.kind == "rent") {
        // Seeded by the issuer alone, leaving out the kind, so that the lease and the later rent
        // letters arrive at the same rent although they are different series.
        Rng landlord(fnv1a(s.issuer));
        cents = kind.min_cents + landlord.below(kind.max_cents - kind.min_cents);
        // Rounds down to a multiple of five euros: 123456 cents becomes 123000.
        cents -= cents % 500;
        // The raise is counted from the lease rent and not compounded: with 120000 cents on the
        // lease, the first letter names 123600 and the second 127200. French rent documents keep
        // the lease rent.
        if (s.kind == "rent" && s.lang == nl) cents = cents * (100 + 3 * (index + 1)) / 100;
    }
    // The random part stays below 30 while the index adds 37, so numbers rise through a series
    // without overlap: 0100 to 0129 for the first document, 0137 to 0166 for the second.
    std::string seq = format("%04d", static_cast<int>(100 + index * 37 + rng.below(30)));
    // The three styles look like 2021-0137, F21 with two random digits before the sequence, or
    // four random digits before it.
    std::string number = style == 0   ? std::to_string(date.y) + "-" + seq
                         : style == 1 ? "F" + std::to_string(date.y % 100) + digits(rng, 2) + seq
                                      : digits(rng, 4) + seq;
    return {s, s.lang, date, cents, customer, number, supplier_account, 150 + rng.below(900)};
}

// Whether a series' documents were still coming in the month of `t`.
bool running(const Series& s, Date t) {
    int month = t.y * 12 + t.m, first = s.year * 12 + s.month;
    return month >= first && month <= first + s.count * s.step;
}

// Bank statement lines: the salaries and the payments to the suppliers of the statement's
// country at the time.
std::string debits(const Facts& f, Rng& rng) {
    std::string out;
    int line = 0;
    for (const Series& s : kSeries) {
        const Kind& kind = kind_of(s.kind);
        // The random test stands last, so a series already ruled out uses no draw. Receipts and
        // warranties are left out along with the bank itself, and doctors' letters and manuals
        // drop out because they have no amount.
        if (s.lang != f.lang || !running(s, f.date) || !kind.max_cents || s.kind == "bank" || s.kind == "receipt" ||
            s.kind == "warranty" || line == 6 || !rng.chance(60))
            continue;
        // Draws from the lowest third of the kind's range. The lower bound of 1 keeps the range
        // given to below() from being empty.
        int64_t cents = kind.min_cents + rng.below(std::max<int64_t>(1, (kind.max_cents - kind.min_cents) / 3));
        // Insurance and tax amounts are yearly, so a twelfth is debited: a car premium of 42000
        // cents appears as 3500. The suffix "ins" covers the car, home and health kinds, and a new
        // kind ending that way would be divided as well.
        if (s.kind != "payslip") cents /= s.kind.ends_with("ins") || s.kind == "tax" ? 12 : 1;
        // Lines fall on days 3, 7, 11, 15, 19 and 23. `line` moves on only when a line is written,
        // so the dates rise without gaps from skipped series.
        out += numeric_date(add_days({f.date.y, f.date.m, 1}, 2 + 4 * line++), f.lang) + "  " + std::string(s.issuer) +
               (s.kind == "payslip" ? "  +" : "  -") + money(cents, f.lang, rng) + "\n";
    }
    return out;
}

// Declared ahead because slot() and expand() call each other: a {what} slot expands a text that
// may hold choices of its own. That text must not contain {what}, or the calls would not end.
std::string expand(std::string_view text, const Facts& f, Lang lang, Rng& rng);

// Two languages are at work here. `lang` is the one being written and governs month names, date
// order and money, while f.lang is the document's own and governs address, plate, VAT and bank
// account. An English title on a Dutch bill thus says "May" while its VAT stays at the Dutch rate.
std::string slot(std::string_view name, const Facts& f, Lang lang, Rng& rng) {
    // Terms begin on the first of the month after the document: one dated 17 May 2021 starts on 1
    // June 2021.
    const Date start = add_months({f.date.y, f.date.m, 1}, 1);
    // Takes the VAT out of a total that already includes it, hence the division by 100 plus the
    // rate: 12100 cents at 21% hold 2100 of VAT.
    auto vat_share = [&](int percent) { return f.cents * percent / (100 + percent); };
    static constexpr std::array<int, 4> vat{23, 21, 19, 20};
    if (name == "issuer") return std::string(f.series.issuer);
    if (name == "address") return std::string(f.series.address);
    if (name == "holder") return std::string(f.series.holder);
    if (name == "first") return std::string(f.series.holder.substr(0, f.series.holder.find(' ')));
    if (name == "home") return std::string(kHomeAddress[f.lang]);
    // The form is chosen at each use, so a text that needs a particular one asks for {dlong} or
    // {dnum}.
    if (name == "date") return rng.chance(50) ? long_date(f.date, lang) : numeric_date(f.date, lang);
    if (name == "dlong") return long_date(f.date, lang);
    if (name == "dnum") return numeric_date(f.date, lang);
    if (name == "due") return numeric_date(add_days(f.date, 14), lang);
    if (name == "month") return std::string(kMonths[lang][f.date.m - 1]);
    if (name == "prev") return std::string(kMonths[lang][add_months(f.date, -1).m - 1]);
    if (name == "mm") return format("%02d", f.date.m);
    if (name == "year") return std::to_string(f.date.y);
    if (name == "next_year") return std::to_string(f.date.y + 1);
    if (name == "start") return long_date(start, lang);
    // A term ends the day before its anniversary: from 1 June 2021, twelve months on and one day
    // back is 31 May 2022. The two slots after it do the same for two and five years.
    if (name == "end") return long_date(add_days(add_months(start, 12), -1), lang);
    if (name == "end2") return long_date(add_days(add_months(start, 24), -1), lang);
    if (name == "lease_end") return long_date(add_days(add_months(start, 60), -1), lang);
    if (name == "amount") return money(f.cents, lang, rng);
    if (name == "vat") return money(vat_share(vat[f.lang]), lang, rng);
    // Subtracted from the total instead of computed by itself, so net and VAT add up to the amount
    // exactly in spite of integer division.
    if (name == "net_amount") return money(f.cents - vat_share(vat[f.lang]), lang, rng);
    if (name == "monthly") return money(f.cents / 12, lang, rng);
    if (name == "deposit") return money(f.cents * 2, lang, rng);
    if (name == "pay") return money(f.cents * 69 / 100, lang, rng);       // net of a gross salary
    if (name == "tax_paid") return money(f.cents * 22 / 100, lang, rng);  // income tax withheld
    // An earlier, lower amount from which the present one is about 4% up, cut to whole euros:
    // 123456 cents gives 118707, then 118700.
    if (name == "old") return money(f.cents * 100 / 104 - f.cents * 100 / 104 % 100, lang, rng);
    if (name == "customer") return f.customer;
    if (name == "number") return f.number;
    if (name == "iban") return rng.chance(50) ? spaced(f.account) : f.account;
    if (name == "own_iban") return rng.chance(50) ? spaced(own_account(f.lang)) : own_account(f.lang);
    if (name == "plate") return std::string(kPlate[f.lang]);
    if (name == "usage") return std::to_string(f.usage);
    if (name == "small") return std::to_string(f.usage / 10);
    if (name == "debits") return debits(f, rng);
    if (name == "what") return expand(f.series.what, f, lang, rng);
    // expand() appends this without scanning it again, so the braces cannot start another lookup.
    return "{" + std::string(name) + "}";  // a slot no document knows shows in the text
}

// Fills the slots and picks one of each set of choices.
std::string expand(std::string_view text, const Facts& f, Lang lang, Rng& rng) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '{' || text[i] == '[') {
            // Takes the first closing mark after the opening one, so a choice may hold slots but
            // not another set of choices. Each opening mark must have its closing one, because
            // scanning goes on from there.
            size_t close = text.find(text[i] == '{' ? '}' : ']', i);
            std::string_view inner = text.substr(i + 1, close - i - 1);
            if (text[i] == '{') {
                out += slot(inner, f, lang, rng);
            } else {
                std::vector<std::string_view> choices;
                for (size_t from = 0;;) {
                    size_t bar = inner.find('|', from);
                    // At the last choice `bar` is npos and substr() runs to the end of the set.
                    // For "Payslip|Salary slip" the bar is at 7, which gives "Payslip" and then
                    // "Salary slip".
                    choices.push_back(inner.substr(from, bar - from));
                    if (bar == std::string_view::npos) break;
                    from = bar + 1;
                }
                // The chosen text is expanded in turn, so only its own slots are filled and only
                // they use draws.
                out += expand(choices[rng.below(static_cast<int64_t>(choices.size()))], f, lang, rng);
            }
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One recognition error in a word of ASCII letters: letters swapped or lost, l read as 1 and O as
// 0, a word broken in two, a stray mark.
std::string misread(std::string word, Rng& rng) {
    const size_t n = word.size();
    switch (rng.below(6)) {
        case 0: {
            // Picks 1 to n - 2, so the first letter stays in place and `at + 1` is still inside
            // the word.
            size_t at = 1 + rng.below(static_cast<int64_t>(n) - 2);
            std::swap(word[at], word[at + 1]);
            break;
        }
        case 1: word.erase(1 + rng.below(static_cast<int64_t>(n) - 1), 1); break;
        case 2: {
            // Looks for the first of l, I, o or O, then falls back on an e, which is read as c. A
            // word with none of these loses its last letter instead.
            size_t at = word.find_first_of("lIoO");
            if (at == std::string::npos) at = word.find('e');
            if (at == std::string::npos) return word.substr(0, n - 1);
            word[at] = word[at] == 'l' || word[at] == 'I' ? '1' : word[at] == 'e' ? 'c' : '0';
            break;
        }
        // Breaks at 2 to n - 2, so both parts keep at least two letters; a four-letter word can
        // only split in the middle.
        case 3: word.insert(2 + rng.below(static_cast<int64_t>(n) - 3), " "); break;
        case 4: word.insert(rng.below(static_cast<int64_t>(n)), std::string(1, ".,'~|"[rng.below(5)])); break;
        default: {
            // Confuses rn and m in whichever direction the word allows, trying rn first: "modern"
            // becomes "modem". A word with neither has its two middle letters swapped.
            size_t at = word.find("rn");
            if (at != std::string::npos) word.replace(at, 2, "m");
            else if ((at = word.find('m')) != std::string::npos) word.replace(at, 1, "rn");
            else std::swap(word[n / 2 - 1], word[n / 2]);
        }
    }
    return word;
}

// A scanned page: about one word in ten of four or more plain letters misread. Numbers stay
// whole, as a recogniser's dictionary of digits keeps them.
std::string noisy(std::string_view page, Rng& rng) {
    std::string out;
    for (size_t i = 0; i < page.size();) {
        size_t j = i;
        while (j < page.size() && ascii_letter(page[j])) ++j;
        // A byte of 0x80 or more belongs to an accented letter, so the run of ASCII letters is
        // only part of a word. Together with the same test on the byte before it, this leaves a
        // word like "Straße" untouched where "Stra" alone would have qualified.
        bool word_ends = j == page.size() || static_cast<unsigned char>(page[j]) < 0x80;
        if (j - i >= 4 && word_ends && (i == 0 || static_cast<unsigned char>(page[i - 1]) < 0x80) && rng.chance(10)) {
            out += misread(std::string(page.substr(i, j - i)), rng);
        } else {
            // Copies a run that is not misread, or a single byte when there is no letter here. The
            // step below moves on by at least one byte in the same way, so the loop always
            // advances.
            out += page.substr(i, std::max<size_t>(j - i, 1));
        }
        i = std::max(j, i + 1);
    }
    return out;
}

// The kind and language must be among the texts, as the result is dereferenced without a test. The
// reference is to an element behind the span and not to the local span itself.
const Template& template_of(std::string_view kind, Lang lang) {
    auto texts = relevance_texts();
    return *std::find_if(texts.begin(), texts.end(),
                         [&](const Template& t) { return t.kind == kind && t.lang == lang; });
}

// Hours run from 07 to 20, so imports fall in the daytime.
std::string timestamp(Date t, Rng& rng) {
    return iso(t) + format("T%02d:%02d:%02dZ", static_cast<int>(7 + rng.below(14)), static_cast<int>(rng.below(60)),
                           static_cast<int>(rng.below(60)));
}

// A file name as a scanner or a phone writes it.
std::string scanner_name(Date t, Rng& rng, const std::string& ext) {
    switch (rng.below(4)) {
        case 0: return "scan_" + format("%04d%02d%02d_%03d", t.y, t.m, t.d, static_cast<int>(rng.below(1000))) + ext;
        case 1: return "IMG_" + format("%04d%02d%02d_%06d", t.y, t.m, t.d, static_cast<int>(rng.below(240000))) + ext;
        case 2: return "Scan " + std::to_string(1 + rng.below(400)) + ext;
        default: return "document(" + std::to_string(1 + rng.below(40)) + ")" + ext;
    }
}

// Builds one document from its series and position. The id is the seed, so the draws do not depend
// on the documents made before it, and a changed id gives different content.
RelevanceDocument document(const Series& s, int index, const std::string& id) {
    Rng rng(fnv1a(id));
    // Adds 0 to 26 days to the first of the month, so the day is at most 27 and even February is
    // not overrun. The date therefore stays in the month named in the id.
    const Date date = add_days(add_months({s.year, s.month, 1}, index * s.step), static_cast<int>(rng.below(27)));
    // Comes before any text is written, so title, file name, summary and pages all speak of the
    // same numbers and amounts.
    const Facts f = facts(s, index, date, rng);
    const Kind& kind = kind_of(s.kind);
    const Template& text = template_of(s.kind, s.lang);
    // A text without a title of its own borrows the English one, whose month is then still written
    // in the document's language.
    const std::string_view native_title = text.title.empty() ? kind.english_title : text.title;

    // Gives 72% PDF, 20% JPEG and 8% PNG.
    const int type = static_cast<int>(rng.below(100));
    const std::string ext = type < 72 ? ".pdf" : type < 92 ? ".jpg" : ".png";
    const bool file_only = rng.chance(10);  // never recognised, never titled: the file name is all there is

    RelevanceDocument doc;
    DocumentRow& row = doc.row;
    row.doc_id = id;
    row.vault_id = std::string(relevance_vault_id);
    row.ext = ext.substr(1);
    row.content_type = ext == ".pdf" ? "application/pdf" : ext == ".jpg" ? "image/jpeg" : "image/png";
    row.size = 40'000 + rng.below(2'000'000);
    // When the name is all there is, it must come from the template, since a scanner's name would
    // leave nothing to find the document by. The others get either sort with equal chance.
    row.filename = file_only || rng.chance(50) ? expand(text.file, f, s.lang, rng) + ext : scanner_name(date, rng, ext);
    row.relative_path = std::string(kLangCode[s.lang]) + "/" + row.filename;
    row.document_date = iso(date);
    // Imported 1 to 20 days after the date on the paper, so never before it.
    row.imported_at = timestamp(add_days(date, 1 + static_cast<int>(rng.below(20))), rng);
    row.created_at = row.modified_at = row.imported_at;
    row.status = 4 | 16;  // recognised and reviewed
    // Leaves before the title, summary, category, tags, contact and pages are set, so these keep
    // their initial values.
    if (file_only) return doc;

    const int title_roll = static_cast<int>(rng.below(100));
    std::optional<std::string> english, native;
    // Of a hundred documents about 35 get an English title, 35 one in their own language, and 30
    // none, in which case both optionals are empty and so is the row's title.
    if (title_roll < 35) english = expand(kind.english_title, f, en, rng);
    else if (title_roll < 70) native = expand(native_title, f, s.lang, rng);
    row.title = english ? english : native;
    if (rng.chance(20)) {
        // A summary as the application writes one, in the document's language or in English.
        std::string what =
            rng.chance(50) ? expand(native_title, f, s.lang, rng) : expand(kind.english_title, f, en, rng);
        row.summary = what + " - " + std::string(s.issuer) + ", " + long_date(date, rng.chance(50) ? s.lang : en);
    }
    // The id must be spelled as write_relevance_vault() spells it when it inserts the categories.
    if (rng.chance(70)) row.category_id = "category-" + std::string(kind.category);
    if (rng.chance(60))
        for (std::string_view tag : kind.tags)
            if (!tag.empty()) doc.tags.emplace_back(tag);
    // The contact goes by the issuer's name, so series of one issuer share a contact.
    if (rng.chance(70)) doc.contact = std::string(s.issuer);

    // Expanded as a whole before it is split, so the pages share one run of draws.
    std::string body = expand(text.body, f, s.lang, rng);
    for (size_t from = 0;;) {
        size_t feed = body.find('\f', from);
        std::string page = body.substr(from, feed - from);
        // Misreading is decided per page, so a document can have clean and misread pages side by
        // side.
        doc.pages.push_back(rng.chance(33) ? noisy(page, rng) : page);
        // The page after the last form feed is stored before the loop ends, so n feeds give n + 1
        // pages and a text without any gives one.
        if (feed == std::string::npos) break;
        from = feed + 1;
    }
    return doc;
}

// Resets before looking at the outcome, so the statement can be bound and run again for the next
// row.
Status run(Statement& stmt) {
    auto done = stmt.execute();
    stmt.reset();
    if (!done) return std::unexpected(done.error());
    return {};
}

}  // namespace

std::vector<RelevanceDocument> relevance_documents() {
    std::vector<RelevanceDocument> docs;
    std::set<std::string> ids;
    for (const Series& s : kSeries) {
        for (int i = 0; i < s.count; ++i) {
            // The same month arithmetic as in document(), so the id and the date agree.
            Date month = add_months({s.year, s.month, 1}, i * s.step);
            const std::string base = std::string(kLangCode[s.lang]) + "-" + std::string(s.kind) + "-" +
                                     format("%04d-%02d", month.y, month.m);
            std::string id = base;
            // The first document of a language, kind and month keeps the bare id, and later ones
            // get -2, -3 and so on. The id seeds the content, so reordering kSeries could swap
            // which of them gets which.
            for (int n = 2; ids.contains(id); ++n) id = base + "-" + std::to_string(n);
            ids.insert(id);
            docs.push_back(document(s, i, id));
        }
    }
    return docs;
}

// COMMIT is reached only if each insert before it succeeded; the first error is returned at once.
Status write_relevance_vault(Connection& db, const std::vector<RelevanceDocument>& documents) {
    if (auto s = db.execute("BEGIN"); !s) return s;
    auto vault = db.prepare("INSERT INTO vaults (vault_id, name, created_at, is_default) VALUES (?1, 'Thuis', "
                            "'2019-01-01T00:00:00Z', 1)");
    if (!vault) return std::unexpected(vault.error());
    // The vault row goes in first, because each document row carries this id.
    vault->bind(1, relevance_vault_id);
    if (auto s = run(*vault); !s) return s;

    // Kinds share categories, and documents share tags and contacts, so the same id is offered
    // many times. OR IGNORE keeps the first row and lets the repeats pass.
    auto category = db.prepare("INSERT OR IGNORE INTO categories (category_id, name, sort_order) VALUES (?1, ?2, 0)");
    auto tag = db.prepare("INSERT OR IGNORE INTO tags (tag_id, name, created_at) VALUES (?1, ?2, '2019-01-01')");
    // The second parameter is used twice, so name and company are the same text.
    auto contact = db.prepare(
        "INSERT OR IGNORE INTO contacts (contact_id, name, company, created_at) VALUES (?1, ?2, ?2, '2019-01-01')");
    auto doc = prepare_insert(db);
    auto page = db.prepare(
        "INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    auto doc_tag = db.prepare("INSERT INTO document_tags (doc_id, tag_id) VALUES (?1, ?2)");
    auto doc_contact = db.prepare("INSERT INTO document_contacts (doc_id, contact_id) VALUES (?1, ?2)");
    // All statements are checked together here, before the first of them is dereferenced.
    for (auto* s : {&category, &tag, &contact, &doc, &page, &doc_tag, &doc_contact})
        if (!*s) return std::unexpected(s->error());
    // Categories are written from the table of kinds, so they are all present even if no document
    // was given one.
    for (const Kind& kind : kKinds) {
        category->bind(1, "category-" + std::string(kind.category)).bind(2, kind.category);
        if (auto s = run(*category); !s) return s;
    }

    for (const RelevanceDocument& d : documents) {
        if (auto s = insert(*doc, d.row); !s) return s;
        for (size_t p = 0; p < d.pages.size(); ++p) {
            // Page numbers start at 1. A document known only by its file name has no pages and
            // adds no rows here.
            page->bind(1, d.row.doc_id).bind(2, static_cast<int64_t>(p + 1)).bind(3, d.pages[p]);
            // The confidence is the same for clean and misread pages, so it does not tell them
            // apart.
            page->bind(4, 0.93).bind(5, d.row.imported_at);
            if (auto s = run(*page); !s) return s;
        }
        for (const std::string& name : d.tags) {
            tag->bind(1, "tag-" + name).bind(2, name);
            doc_tag->bind(1, d.row.doc_id).bind(2, "tag-" + name);
            // The tag goes in before the link that names it, and both build the id in the same
            // way. The contact below follows the same order.
            if (auto s = run(*tag); !s) return s;
            if (auto s = run(*doc_tag); !s) return s;
        }
        if (d.contact) {
            contact->bind(1, "contact-" + *d.contact).bind(2, *d.contact);
            doc_contact->bind(1, d.row.doc_id).bind(2, "contact-" + *d.contact);
            if (auto s = run(*contact); !s) return s;
            if (auto s = run(*doc_contact); !s) return s;
        }
    }
    return db.execute("COMMIT");
}

}  // namespace cartulo::testing
