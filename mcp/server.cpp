#include "server.h"

#include <algorithm>
#include <cstdio>

namespace cartulo::mcp {

CartuloServer::CartuloServer(Store store, std::string default_vault, std::vector<Tool> tools,
                             std::vector<Store> readers)
    : store_(std::move(store)),
      db_file_(FileIdentity::of(store_.db())),
      default_vault_(std::move(default_vault)),
      tools_(std::move(tools)) {
    for (Store& reader : readers) readers_.push_back(std::make_unique<Reader>(std::move(reader)));
}

CartuloServer::Reader& CartuloServer::lock_reader() {
    const size_t start = next_reader_.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < readers_.size(); ++i) {
        Reader& reader = *readers_[(start + i) % readers_.size()];
        if (reader.mutex.try_lock()) return reader;
    }
    Reader& reader = *readers_[start % readers_.size()];
    reader.mutex.lock();
    return reader;
}

std::string CartuloServer::replaced_answer() {
    std::string text = "Error: the database file " + db_file_.path() +
                       " was replaced while the server was running; restart the server to use the new file.";
    std::call_once(replaced_reported_, [&] { std::fprintf(stderr, "%s\n", text.c_str()); });
    return text;
}

const Tool* CartuloServer::find_tool(std::string_view name) const {
    auto it = std::ranges::find(tools_, name, &Tool::name);
    return it != tools_.end() ? &*it : nullptr;
}

}  // namespace cartulo::mcp
