#!/usr/bin/env python3
"""Builds the search's table of translations among English, Dutch, German and French from the
FreeDict dictionaries that Debian installs in dictd format (an .index of tab-separated headword,
offset and length in base64 digits, and a dictzip'ed, that is gzip'ed, .dict).

    make-translations.py <dictd folder> <table to write>

Each line of the table is a folded headword, then its translations, tab-separated, lines sorted by
the headword's bytes. Words are folded as the full-text index folds them (canonical decomposition,
nonspacing marks dropped, each code point lowered) and kept only when they are one word of the
index: letters alone, so phrases, abbreviations and grammar notes fall out. A pair is kept when
two sources give it: the dictionaries between its two languages, and each third language into
which both words translate alike (invoice and factuur are both Rechnung in German). The better
confirmed pair ranks first, then dictionary order (the first sense first). The translations into
each language are interleaved, best of each first, so that the first few of a line cover all the
languages."""

import gzip
import re
import sys
from collections import defaultdict

import fold_words
from pathlib import Path

LANGUAGES = ["eng", "nld", "deu", "fra"]
# Every pair but German-French, whose dictionaries are under CC BY-SA 3.0, which does not combine
# with the GPL of the others in one table.
PAIRS = [(s, t) for s in LANGUAGES for t in LANGUAGES if s != t and {s, t} != {"deu", "fra"}]
PER_LANGUAGE = 4  # translations kept per headword and target language
# Sources that must pair two words: one dictionary alone too often gives a rare sense, and the
# large English-German one alone would make the table five times larger.
MIN_SUPPORT = 2
B64 = {c: i for i, c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")}

WORD = re.compile(r"[^\W\d_]{2,}")
NUMBERED = re.compile(r"^\d+\.\s")
# Grammar and usage notes: [Br.], (coll.), {see ...} vanish; <masc>, <v, trans> end an item.
NOTES = re.compile(r"\[[^\]]*\]|\([^)]*\)|\{[^}]*\}|/[^/]*/")
GRAMMAR = re.compile(r"<[^>]*>")


def fold(text):
    # "ĳ" is the Dutch dictionaries' typography; documents write the two letters.
    return fold_words.fold(text.replace("ĳ", "ij").replace("Ĳ", "IJ"))


def single_word(text):
    word = fold(text.strip())
    return word if WORD.fullmatch(word) else None


def number(digits):
    value = 0
    for c in digits:
        value = value * 64 + B64[c]
    return value


def read_dictionary(folder, source, target):
    """{headword: [translations in dictionary order]}; empty when the dictionary is missing."""
    index = folder / f"freedict-{source}-{target}.index"
    data = folder / f"freedict-{source}-{target}.dict.dz"
    if not index.exists() or not data.exists():
        return {}
    text = gzip.decompress(data.read_bytes())
    entries = defaultdict(list)
    seen = set()
    for line in index.read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) < 3 or fields[0].startswith("00database"):
            continue
        head = single_word(fields[0])
        offset, length = number(fields[1]), number(fields[2])
        if head is None or (head, offset) in seen:
            continue
        seen.add((head, offset))
        lines = text[offset:offset + length].decode("utf-8", "replace").split("\n")
        # The line after the headword holds the translations; further senses are numbered.
        # Other lines are examples, synonyms, cross references and definitions.
        senses = [l for i, l in enumerate(lines[1:]) if (i == 0 or NUMBERED.match(l)) and l.strip()]
        for sense in senses:
            sense = GRAMMAR.sub(",", NOTES.sub(" ", NUMBERED.sub("", sense)))
            for item in re.split(r"[,;]", sense):
                word = single_word(item)
                if word and word != head and word not in entries[head]:
                    entries[head].append(word)
    return entries


def main():
    folder, out = Path(sys.argv[1]), Path(sys.argv[2])
    dictionaries = {(s, t): read_dictionary(folder, s, t) for s, t in PAIRS}
    # near[(word, language)][other]: the words of `other` that either dictionary between the two
    # pairs with it
    near = defaultdict(lambda: defaultdict(set))
    for (source, target), entries in dictionaries.items():
        for head, words in entries.items():
            near[(head, source)][target].update(words)
            for w in words:
                near[(w, target)][source].add(head)

    def support(a, source, b, target):
        """How many sources pair a with b: the dictionaries between the two languages (the two
        directions of a pair are mostly one work read both ways, so they count once), and each
        third language that both translate into a shared word."""
        count = 1 if b in near[(a, source)].get(target, ()) else 0
        for third in LANGUAGES:
            if third not in (source, target):
                count += not near[(a, source)].get(third, set()).isdisjoint(near[(b, target)].get(third, ()))
        return count

    table = defaultdict(lambda: defaultdict(list))  # word -> target -> [(support, order, translation)]
    for (a, source), targets in list(near.items()):
        for target in LANGUAGES:
            if target == source:
                continue
            forward = dictionaries.get((source, target), {}).get(a, [])
            order = {w: i for i, w in enumerate(forward)}
            # The pairs of the dictionaries, and those that a third language suggests (the only
            # ones between German and French).
            words = set(targets.get(target, ()))
            for third in LANGUAGES:
                if third not in (source, target):
                    for c in targets.get(third, ()):
                        words.update(near[(c, third)].get(target, ()))
            for b in words:
                score = support(a, source, b, target)
                if score >= MIN_SUPPORT and b != a:
                    table[a][target].append((-score, order.get(b, len(forward)), b))
    lines = []
    for head, targets in table.items():
        per_target = []
        for target in LANGUAGES:
            ranked = (b for _, _, b in sorted(targets.get(target, [])))
            per_target.append(list(dict.fromkeys(ranked))[:PER_LANGUAGE])
        words = []
        for rank in range(PER_LANGUAGE):
            for merged in per_target:
                if rank < len(merged) and merged[rank] not in words:
                    words.append(merged[rank])
        lines.append((head.encode(), "\t".join([head] + words)))
    lines.sort()
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text("".join(line + "\n" for _, line in lines), encoding="utf-8")


if __name__ == "__main__":
    main()
