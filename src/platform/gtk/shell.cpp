// GTK 3 + WebKitGTK back end of the shell. Everything here runs on the GTK
// main thread except the worker pool's jobs, whose replies come back through
// g_main_context_invoke.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <map>
#include <thread>

#include "commands/worker_pool.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/scripts.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace vantreo::platform {
namespace {

using commands::Json;
using commands::Reply;
using commands::Result;

constexpr const char* kBridgeWorld = "vantreo-bridge";
constexpr const char* kHandlerName = "vantreo";
constexpr const char* kFilesEvent = "vantreo:files";
constexpr std::chrono::milliseconds kExitGrace{10000};

// The engine's own warnings go to the log instead of the console.
GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* message = "";
  const char* domain = "";
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
  }
  auto spd_level = spdlog::level::debug;
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) spd_level = spdlog::level::err;
  else if (level & G_LOG_LEVEL_WARNING) spd_level = spdlog::level::warn;
  else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) spd_level = spdlog::level::info;
  spdlog::log(spd_level, "{}: {}", domain ? domain : "", message ? message : "");
  return G_LOG_WRITER_HANDLED;
}

struct PressEvent {
  guint button = 0;
  gdouble x_root = 0, y_root = 0;
  guint32 time = 0;
};

// Files handed to the page: a drop on the window ("drop", at a point) or
// files the program was started with ("open").
struct FileDelivery {
  std::string kind;
  int x = 0, y = 0;
  std::vector<std::string> paths;  // regular files this user can read
  Json skipped = Json::array();    // every other one: its name and why
};

// Sorts named files into those the page can read and the rest, so that one
// folder or unreadable file among them costs only itself.
FileDelivery sorted_files(std::string kind, const std::vector<std::string>& paths) {
  FileDelivery delivery;
  delivery.kind = std::move(kind);
  for (const std::string& path : paths) {
    const FileCheckResult check = check_readable_file(path);
    if (check.kind == FileCheck::readable) {
      delivery.paths.push_back(path);
      continue;
    }
    gchar* name = g_path_get_basename(path.c_str());
    Json skipped = {{"name", name}};
    g_free(name);
    if (check.kind == FileCheck::folder) skipped["reason"] = "folder";
    else if (check.kind == FileCheck::not_a_file) skipped["reason"] = "notFile";
    else skipped.update({{"reason", "unreadable"}, {"error", commands::os_error_text(check.error)}});
    delivery.skipped.push_back(std::move(skipped));
  }
  return delivery;
}

class GtkShell final : public Shell {
 public:
  GtkShell() : pool_(std::max(2u, std::thread::hardware_concurrency())) {}

  bool has_window(const std::string& label) override { return window_ != nullptr && label == app_.window.label; }
  void set_icon(const std::string& label, const Icon& icon) override;
  void show(const std::string& label) override {
    if (has_window(label)) gtk_widget_show_all(window_);
  }
  void focus(const std::string& label) override {
    if (has_window(label)) gtk_window_present(GTK_WINDOW(window_));
  }

  void run_blocking(std::function<void()> work) override { pool_.submit(std::move(work)); }
  void post_to_ui(std::function<void()> task) override {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                               [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void call(const std::string& name, const Json& args, Reply reply) override;
  bool run(Application application, std::string& error) override;

 private:
  static gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }

  std::string origin_prefix() const { return app_.origin.scheme + "://" + app_.origin.host + "/"; }
  bool is_own_address(const char* uri) const { return uri != nullptr && g_str_has_prefix(uri, origin_prefix().c_str()); }

  WebKitWebContext* make_context();
  void install_bridge(WebKitUserContentManager* manager);
  void make_window();
  void open_window(GtkApplication* application);

  static void on_activate(GApplication* application, gpointer self);
  static void on_open(GApplication* application, GFile** files, gint count, const gchar* hint, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void take_body_command(WebKitURISchemeRequest* request);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                    guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  void deliver_drop();
  void hand_over(FileDelivery delivery);
  void deliver_next();
  void leave_window(const char* uri);

  Application app_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  PressEvent last_press_;
  bool closing_ = false;
  // Deliveries wait for the page to load and then go out one at a time: while
  // one is out, the page's file chooser is answered with its files, which
  // gives the page ordinary files that are read from disk only as needed.
  bool page_loaded_ = false;
  std::vector<FileDelivery> waiting_;
  bool delivering_ = false;
  std::vector<std::string> chooser_answer_;
  // The engine asks for a drag's data while it is still moving; files are
  // delivered only once that same drag is dropped.
  GdkDragContext* drag_context_ = nullptr;
  std::vector<std::string> drag_uris_;
  GdkDragContext* dropped_context_ = nullptr;
  int drop_x_ = 0, drop_y_ = 0;
  // Last, so that it is destroyed first: its remaining jobs still post their
  // replies through this object.
  commands::WorkerPool pool_;
};

void GtkShell::set_icon(const std::string& label, const Icon& icon) {
  if (!has_window(label) || icon.rgba == nullptr) return;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                               icon.width * 4, nullptr, nullptr);
  if (pixbuf == nullptr) return;
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);
}

