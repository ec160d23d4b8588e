/*
 * Drives the dispatcher with fakes on each side: an executor that only queues, a shell that
 * records names and an opener that records addresses. A command is either answered during the
 * call, as refusals, shell operations and application information are, or leaves work in the
 * blocking queue, whose result comes back through the UI queue. Draining the queues by hand,
 * blocking first, lets a test look at the state between these steps. Later tests cover commands
 * with a request body and the website opener.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/file_commands.h"
#include "temporary_home.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

// Runs nothing by itself, so a test sees which thread each reply needs.
class QueueExecutor final : public Executor {
 public:
  void run_blocking(std::function<void()> work) override { blocking.push_back(std::move(work)); }
  void post_to_ui(std::function<void()> task) override { ui.push_back(std::move(task)); }
  // Each task is taken off the queue before it runs, so it may add more to the same queue; those
  // run too before this returns. The move comes before pop_front, which destroys the element.
  static void drain(std::deque<std::function<void()>>& queue) {
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
  // Two queues, so a test can tell work meant for a worker from work meant for the UI thread.
  std::deque<std::function<void()>> blocking, ui;
};

// Replies inside the call itself, so the answer is there when dispatch returns. The prefix shows
// that it came from the shell and not from the dispatcher.
class RecordingShell final : public ShellOperations {
 public:
  void call(const std::string& name, const Json&, Reply reply) override {
    calls.push_back(name);
    reply(Result::success("shell:" + name));
  }
  std::vector<std::string> calls;
};

// The dispatcher is declared last because members are built in order and it is given the executor
// and the shell. Its opener reaches opened and opener_error through this, so a Fixture has to stay
// where it was built.
struct Fixture {
  QueueExecutor executor;
  RecordingShell shell;
  std::vector<std::string> opened;
  // What the opener returns: 0 for a successful start, otherwise an errno value.
  int opener_error = 0;
  Dispatcher dispatcher{DispatcherSettings{{"Vantreo", "1.2.1", "com.brelvin.vantreo"}, "https://example.test/",
                                           [this](const std::string& address) {
                                             opened.push_back(address);
                                             return opener_error;
                                           }},
                        executor, shell};

  // Gives back a reply that arrives during the call. An empty result means that the command was
  // accepted and its answer is still to come.
  std::optional<Result> dispatch(const std::string& name, const Json& args) {
    std::optional<Result> reply;
    dispatcher.dispatch(name, args, [&reply](Result result) { reply = std::move(result); });
    return reply;
  }
};

struct Refusal {
  const char* name;
  Json args;
  const char* error;
};

TEST(Dispatcher, RefusesBeforeAnyCommandRuns) {
  // Three kinds of refusal: a name that is not known, with case counting; a name under "plugin:"
  // that is not granted; and arguments that do not fit. A null value counts as a missing key, and
  // so does an argument list that is an array, since it has no keys. A value of the wrong type is
  // named by its kind, with the value itself for numbers and booleans.
  const Refusal cases[] = {
      {"no_such_command", Json::object(), "Command no_such_command not found"},
      {"Read_Text_File", {{"path", "x"}}, "Command Read_Text_File not found"},
      {"plugin:window|set_title", {{"title", "x"}}, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|set_size", Json::object(), "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:webview|create_webview_window", Json::object(),
       "Command plugin:webview|create_webview_window not allowed by ACL"},
      {"plugin:process|exit", Json::object(), "Command plugin:process|exit not allowed by ACL"},
      {"read_text_file", Json::object(),
       "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
      {"read_text_file", {{"path", nullptr}},
       "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
      {"read_text_file", Json::array(),
       "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
      {"read_text_file", {{"path", 5}},
       "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected a string"},
      {"open_folder", {{"path", true}},
       "invalid args `path` for command `open_folder`: invalid type: boolean `true`, expected a string"},
      {"write_file", {{"path", "/tmp/x"}},
       "invalid args `dataBase64` for command `write_file`: command write_file missing required key dataBase64"},
      {"write_file", {{"path", "/tmp/x"}, {"dataBase64", Json::array()}},
       "invalid args `dataBase64` for command `write_file`: invalid type: sequence, expected a string"},
      {"compress_runtime", {{"path", Json::object()}},
       "invalid args `path` for command `compress_runtime`: invalid type: map, expected a string"},
  };
  for (const Refusal& c : cases) {
    // A fresh fixture for each row, so the empty queue and call list below speak for this row
    // alone.
    Fixture fixture;
    auto reply = fixture.dispatch(c.name, c.args);
    ASSERT_TRUE(reply) << c.name << ": a refusal is answered at once";
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->error, c.error) << c.name;
    // Nothing was queued and the shell was not called, so the refusal came before any work began.
    EXPECT_TRUE(fixture.executor.blocking.empty());
    EXPECT_TRUE(fixture.shell.calls.empty());
  }
}

TEST(Dispatcher, GrantedShellOperationsReachTheShell) {
  for (const char* name : {"plugin:window|minimize", "plugin:window|close", "plugin:window|start_dragging",
                           "plugin:window|internal_toggle_maximize", "plugin:dialog|open", "plugin:dialog|save",
                           "plugin:dialog|message"}) {
    Fixture fixture;
    auto reply = fixture.dispatch(name, Json::object());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value, std::string("shell:") + name);
    // Exactly one call, under the full name including its "plugin:" prefix.
    EXPECT_EQ(fixture.shell.calls, std::vector<std::string>{name});
  }
}

TEST(Dispatcher, AnswersApplicationInformation) {
  Fixture fixture;
  // The answers come from the three strings in the settings, without the shell or a worker.
  EXPECT_EQ(fixture.dispatch("plugin:app|version", Json::object())->value, "1.2.1");
  EXPECT_EQ(fixture.dispatch("plugin:app|identifier", Json::object())->value, "com.brelvin.vantreo");
  EXPECT_EQ(fixture.dispatch("plugin:app|name", Json::object())->value, "Vantreo");
}

TEST(Dispatcher, FileCommandsReplyFromTheUiThreadAfterTheWorker) {
  testing::TemporaryHome home;
  Fixture fixture;
  home.write("note.txt", "text");
  auto reply = fixture.dispatch("read_text_file", {{"path", (home.path() / "note.txt").string()}});
  EXPECT_FALSE(reply) << "the dispatcher returns before the file is read";
  // The read is waiting in the queue and has not run yet.
  ASSERT_EQ(fixture.executor.blocking.size(), 1u);
  std::optional<Result> late;
  fixture.dispatcher.dispatch("read_text_file", {{"path", (home.path() / "note.txt").string()}},
                              [&late](Result result) { late = std::move(result); });
  // The worker's part reads the file and posts the reply to the UI queue, where it waits for the
  // next drain.
  QueueExecutor::drain(fixture.executor.blocking);
  EXPECT_FALSE(late) << "the worker does not reply itself";
  QueueExecutor::drain(fixture.executor.ui);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->value, "text");
}

// Raw bytes reach only the command that takes them, and only for an open
// write; every refusal is known before the body would be read.
TEST(Dispatcher, RequestBodiesGoOnlyToAnOpenWrite) {
  testing::TemporaryHome home;
  Fixture fixture;
  const fs::path target = home.path() / "big.bin";
  // The write is opened by calling the file command directly. The dispatcher still recognises the
  // handle below, so both look at the same set of open writes.
  const std::string handle = write_file_open(target.string()).value.get<std::string>();
  // No refusal means that the body may be read. The question is settled from the name and the
  // arguments alone, before there is a body.
  EXPECT_EQ(fixture.dispatcher.body_refusal("write_file_append", {{"handle", handle}}), std::nullopt);
  // The rows fail at different points: a handle that is not open, no handle, a command that takes
  // no body, and an unknown command.
  const Refusal refusals[] = {
      {"write_file_append", {{"handle", "0123"}}, "no open write 0123"},
      {"write_file_append", Json::object(),
       "invalid args `handle` for command `write_file_append`: command write_file_append missing required key handle"},
      {"write_file", {{"path", "/tmp/x"}, {"dataBase64", ""}}, "command write_file takes no request body"},
      {"no_such_command", Json::object(), "Command no_such_command not found"},
  };
  for (const Refusal& c : refusals) EXPECT_EQ(fixture.dispatcher.body_refusal(c.name, c.args), c.error) << c.name;

  // The opposite case: a valid handle, but no body passed to dispatch.
  EXPECT_EQ(fixture.dispatch("write_file_append", {{"handle", handle}})->error,
            "command write_file_append takes its bytes as a request body");
  std::optional<Result> refused;
  fixture.dispatcher.dispatch("read_text_file", {{"path", "x"}}, [&refused](Result r) { refused = std::move(r); },
                              std::string("bytes"));
  // Answered without draining a queue, although an accepted read_text_file would wait for the
  // worker.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, "command read_text_file takes no request body");

  std::optional<Result> appended;
  // The zero byte in the middle shows that the body travels by length and not as a terminated
  // string.
  fixture.dispatcher.dispatch("write_file_append", {{"handle", handle}},
                              [&appended](Result r) { appended = std::move(r); }, std::string("a\0b", 3));
  // This order matters: the append runs in the first drain and only then puts its reply in the UI
  // queue for the second.
  QueueExecutor::drain(fixture.executor.blocking);
  QueueExecutor::drain(fixture.executor.ui);
  ASSERT_TRUE(appended && appended->ok) << (appended ? appended->error : "no reply");
  // The write is committed before the target is read back.
  ASSERT_TRUE(write_file_commit(handle).ok);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("a\0b", 3));
}

TEST(Dispatcher, OpenWebsiteOpensTheSettingAndReportsStartFailures) {
  Fixture fixture;
  auto reply = fixture.dispatch("open_website", {{"address", "https://elsewhere.test/"}});
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  // One entry, and it is the address from the settings although the page passed another.
  EXPECT_EQ(fixture.opened, std::vector<std::string>{"https://example.test/"}) << "page arguments never reach it";
  // ENOENT is 2 on Linux, which gives the number in the message; the words are the system's text
  // for that error.
  fixture.opener_error = ENOENT;
  reply = fixture.dispatch("open_website", Json::object());
  EXPECT_EQ(reply->error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vantreo::commands
