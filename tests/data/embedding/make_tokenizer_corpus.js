// Writes tokenizer.json (the test model's tokenizer) and tokenizer_corpus.json: for several
// variants of that definition, the ids, attention masks and type ids that the reference
// implementation (the npm package `tokenizers`, the Rust library's binding) gives for a set of
// awkward texts. The C++ tests read both files and need no node.
//
//   cd "$(mktemp -d)" && npm install tokenizers@0.23.2 && \
//     NODE_PATH=$PWD/node_modules node /path/to/tests/data/embedding/make_tokenizer_corpus.js
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Tokenizer } = require('tokenizers');

const specials = ['[PAD]', '[UNK]', '[CLS]', '[SEP]', '[MASK]'];
const words = [
  'the', 'a', 'and', 'of', 'to', 'in', 'is', 'hello', 'world', 'tax', 'return', 'invoice', 'comet', 'harbour',
  'cafe', 'resume', 'naive', 'ecole', 'angstrom', 'ohm', 'istanbul', 'strasse', 'straße', 'un', 'believ', 'able',
  'super', 'long', 'word', 'mixed', 'with', 'english', 'text', 'space', 'tab', 'new', 'line', 'zero', 'width',
  'control', 'bell', 'soft', 'hyphen', 'emoji', 'here', 'math', 'well', 'known', 'co', 'op', 'quotes', 'curly',
  'single', 'lowercase', 'specials', 'literal', 'tokens', 'ligature', 'greek', 'combining', 'double', 'spaces',
  'leading', 'trailing', 'café', 'Hello', 'World', 'The', 'CAFE', 'École', 'σας', 'σασ', 'ςας', 'i̇stanbul',
];
const pieces = ['##s', '##ing', '##ed', '##able', '##believ', '##er', '##ly', '##i', '##o', '##e', '##a'];
const chars = [];
for (let c = 0x61; c <= 0x7a; c++) chars.push(String.fromCharCode(c), '##' + String.fromCharCode(c));
for (let c = 0x30; c <= 0x39; c++) chars.push(String.fromCharCode(c), '##' + String.fromCharCode(c));
const punct = Array.from('!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~…“”‘’«»—');
const cjk = Array.from('中文字符日本語');
const vocab = {};
for (const t of [...specials, ...words, ...pieces, ...chars, ...punct, ...cjk]) if (!(t in vocab)) vocab[t] = Object.keys(vocab).length;

const base = {
  version: '1.0',
  truncation: null,
  padding: null,
  added_tokens: specials.map((content, id) => ({
    id, content, single_word: false, lstrip: false, rstrip: false, normalized: false, special: true,
  })),
  normalizer: { type: 'BertNormalizer', clean_text: true, handle_chinese_chars: true, strip_accents: null, lowercase: true },
  pre_tokenizer: { type: 'BertPreTokenizer' },
  post_processor: {
    type: 'TemplateProcessing',
    single: [{ SpecialToken: { id: '[CLS]', type_id: 0 } }, { Sequence: { id: 'A', type_id: 0 } }, { SpecialToken: { id: '[SEP]', type_id: 0 } }],
    pair: [
      { SpecialToken: { id: '[CLS]', type_id: 0 } }, { Sequence: { id: 'A', type_id: 0 } }, { SpecialToken: { id: '[SEP]', type_id: 0 } },
      { Sequence: { id: 'B', type_id: 1 } }, { SpecialToken: { id: '[SEP]', type_id: 1 } },
    ],
    special_tokens: {
      '[CLS]': { id: '[CLS]', ids: [vocab['[CLS]']], tokens: ['[CLS]'] },
      '[SEP]': { id: '[SEP]', ids: [vocab['[SEP]']], tokens: ['[SEP]'] },
    },
  },
  decoder: { type: 'WordPiece', prefix: '##', cleanup: true },
  model: { type: 'WordPiece', unk_token: '[UNK]', continuing_subword_prefix: '##', max_input_chars_per_word: 100, vocab },
};