WebKitWebContext* GtkShell::make_context() {
  const std::string data = web_view_data_folder().string();
  const std::string cache = web_view_cache_folder().string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Secure and CORS-enabled only: "local" breaks workers and blob addresses,
  // "no-access" gives the pages a null origin without storage.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_.origin.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_.origin.scheme.c_str());
  webkit_web_context_register_uri_scheme(context, app_.origin.scheme.c_str(), on_scheme_request, this, nullptr);
  return context;
}

void GtkShell::install_bridge(WebKitUserContentManager* manager) {
  const std::string own_pages = origin_prefix() + "*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* page = webkit_user_script_new(gtk::page_bridge_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(gtk::relay_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                             allow, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_content_manager_add_script(manager, page);
  webkit_user_script_unref(relay);
  webkit_user_script_unref(page);
  if (!app_.page_script.empty()) {
    WebKitUserScript* extra = webkit_user_script_new(app_.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, extra);
    webkit_user_script_unref(extra);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, kBridgeWorld);
  g_signal_connect(manager, "script-message-with-reply-received::vantreo", G_CALLBACK(on_bridge_message), this);
}

void GtkShell::make_window() {
  const WindowDeclaration& declaration = app_.window;
  WebKitWebContext* context = make_context();
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(manager);
  // The preview and the player's autoplay setting start media with sound and
  // without a click, as the pages do in a browser that allows it.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                                       "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(manager);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(on_run_file_chooser), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, declaration.label.c_str());
  gtk_window_set_role(GTK_WINDOW(window_), declaration.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), declaration.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), declaration.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window_), declaration.closable);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), declaration.focus);
  gtk_window_set_default_size(GTK_WINDOW(window_), declaration.width, declaration.height);
  // Equal minimum and maximum hints are what keeps window managers from
  // resizing or maximizing; resizing the window later would override them.
  GdkGeometry hints{};
  hints.min_width = hints.max_width = declaration.width;
  hints.min_height = hints.max_height = declaration.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_resizable(GTK_WINDOW(window_), declaration.resizable);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  const std::string address = origin_prefix() + declaration.page;
  webkit_web_view_load_uri(view_, address.c_str());
}

// The first activation makes the window; later ones (a second start) bring
// it to the front.
void GtkShell::open_window(GtkApplication* application) {
  if (window_ != nullptr) {
    gtk_window_present(GTK_WINDOW(window_));
    return;
  }
  if (closing_) return;
  make_window();
  // The application runs while it holds a window; closing it ends the loop.
  gtk_window_set_application(GTK_WINDOW(window_), application);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
    static_cast<GtkShell*>(self)->window_ = nullptr;
  }), this);
  if (app_.setup) app_.setup(*this);
}

void GtkShell::on_activate(GApplication* application, gpointer self) {
  static_cast<GtkShell*>(self)->open_window(GTK_APPLICATION(application));
}

void GtkShell::on_open(GApplication* application, GFile** files, gint count, const gchar*, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  self->open_window(GTK_APPLICATION(application));
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    gchar* path = g_file_get_path(files[i]);
    gchar* shown = path ? nullptr : g_file_get_uri(files[i]);
    paths.push_back(path ? path : shown);
    g_free(path);
    g_free(shown);
  }
  self->hand_over(sorted_files("open", paths));
}

