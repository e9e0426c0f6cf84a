#include "search/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cartulo/fold.h"

namespace cartulo::search {
namespace {

using testing::Contains;
using testing::IsSupersetOf;
using testing::Not;

TEST(StopWords, ListsEachLanguageFoldedAsTheIndexFoldsIt) {
    // As the user writes them; the index holds them folded and cut at the apostrophe.
    for (std::string_view word : {"the", "which", "t", "de", "het", "niet", "zijn", "der", "und", "für", "daß",
                                  "le", "été", "à", "qu"}) {
        EXPECT_TRUE(is_stop_word(fold_case_and_accents(word))) << word;
    }
    for (std::string_view word : {"invoice", "factuur", "rechnung", "facture", "rent", "don't", "Für", ""}) {
        EXPECT_FALSE(is_stop_word(word)) << word;
    }
}

TEST(Stemmers, GroupTheFormsOfAWordInEachLanguage) {
    struct Case { Language language; std::vector<std::string_view> forms; };
    Stemmers stemmers;
    for (const auto& [language, forms] : std::initializer_list<Case>{
             {Language::english, {"invoice", "invoices", "invoiced", "invoicing"}},
             {Language::english, {"energy", "energie"}},
             {Language::dutch, {"factuur", "facturen"}},
             {Language::dutch, {"rekening", "rekeningen"}},
             {Language::dutch, {"verzekering", "verzekeringen"}},
             {Language::german, {"rechnung", "rechnungen"}},
             {Language::german, {"energie", "energien"}},
             {Language::german, {"vertrag", "vertrage"}},  // Verträge, folded
             {Language::french, {"facture", "factures"}},
             {Language::french, {"assurance", "assurances"}}}) {
        const std::string stem = stemmers.stem(language, forms.front());
        for (auto form : forms) EXPECT_EQ(stemmers.stem(language, form), stem) << form;
    }
    // One language's stemmer leaves another's plural alone: the languages are told apart.
    EXPECT_NE(stemmers.stem(Language::english, "facturen"), stemmers.stem(Language::english, "factuur"));
    EXPECT_EQ(stemmers.stem(Language::german, ""), "");
}

TEST(TranslationsOf, GivesTheCommonTranslationsAmongTheFourLanguages) {
    struct Case { std::string_view word; std::vector<std::string_view> expected; size_t limit; };
    for (const auto& [word, expected, limit] : std::initializer_list<Case>{
             {"invoice", {"factuur", "rechnung", "facture"}, 6},
             {"factuur", {"invoice", "rechnung", "facture"}, 8},
             {"rechnung", {"invoice", "bill", "factuur", "facture"}, 10},
             {"rekening", {"invoice", "bill", "rechnung", "facture"}, 10},
             {"facture", {"invoice", "factuur", "rechnung"}, 10},
             {"rent", {"huur", "loyer"}, 6},
             {"versicherung", {"insurance", "verzekering", "assurance"}, 8},
             {"dentist", {"tandarts", "zahnarzt", "dentiste"}, 6},
             {"electricity", {"elektriciteit", "elektrizitat", "electricite"}, 6}}) {
        const auto got = translations_of(word, limit);
        EXPECT_THAT(got, IsSupersetOf(expected)) << word;
        EXPECT_LE(got.size(), limit) << word;
        EXPECT_THAT(got, Not(Contains(word))) << word;
    }
}

TEST(TranslationsOf, KeepsTheLimitAndLeavesOutStopWords) {
    EXPECT_THAT(translations_of("invoice", 2), testing::ElementsAre("factuur", "rechnung"));
    EXPECT_TRUE(translations_of("invoice", 0).empty());
    // French "car" is "because": no stop word of another language stands among its translations.
    for (auto word : translations_of("car", 20)) EXPECT_FALSE(is_stop_word(word)) << word;
    EXPECT_THAT(translations_of("car", 20), IsSupersetOf({"auto", "voiture"}));
    for (std::string_view unknown : {"", "zzzz", "invoic", "invoicez", "\xff"}) {
        EXPECT_TRUE(translations_of(unknown).empty()) << unknown;
    }
}

TEST(TranslationsOfDeathTest, AreNoneWithoutTheirTable) {
    // A fresh process, as the table is read once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CARTULO_TRANSLATIONS", "/nonexistent/translations.tsv", 1);
            std::exit(translations_of("invoice").empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cartulo::search