const with_ = (changes) => ({ ...JSON.parse(JSON.stringify(base)), ...changes });
const variants = [
  ['model tokenizer', base],
  ['cased, accents kept, no CJK spacing, no cleaning', with_({
    normalizer: { type: 'BertNormalizer', clean_text: false, handle_chinese_chars: false, strip_accents: false, lowercase: false },
  })],
  ['lower case with accents kept', with_({
    normalizer: { type: 'BertNormalizer', clean_text: true, handle_chinese_chars: true, strip_accents: false, lowercase: true },
  })],
  ['no normalizer, no post-processor, short words', with_({
    normalizer: null, post_processor: null,
    model: { ...base.model, max_input_chars_per_word: 8 },
  })],
  ['BertProcessing, template type ids, right truncation to 8, fixed padding 12 on the left', with_({
    post_processor: { type: 'BertProcessing', sep: ['[SEP]', vocab['[SEP]']], cls: ['[CLS]', vocab['[CLS]']] },
    truncation: { direction: 'Right', max_length: 8, strategy: 'LongestFirst', stride: 0 },
    padding: { strategy: { Fixed: 12 }, direction: 'Left', pad_to_multiple_of: null, pad_id: 0, pad_type_id: 1, pad_token: '[PAD]' },
  })],
  ['left truncation to 6, padding to a multiple of 4, type id 1, other prefix, stripped and single-word tokens', with_({
    post_processor: {
      ...base.post_processor,
      single: [{ SpecialToken: { id: '[CLS]', type_id: 1 } }, { Sequence: { id: 'A', type_id: 1 } }, { SpecialToken: { id: '[SEP]', type_id: 0 } }],
    },
    truncation: { direction: 'Left', max_length: 6, strategy: 'LongestFirst', stride: 0 },
    padding: { strategy: 'BatchLongest', direction: 'Right', pad_to_multiple_of: 4, pad_id: 0, pad_type_id: 0, pad_token: '[PAD]' },
    added_tokens: [
      ...base.added_tokens.map((t) => (t.content === '[MASK]' ? { ...t, lstrip: true, rstrip: true } : t)),
      { id: vocab['hello'], content: 'hello', single_word: true, lstrip: false, rstrip: false, normalized: true, special: false },
    ],
  })],
];

const texts = [
  '', ' ', '\n\t ', 'Hello, world!', '  leading and trailing  ', 'Café résumé naïve', 'ÉCOLE École', 'İstanbul',
  'Ångström Ωhm', 'e\u0301 combining', 'Straße strasse', 'ΣΑΣ σας', 'ﬁ ligature', 'Ⅻ ǅ', '中文字符 mixed with English',
  '日本語テキスト', 'tab\tnew\nline\rcarriage\u000bvt\u000cff', 'zero\u200bwidth', 'nul\u0000char', 'control\u0007bell',
  '\ufffd replacement', 'soft\u00adhyphen', 'non\u00a0breaking\u3000ideographic\u2028sep', 'supercalifragilisticexpialidocious',
  'unbelievable believable', 'hellos helloing', '[CLS] literal [SEP] tokens [MASK]', '[cls] lowercase specials [Sep]',
  'a[SEP]b', 'x [MASK] y', 'hello', 'ahello hello_ hello!', 'emoji 😀 here 👍🏽', 'math x+y=z^2 <tag> $5 ~ok | `tick`',
  'well-known co-op — dash', 'quotes “curly” ‘single’ «guillemets»', '…ellipsis', 'double  spaces', '123 4567 3.14',
  'The tax return of the comet harbour is here and the invoice is long with many words to truncate',
  'private\ue000use unassigned\u0378 surrogate-free', '\u0301 leading mark', 'x\u200d\u200cy', 'A\uFEFFB',
];

async function main() {
  const dir = __dirname;
  const out = { reference: 'tokenizers@' + require('tokenizers/package.json').version, variants: [] };
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tok-'));
  for (const [name, definition] of variants) {
    const tokenizer = Tokenizer.fromString(JSON.stringify(definition));
    // The definition as the library writes it, with its defaults filled in.
    const file = path.join(tmp, 'tokenizer.json');
    tokenizer.save(file, true);
    const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    if (name === 'model tokenizer') fs.writeFileSync(path.join(dir, 'tokenizer.json'), JSON.stringify(saved, null, 2) + '\n');
    const cases = [];
    for (const text of texts) {
      const e = await tokenizer.encode(text);
      cases.push({ text, ids: e.getIds(), attention_mask: e.getAttentionMask(), type_ids: e.getTypeIds() });
    }
    out.variants.push({ name, tokenizer: saved, cases });
  }
  fs.rmSync(tmp, { recursive: true });
  fs.writeFileSync(path.join(dir, 'tokenizer_corpus.json'), JSON.stringify(out) + '\n');
}

main().catch((e) => { console.error(e); process.exit(1); });