bool GtkShell::run(Application application, std::string& error) {
  app_ = std::move(application);
  auto flags = G_APPLICATION_HANDLES_OPEN;
  if (!app_.single_instance) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  GtkApplication* application_object =
      gtk_application_new(app_.identifier.empty() ? nullptr : app_.identifier.c_str(), flags);
  g_signal_connect(application_object, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(application_object, "open", G_CALLBACK(on_open), this);
  std::vector<char*> argv;
  for (std::string& argument : app_.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(application_object), static_cast<int>(argv.size()) - 1, argv.data());
  g_object_unref(application_object);
  // The window is gone; file work still running gets a little time to end.
  // Work that outlasts it would use this shell and the dispatcher after they
  // are gone, so the process ends here without them.
  if (!pool_.finish(kExitGrace)) {
    spdlog::warn("file work still running {} s after the window closed; ending without it", kExitGrace.count() / 1000);
    std::_Exit(status);
  }
  if (status != 0) error = "the application could not start (status " + std::to_string(status) + ")";
  return status == 0;
}

// --- page serving ---

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// --- commands with a body ---

// The reply the page's bridge reads: the request's id, and the value or the error.
std::string reply_text(const Json& id, Result result) {
  Json message = {{"id", id}, {"ok", result.ok}};
  if (result.ok) message["value"] = std::move(result.value);
  else message["error"] = std::move(result.error);
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A command whose bytes would be slow to carry in the bridge's JSON message
// (a piece of a large file) is a POST of those bytes to this path and the
// command's name, its text arguments in the query; the answer is the bridge's
// reply text. Pieces are a few MiB; a larger body is refused unread.
constexpr const char* kBodyCommandPath = "/__host/";
constexpr std::size_t kMaxBody = std::size_t{64} << 20;

// The query's arguments as texts; an argument named twice keeps one value.
Json query_arguments(const char* uri) {
  Json args = Json::object();
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  const char* query = parsed ? g_uri_get_query(parsed) : nullptr;
  if (query != nullptr) {
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params != nullptr) {
      GHashTableIter entries;
      gpointer key = nullptr, value = nullptr;
      g_hash_table_iter_init(&entries, params);
      while (g_hash_table_iter_next(&entries, &key, &value)) {
        args[static_cast<const char*>(key)] = static_cast<const char*>(value);
      }
      g_hash_table_unref(params);
    }
  }
  if (parsed) g_uri_unref(parsed);
  return args;
}

// The whole body, or nothing when it is over kMaxBody bytes or unreadable.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (stream == nullptr) return body;
  bool whole = true;
  constexpr std::size_t kRead = std::size_t{1} << 20;
  for (;;) {
    const std::size_t start = body.size();
    body.resize(start + kRead);
    const gssize count = g_input_stream_read(stream, body.data() + start, kRead, nullptr, nullptr);
    body.resize(start + std::max<gssize>(count, 0));
    if (count <= 0) {
      whole = count == 0;
      break;
    }
    if (body.size() > kMaxBody) {
      whole = false;
      break;
    }
  }
  g_object_unref(stream);
  if (!whole) return std::nullopt;
  return body;
}

void finish_with_reply(WebKitURISchemeRequest* request, Result result) {
  auto* text = new std::string(reply_text(nullptr, std::move(result)));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), 200,
         {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}});
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The checks come before the body is read: only the page's own bridge knows
// an open write's handle, and the engine fails on reading some bodies (blobs)
// that a page of another origin could send here.
void GtkShell::take_body_command(WebKitURISchemeRequest* request) {
  if (!is_own_address(webkit_web_view_get_uri(view_))) {
    finish_with_reply(request, Result::failure("host bridge refused: the sender is not a page of this program"));
    return;
  }
  const std::string name = webkit_uri_scheme_request_get_path(request) + std::strlen(kBodyCommandPath);
  Json args = query_arguments(webkit_uri_scheme_request_get_uri(request));
  if (auto refusal = app_.body_refusal(name, args)) {
    finish_with_reply(request, Result::failure(*refusal));
    return;
  }
  std::optional<std::string> body = read_body(request);
  if (!body) {
    finish_with_reply(request, Result::failure("host bridge refused: a request body over 64 MiB or unreadable"));
    return;
  }
  g_object_ref(request);
  app_.handle_command(name, std::move(args), [request](Result result) {
    finish_with_reply(request, std::move(result));
    g_object_unref(request);
  }, std::move(body));
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") == 0 &&
      g_str_has_prefix(webkit_uri_scheme_request_get_path(request), kBodyCommandPath)) {
    self->take_body_command(request);
    return;
  }
  PageResponse page = self->app_.serve(webkit_uri_scheme_request_get_uri(request));
  if (!page.ok) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, page.error.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes stay alive, whatever the cache does meanwhile, until the web view lets go.
  using Body = std::shared_ptr<const std::vector<std::uint8_t>>;
  auto* body = new Body(std::move(page.body));
  GBytes* bytes = g_bytes_new_with_free_func((*body)->data(), (*body)->size(),
                                             [](gpointer data) { delete static_cast<Body*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), page.status, page.headers);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- bridge ---

