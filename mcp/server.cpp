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
    for (Store& reader : readers) {
        readers_.push_back(std::make_unique<Store>(std::move(reader)));
        free_readers_.push_back(readers_.back().get());
    }
}

Store& CartuloServer::acquire_reader() {
    MutexLock lock(pool_mutex_);
    if (!free_readers_.empty()) {
        Store* reader = free_readers_.back();
        free_readers_.pop_back();
        return *reader;
    }
    ReaderWait wait;
    waiting_.push_back(&wait);
    wait.handed.wait(pool_mutex_, [&] { return wait.reader != nullptr; });
    return *wait.reader;
}

void CartuloServer::release_reader(Store& reader) {
    MutexLock lock(pool_mutex_);
    if (waiting_.empty()) {
        free_readers_.push_back(&reader);
        return;
    }
    ReaderWait* next = waiting_.front();
    waiting_.pop_front();
    next->reader = &reader;
    next->handed.notify_one();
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
