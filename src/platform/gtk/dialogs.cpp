/*
 * Shows GTK file choosers and message boxes and answers the page once the user has responded. The
 * show functions return at once: the reply moves into a heap object tied to the dialog's response
 * signal, and the handler takes it out, frees that object, lets the dialog go and only then calls
 * the reply. Options are JSON from the page, so a missing key or a value of the wrong type reads
 * as empty or false instead of failing.
 */
#include "platform/gtk/dialogs.h"

#include <cctype>
#include <string>

namespace vantreo::platform::gtk {
namespace {

using commands::Json;
using commands::Reply;
using commands::Result;

std::string text_option(const Json& options, const char* key) {
  if (!options.is_object()) return {};
  auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; the text "true" or the number 1 gives false.
bool flag_option(const Json& options, const char* key) {
  if (!options.is_object()) return false;
  auto found = options.find(key);
  return found != options.end() && found->is_boolean() && found->get<bool>();
}

// "json" matches "*.json" and "*.JSON" and any mixed case.
std::string case_free_pattern(const std::string& extension) {
  // "mp3" becomes "*.[mM][pP]3": letters turn into a two-case set, other characters stay as they
  // are.
  std::string pattern = "*.";
  // The unsigned type matters: std::isalpha is undefined for negative values, which bytes of UTF-8
  // text can be as plain char.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return;
  for (const Json& filter : options["filters"]) {
    if (!filter.is_object()) continue;
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, text_option(filter, "name").c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const Json& extension : filter["extensions"]) {
        if (extension.is_string()) gtk_file_filter_add_pattern(file_filter, case_free_pattern(extension.get<std::string>()).c_str());
      }
    }
    // The chooser takes over the new filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
}

// A folder starts the dialog there; a file path also preselects the name.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  if (path.empty()) return;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // For "/music/mix.json" the parts are "/music" and "mix.json". If that file does not exist yet,
  // saving starts in the folder with the name filled in, while opening starts there with nothing
  // selected.
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* name = g_path_get_basename(path.c_str());
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  if (saving) gtk_file_chooser_set_current_name(chooser, name);
  else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) gtk_file_chooser_set_filename(chooser, path.c_str());
  g_free(folder);
  g_free(name);
}

struct ChooserCall {
  Reply reply;
  bool multiple;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<ChooserCall*>(data);
  // Stays null on cancel. An accepted choice gives a list such as ["/a", "/b"] when multiple is
  // set, otherwise the single text "/a".
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    for (GSList* item = names; item != nullptr; item = item->next) {
      list.push_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    if (call->multiple) answer = list;
    else if (!list.empty()) answer = list[0];
  }
  // Moved to a local first, since the call that holds it is deleted before the reply runs.
  Reply reply = std::move(call->reply);
  delete call;
  g_object_unref(dialog);
  reply(Result::success(answer));
}

void run_chooser(GtkWindow* owner, GtkFileChooserAction action, const Json& options, Reply reply) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // GTK does not allow multiple selection in save mode, so the option is ignored there.
  const bool multiple = !saving && flag_option(options, "multiple");
  // A native dialog is no widget that GTK keeps alive: the reference created here must last until
  // on_chooser_response drops it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, owner, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Without the key GTK's own default stands; a present value other than true turns folder
  // creation off.
  if (options.is_object() && options.contains("canCreateDirectories")) {
    gtk_file_chooser_set_create_folders(chooser, flag_option(options, "canCreateDirectories"));
  }
  if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) add_filters(chooser, options);
  apply_default_path(chooser, text_option(options, "defaultPath"), saving);
  const std::string title = text_option(options, "title");
  if (!title.empty()) gtk_native_dialog_set_title(GTK_NATIVE_DIALOG(dialog), title.c_str());
  auto* call = new ChooserCall{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// The result refers into args or to the static empty object, so it is valid only as long as args
// is; the callers read it before they return.
const Json& options_of(const Json& args) {
  static const Json empty = Json::object();
  if (args.is_object() && args.contains("options") && args["options"].is_object()) return args["options"];
  return empty;
}

// Closing the box without a button gives a response other than GTK_RESPONSE_OK and so answers
// "Cancel", even when OK is the only button.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  Reply answer = std::move(*reply);
  delete reply;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer(Result::success(response == GTK_RESPONSE_OK ? "Ok" : "Cancel"));
}

}  // namespace

void show_open_dialog(GtkWindow* owner, const Json& args, Reply reply) {
  const Json& options = options_of(args);
  const auto action = flag_option(options, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  run_chooser(owner, action, options, std::move(reply));
}

void show_save_dialog(GtkWindow* owner, const Json& args, Reply reply) {
  run_chooser(owner, GTK_FILE_CHOOSER_ACTION_SAVE, options_of(args), std::move(reply));
}

// Reads its keys from args itself, not from an "options" object inside it as the choosers do. Any
// "buttons" value but "OkCancel" gives an information box with OK alone.
void show_message_dialog(GtkWindow* owner, const Json& args, Reply reply) {
  const bool two_buttons = text_option(args, "buttons") == "OkCancel";
  // The message is an argument to "%s", so a percent sign in it is shown as written.
  GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             two_buttons ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             two_buttons ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             text_option(args, "message").c_str());
  const std::string title = text_option(args, "title");
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Vantreo" : title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new Reply(std::move(reply)));
  gtk_widget_show(dialog);
}

}  // namespace vantreo::platform::gtk
