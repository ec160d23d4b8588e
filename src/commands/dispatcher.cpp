/*
 * Routes a named call with JSON arguments to the function that carries it out and hands the result
 * to a reply callback. Names in the command table have their arguments checked and put in order,
 * then run either directly on the calling thread or through the executor, which posts the reply
 * back to the UI thread. Other names are refused unless they are granted shell operations,
 * answered from the settings or passed to the shell. body_refusal applies the same table and
 * argument checks without running anything, to tell whether a request body is acceptable.
 */
#include "commands/dispatcher.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/file_commands.h"
#include "commands/language.h"

namespace vantreo::commands {
namespace {

using Arguments = std::vector<std::string>;

// kUi commands run and reply before dispatch returns; kWorker commands are handed to the executor.
enum class Thread { kUi, kWorker };

struct Command {
  std::string_view name;
  Thread thread;
  // Put before the text of an exception that escapes run. A failure that run returns as a Result
  // goes back without it.
  std::string_view task_failure;  // worker commands only
  // The order here fixes the indexes run uses: the value of keys[0] arrives as a[0]. Changing the
  // order means changing the lambda too.
  std::vector<std::string_view> keys;
  // With a body, its bytes follow the keyed arguments.
  std::function<Result(const DispatcherSettings&, const Arguments&)> run;
};

// For a command that takes its bytes as a request body: why its keyed
// arguments let no body be read, or nothing. Null for every other command.
using BodyRefusal = std::optional<std::string> (*)(const Arguments&);

// A non-null result also marks the command as one that takes a body, which dispatch relies on. The
// function returned reads a[0], so it may be called only after read_arguments has succeeded.
BodyRefusal body_refusal_of(std::string_view name) {
  if (name == "write_file_append") return [](const Arguments& a) { return open_write_refusal(a[0]); };
  return nullptr;
}

// Built on the first call and unchanged afterwards, so a pointer to one of its commands stays
// valid while a worker task holds it. write_file_append lists one key but reads a[1], because the
// body is appended after the keyed values.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"read_text_file", Thread::kWorker, "read task failed: ", {"path"},
       [](const DispatcherSettings&, const Arguments& a) { return read_text_file(a[0]); }},
      {"write_file", Thread::kWorker, "write task failed: ", {"path", "dataBase64"},
       [](const DispatcherSettings&, const Arguments& a) { return write_file(a[0], a[1]); }},
      {"write_file_open", Thread::kWorker, "write task failed: ", {"path"},
       [](const DispatcherSettings&, const Arguments& a) { return write_file_open(a[0]); }},
      {"write_file_append", Thread::kWorker, "write task failed: ", {"handle"},
       [](const DispatcherSettings&, const Arguments& a) { return write_file_append(a[0], a[1]); }},
      {"write_file_commit", Thread::kWorker, "write task failed: ", {"handle"},
       [](const DispatcherSettings&, const Arguments& a) { return write_file_commit(a[0]); }},
      {"write_file_discard", Thread::kWorker, "write task failed: ", {"handle"},
       [](const DispatcherSettings&, const Arguments& a) { return write_file_discard(a[0]); }},
      {"compress_runtime", Thread::kWorker, "compress task failed: ", {"path"},
       [](const DispatcherSettings&, const Arguments& a) { return compress_runtime(a[0]); }},
      {"open_folder", Thread::kUi, {}, {"path"},
       [](const DispatcherSettings&, const Arguments& a) { return open_folder(a[0]); }},
      {"open_website", Thread::kUi, {}, {},
       [](const DispatcherSettings& s, const Arguments&) { return open_website(s.open_browser, s.website_address); }},
      {"default_output_dir", Thread::kUi, {}, {},
       [](const DispatcherSettings&, const Arguments&) { return default_output_dir(); }},
      {"default_config_path", Thread::kUi, {}, {},
       [](const DispatcherSettings&, const Arguments&) { return default_config_path(); }},
      {"get_preferred_locale", Thread::kUi, {}, {},
       [](const DispatcherSettings&, const Arguments&) { return get_preferred_locale(); }},
      {"take_pending_ui_locale", Thread::kUi, {}, {},
       [](const DispatcherSettings&, const Arguments&) { return take_pending_ui_locale(); }},
  };
  return table;
}

const Command* find_command(const std::string& name) {
  for (const Command& command : command_table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Describes a value of the wrong type for an error text; 5 becomes "integer `5`", while arrays and
// objects are named without their contents. read_arguments handles strings and nulls before it
// calls this.
std::string json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "null";
  }
}

