#!/usr/bin/python3
"""Writes model.onnx, a tiny stand-in for a sentence-embedding model, and
embedding_expected.json, the pooled and normalised vectors it should give.

The model takes input_ids, attention_mask and token_type_ids (int64, [1, n]) and gives one
float tensor [1, n, 384]:

    out[j, i] = sin(id_j * a_i + b_i) + type_j * c_i + mask_j * d_i

so every input matters, and padded positions (mask 0) still carry non-zero values: an
engine that ignores the mask gets a different mean. The expected vectors are computed here
with numpy from the token ids of tokenizer_corpus.json (the reference tokenizer's output).

Needs Debian's python3-onnx and python3-numpy:  /usr/bin/python3 make_model.py
"""
import json
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

DIM = 384
HERE = os.path.dirname(os.path.abspath(__file__))

rng = np.random.default_rng(20240601)
a = rng.uniform(0.05, 0.9, DIM).astype(np.float32)
b = rng.uniform(-3.0, 3.0, DIM).astype(np.float32)
c = rng.uniform(-0.5, 0.5, DIM).astype(np.float32)
d = rng.uniform(-0.5, 0.5, DIM).astype(np.float32)


def column(name):
    """[1, n] int64 input as a float [1, n, 1] column."""
    return [
        helper.make_node("Cast", [name], [name + "_f"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", [name + "_f", "axis2"], [name + "_col"]),
    ]


nodes = column("input_ids") + column("token_type_ids") + column("attention_mask") + [
    helper.make_node("Mul", ["input_ids_col", "a"], ["ia"]),
    helper.make_node("Add", ["ia", "b"], ["iab"]),
    helper.make_node("Sin", ["iab"], ["word"]),
    helper.make_node("Mul", ["token_type_ids_col", "c"], ["type"]),
    helper.make_node("Mul", ["attention_mask_col", "d"], ["mask"]),
    helper.make_node("Add", ["word", "type"], ["word_type"]),
    helper.make_node("Add", ["word_type", "mask"], ["last_hidden_state"]),
]
inputs = [helper.make_tensor_value_info(n, TensorProto.INT64, [1, "n"])
          for n in ("input_ids", "attention_mask", "token_type_ids")]
output = helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, [1, "n", DIM])
initializers = [numpy_helper.from_array(v, name) for name, v in (("a", a), ("b", b), ("c", c), ("d", d))]
initializers.append(numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2"))
graph = helper.make_graph(nodes, "tiny_sentence_embedding", inputs, [output], initializers)
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="cartulo-tests")
model.ir_version = 8
onnx.checker.check_model(model)
onnx.save(model, os.path.join(HERE, "model.onnx"))


def embed(ids, mask, types):
    ids, mask, types = (np.array(x, dtype=np.float32)[:, None] for x in (ids, mask, types))
    out = np.sin(ids * a + b) + types * c + mask * d
    pooled = (out * mask).sum(axis=0)
    weight = mask.sum()
    if weight > 0:
        pooled = pooled / weight
    norm = np.sqrt((pooled.astype(np.float64) ** 2).sum())
    if norm > 0:
        pooled = pooled / norm
    return [float(x) for x in pooled]


with open(os.path.join(HERE, "tokenizer_corpus.json"), encoding="utf-8") as f:
    corpus = json.load(f)
wanted = {"Hello, world!", "Café résumé naïve", "中文字符 mixed with English", "  leading and trailing  "}
expected = []
for variant in corpus["variants"][:1]:  # the model tokenizer
    for case in variant["cases"]:
        if case["text"] in wanted:
            expected.append({"text": case["text"],
                             "embedding": embed(case["ids"], case["attention_mask"], case["type_ids"])})
# The same text padded: the mean must not change when the mask is honoured.
padded = corpus["variants"][4]
for case in padded["cases"]:
    if case["text"] == "Hello, world!":
        expected.append({"text": case["text"], "variant": padded["name"],
                         "embedding": embed(case["ids"], case["attention_mask"], case["type_ids"])})
with open(os.path.join(HERE, "embedding_expected.json"), "w", encoding="utf-8") as f:
    json.dump({"cases": expected}, f, ensure_ascii=False)
    f.write("\n")