// The number of UTF-16 units of a UTF-8 text.
std::size_t utf16_length(const char* text, std::size_t size) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xc0) != 0x80) units += byte >= 0xf0 ? 2 : 1;
  }
  return units;
}

// Long texts (a whole file in base64) are taken over this many UTF-16 units
// at a time, so that the engine's UTF-8 copy never holds all of one at once.
constexpr std::size_t kTextPiece = std::size_t{8} << 20;
// Replies above this size get a script context of their own.
constexpr std::size_t kLargeReply = std::size_t{1} << 20;

std::size_t string_length(JSCValue* value) {
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const auto units = static_cast<std::size_t>(jsc_value_to_double(length));
  g_object_unref(length);
  return units;
}

// The engine hands strings over as UTF-8 and ends them early at an unpaired
// surrogate (and C strings at U+0000), so a piece is taken only when its
// UTF-8 form has no U+0000 and as many UTF-16 units as the page's string.
bool append_whole(JSCValue* piece, std::size_t units, std::string& text) {
  GBytes* bytes = jsc_value_to_string_as_bytes(piece);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const bool whole = std::memchr(data, '\0', size) == nullptr && utf16_length(data, size) == units;
  if (whole) text.append(data, size);
  g_bytes_unref(bytes);
  return whole;
}

std::optional<std::string> whole_text(JSCValue* value) {
  const std::size_t units = string_length(value);
  std::string text;
  if (units <= kTextPiece) {
    if (!append_whole(value, units, text)) return std::nullopt;
    return text;
  }
  text.reserve(units);
  for (std::size_t start = 0; start < units;) {
    std::size_t end = std::min(units, start + kTextPiece);
    JSCValue* last = jsc_value_object_invoke_method(value, "charCodeAt", G_TYPE_DOUBLE, double(end - 1), G_TYPE_NONE);
    const int code = jsc_value_to_int32(last);
    g_object_unref(last);
    if (end < units && code >= 0xd800 && code <= 0xdbff) ++end;  // a surrogate pair stays in one piece
    JSCValue* piece = jsc_value_object_invoke_method(value, "substring", G_TYPE_DOUBLE, double(start), G_TYPE_DOUBLE,
                                                     double(end), G_TYPE_NONE);
    const bool whole = append_whole(piece, end - start, text);
    g_object_unref(piece);
    if (!whole) return std::nullopt;
    start = end;
  }
  return text;
}

constexpr const char* kBrokenText = "host bridge refused: a text holds U+0000 or an unpaired surrogate";

// A request object as the page's JSON would have it; deeper nesting than any
// command takes is cut off as null. A text that would reach the command cut
// short makes the whole request `refused`.
Json json_from(JSCValue* value, bool& refused, int depth = 0) {
  if (refused || depth > 32 || jsc_value_is_null(value) || jsc_value_is_undefined(value)) return nullptr;
  if (jsc_value_is_boolean(value)) return static_cast<bool>(jsc_value_to_boolean(value));
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (std::isfinite(number) && std::nearbyint(number) == number && std::fabs(number) < 9007199254740992.0) {
      return static_cast<std::int64_t>(number);
    }
    return std::isfinite(number) ? Json(number) : Json(nullptr);
  }
  if (jsc_value_is_string(value)) {
    std::optional<std::string> text = whole_text(value);
    if (!text) refused = true;
    return text ? Json(std::move(*text)) : Json(nullptr);
  }
  if (jsc_value_is_array(value)) {
    Json list = Json::array();
    JSCValue* length = jsc_value_object_get_property(value, "length");
    const auto count = static_cast<guint>(jsc_value_to_int32(length));
    g_object_unref(length);
    for (guint i = 0; i < count && !refused; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, i);
      list.push_back(json_from(item, refused, depth + 1));
      g_object_unref(item);
    }
    return list;
  }
  if (!jsc_value_is_object(value)) return nullptr;
  Json object = Json::object();
  gchar** names = jsc_value_object_enumerate_properties(value);
  for (gchar** name = names; name != nullptr && *name != nullptr && !refused; ++name) {
    // A name cut short names no property of the object.
    if (!jsc_value_object_has_property(value, *name)) {
      refused = true;
      break;
    }
    JSCValue* item = jsc_value_object_get_property(value, *name);
    object[*name] = json_from(item, refused, depth + 1);
    g_object_unref(item);
  }
  g_strfreev(names);
  return object;
}

