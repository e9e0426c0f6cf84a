// The read pool: tools that only read run side by side on read connections, writes on the one
// write connection, whose changes the readers see; a replaced database file stops both.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "cartulo/db.h"
#include "dispatch.h"
#include "server.h"
#include "temp_db.h"

namespace cartulo::mcp {
namespace {

using nlohmann::json;

// Two calls meet here when they run at the same time; a call waits for the other at most two
// seconds. Each says whether it met the other and whether its connection could write.
struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;

    std::string attend(ToolContext& context) {
        std::unique_lock lock(mutex);
        ++count;
        arrived.notify_all();
        bool met = arrived.wait_for(lock, std::chrono::seconds(2), [&] { return count >= 2; });
        bool writes = sqlite3_db_readonly(context.db().handle(), "main") == 0;
        return std::string(met ? "met" : "alone") + (writes ? ", writer" : ", reader");
    }
};

Meeting meeting;

std::vector<Tool> with_meeting_tool() {
    static const auto schema = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    std::vector<Tool> tools = catalogue();
    tools.push_back(Tool{"meet", "", schema, {},
                         [](const json&) {
                             return std::expected<ToolRun, std::string>(
                                 [](ToolContext& context) { return ToolAnswer(meeting.attend(context)); });
                         },
                         true});
    return tools;
}

class ReadPool : public ::testing::Test {
protected:
    std::vector<Store> readers() {
        std::vector<Store> pool;
        for (int i = 0; i < 2; ++i) pool.emplace_back(*open_reader(t.path()));
        return pool;
    }
    std::string call(const std::string& tool, json arguments = json::object()) {
        auto answer = call_tool(server, {{"name", tool}, {"arguments", std::move(arguments)}});
        return answer ? answer->text : answer.error().message;
    }

    testing::TempDb t;
    CartuloServer server{Store(testing::open_vault_quietly(t.path())), "default", with_meeting_tool(), readers()};
};

TEST_F(ReadPool, ReadsRunSideBySideOnReadersAndWritesOnTheWriter) {
    meeting.count = 0;
    auto first = std::async(std::launch::async, [&] { return call("meet"); });
    auto second = std::async(std::launch::async, [&] { return call("meet"); });
    EXPECT_EQ(first.get(), "met, reader");
    EXPECT_EQ(second.get(), "met, reader");

    // The catalogue's writing tools go to the writer (a reader would refuse them), and the
    // readers see what it wrote.
    std::string created = call("create_tag", {{"name", "pooled"}});
    EXPECT_FALSE(created.starts_with("Error")) << created;
    for (int i = 0; i < 4; ++i) EXPECT_NE(call("list_tags").find("pooled"), std::string::npos) << i;
}

TEST_F(ReadPool, AReplacedFileStopsReadersAsWellAsTheWriter) {
    EXPECT_EQ(call("list_tags"), "No tags found.");
    std::filesystem::rename(t.path(), t.path() + ".old");
    std::filesystem::copy_file(t.path() + ".old", t.path());
    for (const char* tool : {"list_tags", "list_documents", "create_tag"}) {
        std::string answer = call(tool, tool == std::string("create_tag") ? json{{"name", "lost"}} : json::object());
        EXPECT_NE(answer.find("was replaced while the server was running"), std::string::npos) << tool << ": " << answer;
    }
}

}  // namespace
}  // namespace cartulo::mcp
