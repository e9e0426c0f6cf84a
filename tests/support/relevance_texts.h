// The texts the relevance vault's documents are written from, one per kind and language.
#pragma once

#include <span>
#include <string_view>

namespace cartulo::testing {

// The family's archive: Dublin in 2019 and 2020 (English), Aachen before Utrecht and a German
// employer after (German), Utrecht from 2020 (Dutch), a holiday house in Brittany (French).
enum Lang { en, nl, de, fr };

// A kind's text in one language: the title its writer would give it, the name a person gives the
// file, and the pages, split at form feeds. {slot} is a fact of the document (its issuer, date,
// amount, numbers), [a|b] one of the choices, picked per document.
struct Template {
    std::string_view kind;
    Lang lang;
    std::string_view title, file, body;
};

std::span<const Template> relevance_texts();

}  // namespace cartulo::testing
