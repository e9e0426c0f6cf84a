#include "cartulo/embeddings.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "cartulo/mutex.h"
#include "cartulo/tokenizer.h"
#include "onnx_runtime.h"

namespace cartulo {

Status init_vector_tables(Connection& db) {
    // The line breaks and indentation are kept as the desktop application writes the statement.
    return db.execute(
        "CREATE VIRTUAL TABLE IF NOT EXISTS document_embeddings USING vec0(\n"
        "                chunk_id INTEGER PRIMARY KEY,\n"
        "                embedding float[" + std::to_string(embedding_dimension) + "]\n"
        "            )");
}

namespace {

constexpr size_t dim = embedding_dimension;

// The environment comes before the session so that it outlives the session made in it.
struct EmbeddingModel {
    Tokenizer tokenizer;
    Ort::Env env;
    Ort::Session session;
    std::string output_name;
};

// The model store: at most one model per process behind its own lock, which callers always
// take after the connection lock. A holder that leaves by an exception may have left the
// model half-changed, so the store is poisoned from then on.
struct ModelStore {
    Mutex mutex;
    bool poisoned CARTULO_GUARDED_BY(mutex) = false;
    std::unique_ptr<EmbeddingModel> model CARTULO_GUARDED_BY(mutex);
};
// Never destroyed: at exit the runtime's own statics go first, and a session released after
// them would crash.
ModelStore& MODEL = *new ModelStore;

Error poisoned() { return Error::invalid_argument("model store lock poisoned"); }

// Runs `use` on the store's model slot with the store's lock held; the lock's error once the
// store is poisoned.
template <class Use>
auto with_model(Use use) -> decltype(use(MODEL.model)) {
    MutexLock lock(MODEL.mutex);
    if (MODEL.poisoned) return std::unexpected(poisoned());
    try {
        return use(MODEL.model);
    } catch (...) {
        MODEL.poisoned = true;
        throw;
    }
}

// ONNX Runtime's own console logging would interleave with the server's standard error.
void discard_log(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

Result<std::unique_ptr<EmbeddingModel>> open_model(const std::filesystem::path& model_dir, Tokenizer tokenizer) {
    const std::filesystem::path file = model_dir / "model.onnx";
    // The runtime's C++ API reports failures by throwing; they are turned into errors here.
    try {
        Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "cartulo", discard_log, nullptr);
        Ort::Session session(env, file.c_str(), Ort::SessionOptions{});
        Ort::AllocatorWithDefaultOptions allocator;
        std::vector<std::string> inputs;
        for (size_t i = 0; i < session.GetInputCount(); ++i)
            inputs.push_back(session.GetInputNameAllocated(i, allocator).get());
        if (inputs != std::vector<std::string>{"input_ids", "attention_mask", "token_type_ids"} || session.GetOutputCount() == 0)
            return std::unexpected(Error::invalid_argument(
                file.string() + " must take input_ids, attention_mask and token_type_ids and give an output"));
        std::string output = session.GetOutputNameAllocated(0, allocator).get();
        return std::make_unique<EmbeddingModel>(
            EmbeddingModel{std::move(tokenizer), std::move(env), std::move(session), std::move(output)});
    } catch (const Ort::Exception& e) {
        return std::unexpected(Error::invalid_argument("cannot load " + file.string() + ": " + e.what()));
    }
}

std::optional<Ort::Value> int64_tensor(std::vector<int64_t>& values) {
    const int64_t shape[2] = {1, static_cast<int64_t>(values.size())};
    try {
        auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        return Ort::Value::CreateTensor<int64_t>(memory, values.data(), values.size(), shape, 2);
    } catch (const Ort::Exception&) {
        return std::nullopt;
    }
}

std::vector<int64_t> widen(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

Result<std::vector<float>> embed(EmbeddingModel& model, std::string_view text) {
    std::vector<float> out(dim, 0.0f);
    auto encoding = model.tokenizer.encode(text);
    if (!encoding) return std::unexpected(Error::invalid_argument("Tokenization failed"));
    const size_t n = encoding->ids.size();
    if (n == 0) return out;  // no tokens: the mean of nothing

    std::vector<int64_t> ids = widen(encoding->ids);
    std::vector<int64_t> mask = widen(encoding->attention_mask);
    std::vector<int64_t> types = widen(encoding->type_ids);
    std::optional<Ort::Value> inputs[3];
    const char* names[3] = {"input_ids", "attention_mask", "token_type_ids"};
    std::vector<int64_t>* values[3] = {&ids, &mask, &types};
    for (int i = 0; i < 3; ++i) {
        inputs[i] = int64_tensor(*values[i]);
        if (!inputs[i]) return std::unexpected(Error::invalid_argument(std::string(names[i]) + " tensor"));
    }
    Ort::Value input_values[3] = {std::move(*inputs[0]), std::move(*inputs[1]), std::move(*inputs[2])};

    std::vector<Ort::Value> outputs;
    const char* output_name = model.output_name.c_str();
    try {
        outputs = model.session.Run(Ort::RunOptions{nullptr}, names, input_values, 3, &output_name, 1);
    } catch (const Ort::Exception&) {
        return std::unexpected(Error::invalid_argument("ONNX inference failed"));
    }
    if (outputs.empty() || !outputs[0].IsTensor() ||
        outputs[0].GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        return std::unexpected(Error::invalid_argument("Failed to extract embeddings tensor"));
    // Only the values count, not the declared shape: token j, dimension i at j * 384 + i.
    if (outputs[0].GetTensorTypeAndShapeInfo().GetElementCount() < n * dim)
        return std::unexpected(Error::invalid_argument("model output holds fewer than " + std::to_string(n) +
                                                       " x " + std::to_string(dim) + " values"));
    const float* values_out = outputs[0].GetTensorData<float>();

    float weight_sum = 0.0f;
    for (size_t j = 0; j < n; ++j) {
        const float w = static_cast<float>(encoding->attention_mask[j]);
        for (size_t i = 0; i < dim; ++i) out[i] += w * values_out[j * dim + i];
        weight_sum += w;
    }
    if (weight_sum > 0.0f)
        for (float& x : out) x /= weight_sum;
    float squares = 0.0f;
    for (float x : out) squares += x * x;
    if (squares > 0.0f) {
        const float length = std::sqrt(squares);
        for (float& x : out) x /= length;
    }
    return out;
}

// Plain decimal, the fewest digits that read back as the same float: 0, 0.5, 0.0000001.
void append_float(std::string& out, float value) {
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    out.append(buf, end);
}

Result<ChunkMatch> chunk_match_from_row(const Row& row) {
    return read_record(row, 0, &ChunkMatch::doc_id, &ChunkMatch::page_number, &ChunkMatch::chunk_text,
                       &ChunkMatch::distance);
}

}  // namespace

Status load_model(const std::filesystem::path& model_dir, const std::string& onnxruntime_library) {
    auto tokenizer = Tokenizer::from_file(model_dir / "tokenizer.json");
    if (!tokenizer) return std::unexpected(tokenizer.error());
    if (auto runtime = load_onnxruntime(onnxruntime_library); !runtime) return runtime;
    auto model = open_model(model_dir, std::move(*tokenizer));
    if (!model) return std::unexpected(model.error());
    return with_model([&](std::unique_ptr<EmbeddingModel>& slot) -> Status {
        slot = std::move(*model);
        return {};
    });
}

Result<bool> is_model_loaded() {
    return with_model([](const std::unique_ptr<EmbeddingModel>& slot) -> Result<bool> { return slot != nullptr; });
}

Result<std::vector<float>> generate_embedding(std::string_view text) {
    if (is_blank(text)) return std::vector<float>(dim, 0.0f);
    return with_model([&](const std::unique_ptr<EmbeddingModel>& slot) -> Result<std::vector<float>> {
        if (!slot) return std::vector<float>(dim, 0.0f);
        return embed(*slot, text);
    });
}

Result<std::vector<ChunkMatch>> vector_search(Connection& db, std::span<const float> query, int64_t k) {
    std::string vector = "[";
    for (size_t i = 0; i < query.size(); ++i) {
        if (i) vector += ", ";
        append_float(vector, query[i]);
    }
    vector += "]";
    auto stmt = db.prepare(
        "SELECT\n"
        "            c.doc_id,\n"
        "            c.page_number,\n"
        "            c.chunk_text,\n"
        "            e.distance\n"
        "         FROM document_embeddings e\n"
        "         JOIN document_chunks c ON e.chunk_id = c.chunk_id\n"
        "         WHERE e.embedding MATCH ?1\n"
        "           AND k = ?2\n"
        "         ORDER BY e.distance");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, vector).bind(2, k);
    return stmt->collect(chunk_match_from_row);
}

}  // namespace cartulo