// The arguments in the table's key order, or the dispatcher's error text.
std::optional<std::string> read_arguments(const Command& command, Json& args, Arguments& out) {
  // Stops at the first key that fails, which may leave earlier values in out. Keys the command
  // does not list are ignored, and a command without keys accepts any arguments.
  for (std::string_view key_view : command.keys) {
    const std::string key(key_view);
    const std::string prefix = "invalid args `" + key + "` for command `" + std::string(command.name) + "`: ";
    const auto found = args.is_object() ? args.find(key) : args.end();
    // Arguments that are not an object, an absent key and an explicit null all get the same
    // "missing required key" text.
    if (!args.is_object() || found == args.end() || found->is_null()) {
      return prefix + "command " + std::string(command.name) + " missing required key " + key;
    }
    if (!found->is_string()) return prefix + "invalid type: " + json_kind(*found) + ", expected a string";
    // Moves the string out of args, which spares a copy of a long dataBase64 text but leaves args
    // unfit for a second reading.
    out.push_back(std::move(found->get_ref<std::string&>()));
  }
  return std::nullopt;
}

// The granted operations this shell carries out; every other "plugin:" name
// is refused with the permission error.
constexpr std::array<std::string_view, 10> kGrantedShellOperations = {
    "plugin:app|name",        "plugin:app|version",           "plugin:app|identifier",
    "plugin:window|minimize", "plugin:window|close",          "plugin:window|start_dragging",
    "plugin:window|internal_toggle_maximize",                 "plugin:dialog|open",
    "plugin:dialog|save",     "plugin:dialog|message",
};

// Answers the three "plugin:app" names from the identity in the settings; for other names an empty
// result lets dispatch go on to the shell.
std::optional<Json> application_information(const Identity& identity, const std::string& name) {
  if (name == "plugin:app|name") return identity.name;
  if (name == "plugin:app|version") return identity.version;
  if (name == "plugin:app|identifier") return identity.identifier;
  return std::nullopt;
}

}  // namespace

// Compares whole names, so a granted operation does not admit others that share its prefix.
bool shell_operation_permitted(const std::string& name) {
  for (std::string_view granted : kGrantedShellOperations) {
    if (granted == name) return true;
  }
  return false;
}

// Returns nothing when the body may be read. The checks run from the name to the keyed arguments
// and then to the command's own refusal, so an unknown name is reported before a bad argument.
// args is taken by value because reading the arguments empties its strings.
std::optional<std::string> Dispatcher::body_refusal(const std::string& name, Json args) const {
  const Command* command = find_command(name);
  if (command == nullptr) return "Command " + name + " not found";
  const BodyRefusal refusal = body_refusal_of(name);
  if (refusal == nullptr) return "command " + name + " takes no request body";
  Arguments arguments;
  if (auto error = read_arguments(*command, args, arguments)) return error;
  return refusal(arguments);
}

Dispatcher::Dispatcher(DispatcherSettings settings, Executor& executor, ShellOperations& shell)
    : settings_(std::move(settings)), executor_(executor), shell_(shell) {}

// Worker tasks capture this and use settings_ and executor_ later, so the dispatcher must outlive
// every task it has queued.
void Dispatcher::dispatch(const std::string& name, Json args, Reply reply, std::optional<std::string> body) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    // rfind from position 0 matches only at the start of the name. A plain unknown name is "not
    // found", while an ungranted "plugin:" name gets the permission error before the identity or
    // the shell is consulted.
    if (name.rfind("plugin:", 0) != 0) return reply(Result::failure("Command " + name + " not found"));
    if (!shell_operation_permitted(name)) return reply(Result::failure("Command " + name + " not allowed by ACL"));
    if (auto value = application_information(settings_.identity, name)) return reply(Result::success(*value));
    return shell_.call(name, args, std::move(reply));
  }
  // The two sides must agree: write_file_append without a body is refused, and so is write_file
  // with one.
  if ((body_refusal_of(name) != nullptr) != body.has_value()) {
    return reply(Result::failure("command " + name + (body ? " takes no request body" : " takes its bytes as a request body")));
  }
  Arguments arguments;
  if (auto error = read_arguments(*command, args, arguments)) return reply(Result::failure(*error));
  // Appended only after the keyed values are in place, so that the body of write_file_append lands
  // at a[1] behind the handle.
  if (body) arguments.push_back(std::move(*body));
  if (command->thread == Thread::kUi) return reply(command->run(settings_, arguments));

  // The reply is sent from the UI thread; the work may not throw past here.
  executor_.run_blocking([this, command, arguments = std::move(arguments), reply = std::move(reply)]() mutable {
    // Declared outside the try so that success and both handlers fill the same result and a single
    // reply follows. An exception in read_text_file, for example, becomes "read task failed: " and
    // its message.
    Result result;
    try {
      result = command->run(settings_, arguments);
    } catch (const std::exception& failure) {
      result = Result::failure(std::string(command->task_failure) + failure.what());
    } catch (...) {
      result = Result::failure(std::string(command->task_failure) + "the task ended abnormally");
    }
    // The reply and the result move on into the posted task, so the worker must not touch either
    // after this call.
    executor_.post_to_ui([reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); });
  });
}

}  // namespace vantreo::commands