gboolean GtkShell::on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  JSCContext* context = jsc_value_get_context(value);
  auto answer = [context = JSC_CONTEXT(g_object_ref(context)), reply = webkit_script_message_reply_ref(reply)](
                    const Json& id, Result result) {
    // A whole file's text is moved along, never copied: from the result into
    // the message, whose JSON text is given to the engine without a copy of its own.
    auto* text = new std::string(reply_text(id, std::move(result)));
    GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    // A large reply is made in a script context of its own, dropped once the
    // reply has been sent: in the shared one its text would stay until that
    // context's next collection, which may be long after.
    JSCContext* maker = text->size() > kLargeReply ? jsc_context_new() : JSC_CONTEXT(g_object_ref(context));
    JSCValue* string = jsc_value_new_string_from_bytes(maker, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, string);
    g_object_unref(string);
    g_object_unref(maker);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  // The sender is judged by the document the web view shows, never by what
  // the message says; the relay exists only in documents of our own origin.
  if (!self->is_own_address(webkit_web_view_get_uri(self->view_))) {
    answer(nullptr, Result::failure("host bridge refused: the sender is not a page of this program"));
    return TRUE;
  }
  bool refused = false;
  Json request = json_from(value, refused);
  if (refused) {
    // The id alone, so that the refusal still reaches the request's promise.
    Json id = nullptr;
    if (jsc_value_is_object(value) && jsc_value_object_has_property(value, "id")) {
      JSCValue* id_value = jsc_value_object_get_property(value, "id");
      bool id_refused = false;
      id = json_from(id_value, id_refused);
      g_object_unref(id_value);
    }
    answer(id, Result::failure(kBrokenText));
    return TRUE;
  }
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    answer(request.is_object() && request.contains("id") ? request["id"] : Json(nullptr),
           Result::failure("host bridge refused: malformed request"));
    return TRUE;
  }
  const Json id = request.contains("id") ? request["id"] : Json(nullptr);
  Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
  self->app_.handle_command(request["name"].get<std::string>(), std::move(args),
                            [answer, id](Result result) { answer(id, std::move(result)); }, std::nullopt);
  return TRUE;
}

void GtkShell::call(const std::string& name, const Json& args, Reply reply) {
  GtkWindow* window = GTK_WINDOW(window_);
  if (name == "plugin:window|minimize") {
    gtk_window_iconify(window);
    reply(Result::success());
  } else if (name == "plugin:window|close") {
    reply(Result::success());
    // Closing after the reply has gone out; destroying the window ends the
    // loop. A second close before that must not destroy it twice.
    if (!closing_) {
      closing_ = true;
      g_idle_add([](gpointer widget) { gtk_widget_destroy(GTK_WIDGET(widget)); return G_SOURCE_REMOVE; }, window_);
    }
  } else if (name == "plugin:window|start_dragging") {
    if (last_press_.button != 0) {
      gtk_window_begin_move_drag(window, static_cast<gint>(last_press_.button), static_cast<gint>(last_press_.x_root),
                                 static_cast<gint>(last_press_.y_root), last_press_.time);
    }
    reply(Result::success());
  } else if (name == "plugin:window|internal_toggle_maximize") {
    if (app_.window.maximizable) {
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
    }
    reply(Result::success());
  } else if (name == "plugin:dialog|open") {
    gtk::show_open_dialog(window, args, std::move(reply));
  } else if (name == "plugin:dialog|save") {
    gtk::show_save_dialog(window, args, std::move(reply));
  } else if (name == "plugin:dialog|message") {
    gtk::show_message_dialog(window, args, std::move(reply));
  } else {
    reply(Result::failure("Command " + name + " not allowed by ACL"));
  }
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  if (event->type == GDK_BUTTON_PRESS) {
    self->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

// --- leaving the private origin ---

void GtkShell::leave_window(const char* uri) {
  if (uri == nullptr) return;
  gchar* scheme = g_uri_parse_scheme(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  g_free(scheme);
  if (web) app_.open_browser(uri);  // anything else is refused without a trace
}

// Frames may show other origins; the main frame may not. The engine does not
// say which frame a navigation targets, so link clicks and form submissions
// that leave the origin are stopped in any frame, and every other main-frame
// load is stopped when its response arrives.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !self->is_own_address(uri)) {
      webkit_policy_decision_ignore(decision);
      self->leave_window(uri);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (self->is_own_address(uri)) return FALSE;
  gchar* scheme = uri ? g_uri_parse_scheme(uri) : nullptr;
  const std::string scheme_text = scheme ? scheme : "";
  g_free(scheme);
  const bool web = g_ascii_strcasecmp(scheme_text.c_str(), "http") == 0 || g_ascii_strcasecmp(scheme_text.c_str(), "https") == 0;
  const bool inline_document = scheme_text == "about" || scheme_text == "blob" || scheme_text == "data";
  const auto kind = webkit_navigation_action_get_navigation_type(action);
  const bool followed = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                        kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (web && followed) || (!web && !inline_document)) {
    webkit_policy_decision_ignore(decision);
    self->leave_window(uri);
    return TRUE;
  }
  return FALSE;  // a frame's own load; a main-frame one is stopped at its response
}

GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self_pointer) {
  static_cast<GtkShell*>(self_pointer)->leave_window(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

// --- desktop drops ---

void GtkShell::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                     guint, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;  // another of the drag's data types
  self->drag_context_ = context;
  self->drag_uris_.assign(uris, uris + g_strv_length(uris));
  g_strfreev(uris);
  if (self->dropped_context_ == context) self->deliver_drop();
}

gboolean GtkShell::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  self->dropped_context_ = context;
  self->drop_x_ = x;
  self->drop_y_ = y;
  if (self->drag_context_ == context) self->deliver_drop();
  return FALSE;  // the engine finishes the drop as usual (its event carries no files)
}

