"""Words folded as the search folds them (fold_case_and_accents, SQLite's unicode61 with
remove_diacritics): canonical decomposition, nonspacing marks dropped, each code point lowered."""

import unicodedata


def fold(text):
    out = []
    for c in unicodedata.normalize("NFD", text):
        if unicodedata.category(c) == "Mn":
            continue
        lower = c.lower()
        out.append(lower if len(lower) == 1 else c)  # one code point each, as the index lowers
    return "".join(out)