void GtkShell::deliver_drop() {
  std::vector<std::string> paths;
  for (const std::string& uri : drag_uris_) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path != nullptr) paths.push_back(path);  // web addresses are the engine's own drop
    g_free(path);
  }
  drag_uris_.clear();
  drag_context_ = nullptr;
  dropped_context_ = nullptr;
  FileDelivery drop = sorted_files("drop", paths);
  drop.x = drop_x_;
  drop.y = drop_y_;
  hand_over(std::move(drop));
}

void GtkShell::hand_over(FileDelivery delivery) {
  if (delivery.paths.empty() && delivery.skipped.empty()) return;
  waiting_.push_back(std::move(delivery));
  deliver_next();
}

void GtkShell::deliver_next() {
  if (delivering_ || !page_loaded_ || waiting_.empty() || view_ == nullptr) return;
  FileDelivery delivery = std::move(waiting_.front());
  waiting_.erase(waiting_.begin());
  delivering_ = true;
  chooser_answer_ = std::move(delivery.paths);
  const Json detail = {{"kind", delivery.kind}, {"x", delivery.x},      {"y", delivery.y},
                       {"count", chooser_answer_.size()},                {"skipped", delivery.skipped}};
  const std::string script = "document.dispatchEvent(new CustomEvent(" + Json(kFilesEvent).dump() + ", {detail: " +
                             Json(detail.dump()).dump() + "}));";
  // The page asks for the files while this script runs, so its chooser
  // request arrives before this script's completion.
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, kBridgeWorld, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer self_pointer) {
        auto* self = static_cast<GtkShell*>(self_pointer);
        self->delivering_ = false;
        self->chooser_answer_.clear();
        self->deliver_next();
      },
      this);
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  if (event == WEBKIT_LOAD_STARTED) self->page_loaded_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  self->page_loaded_ = true;
  self->deliver_next();
}

// Answers the page's file chooser with the delivery's files, once; any other
// request shows the ordinary dialog.
gboolean GtkShell::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  if (!self->delivering_ || self->chooser_answer_.empty()) return FALSE;
  std::vector<const gchar*> files;
  for (const std::string& path : self->chooser_answer_) files.push_back(path.c_str());
  files.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, files.data());
  self->chooser_answer_.clear();
  return TRUE;
}

}  // namespace

std::unique_ptr<Shell> Shell::create(std::string& error) {
  g_log_set_writer_func(log_writer, nullptr, nullptr);
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return nullptr;
  }
  return std::make_unique<GtkShell>();
}

}  // namespace vantreo::platform
