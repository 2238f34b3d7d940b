#include "app/desktop_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/logging.h"
#include "engine/server.h"

namespace ondrava {
namespace {

constexpr const char* kBridgeChannel = "ondravaBridge";
constexpr const char* kTestChannel = "ondravaTest";
// A dialog answered by the test hook stays on screen this long first, so a
// screenshot taken meanwhile shows it.
constexpr guint kTestDialogAnswerDelayMs = 400;
// The chooser holds back an accept while nothing is selected in it, so the
// test hook answers with a response of its own.
constexpr gint kTestAcceptResponse = 1;

Logger log() {
  static Logger l = get_logger("engine.gui_app.window");
  return l;
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

struct WindowState {
  GtkWidget* window = nullptr;
  // Test hook: the answers the dialogs give by themselves, in turn; the last
  // one is repeated. Empty when the hook is off.
  std::vector<std::string> test_answers;
  std::size_t next_test_answer = 0;
  bool answering_for_tests = false;

  std::string take_test_answer() {
    if (test_answers.empty()) return {};
    std::size_t i = std::min(next_test_answer, test_answers.size() - 1);
    ++next_test_answer;
    return test_answers[i];
  }
};

// One bridge call waiting for its dialog. Owned by the dialog's response
// handler, which answers the page exactly once and then frees it.
struct PendingCall {
  const DialogOperation* op = nullptr;
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  WindowState* state = nullptr;
  std::string test_answer;  // what the test hook answers for this dialog

  PendingCall(const DialogOperation* o, WebKitScriptMessageReply* r, JSCContext* c, WindowState* s)
      : op(o),
        reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(c))),
        state(s) {}
  ~PendingCall() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  void answer(const std::optional<std::string>& path) {
    JSCValue* value =
        path ? jsc_value_new_string(context, path->c_str()) : jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

// The object the page sees: each operation posts its own name on the reply
// channel and resolves with what the dialog answered. Frozen and not
// writable, so page code cannot swap an operation for another.
std::string bridge_script() {
  std::string names;
  for (const DialogOperation& op : file_dialog_operations()) {
    if (!names.empty()) names += ", ";
    names += "'" + std::string(op.name) + "'";
  }
  std::string object = kBridgeObjectName;
  return "(() => {\n"
         "  const handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  const channel = handlers && handlers." +
         std::string(kBridgeChannel) +
         ";\n"
         "  if (!channel) return;\n"
         "  const call = (name) => channel.postMessage(name)\n"
         "      .then((path) => (typeof path === 'string' && path !== '' ? path : null));\n"
         "  const api = {};\n"
         "  for (const name of [" +
         names +
         "]) api[name] = () => call(name);\n"
         "  Object.defineProperty(window, '" +
         object +
         "', {value: Object.freeze({api: Object.freeze(api)}), enumerable: true});\n"
         "})();\n";
}

// GTK matches "*.*" literally (a name with a dot); the dialogs' "All files"
// entry means every file, as it does on the platforms that wrote it that way.
void add_filters(GtkFileChooser* chooser, const DialogOperation& op) {
  for (std::string_view text : dialog_filters(op)) {
    FileFilter parsed = parse_file_filter(text);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, std::string(text).c_str());
    for (const std::string& pattern : parsed.patterns) {
      gtk_file_filter_add_pattern(filter, pattern == "*.*" ? "*" : pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = files; it != nullptr; it = it->next) {
    out.emplace_back(static_cast<char*>(it->data));
  }
  g_slist_free_full(files, g_free);
  return out;
}

// A dialog owns its call until it answers; a dialog destroyed unanswered
// (its window went first) frees the call, which leaves the page's promise
// unresolved as the page goes away too.
constexpr const char* kCallKey = "ondrava-call";

void free_call(gpointer call) {
  std::unique_ptr<PendingCall>(static_cast<PendingCall*>(call));
}

void on_dialog_response(GtkDialog* dialog, gint response, gpointer) {
  std::unique_ptr<PendingCall> call(
      static_cast<PendingCall*>(g_object_steal_data(G_OBJECT(dialog), kCallKey)));
  if (!call) return;  // answered already
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    chosen = chosen_paths(GTK_FILE_CHOOSER(dialog));
  } else if (response == kTestAcceptResponse && call->state->answering_for_tests) {
    chosen.push_back(call->test_answer);
  }
  std::optional<std::string> result = dialog_result(chosen);
  log()->info("Bridge call {} answered {}", call->op->name, result ? *result : "null");
  call->answer(result);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean answer_dialog_for_test(gpointer data) {
  GtkDialog* dialog = GTK_DIALOG(data);
  bool accept = g_object_get_data(G_OBJECT(dialog), "ondrava-test-accept") != nullptr;
  if (g_object_get_data(G_OBJECT(dialog), kCallKey) != nullptr) {
    gtk_dialog_response(dialog, accept ? kTestAcceptResponse : GTK_RESPONSE_CANCEL);
  }
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

void show_dialog(std::unique_ptr<PendingCall> call) {
  const DialogOperation& op = *call->op;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept_label = "_Open";
  switch (op.kind) {
    case DialogKind::open_file:
      break;
    case DialogKind::save_file:
      action = GTK_FILE_CHOOSER_ACTION_SAVE;
      accept_label = "_Save";
      break;
    case DialogKind::choose_folder:
      action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      accept_label = "_Select";
      break;
  }
  WindowState* state = call->state;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      std::string(op.title).c_str(), GTK_WINDOW(state->window), action, "_Cancel",
      GTK_RESPONSE_CANCEL, accept_label, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  add_filters(chooser, op);
  if (op.kind == DialogKind::save_file) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, std::string(op.proposed_name).c_str());
  }
  bool answer_for_test = state->answering_for_tests;
  if (answer_for_test) {
    call->test_answer = state->take_test_answer();
    if (!call->test_answer.empty()) {
      g_object_set_data(G_OBJECT(dialog), "ondrava-test-accept", GINT_TO_POINTER(1));
    }
  }
  g_object_set_data_full(G_OBJECT(dialog), kCallKey, call.release(), free_call);
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), nullptr);
  gtk_widget_show(dialog);
  if (answer_for_test) {
    g_timeout_add(kTestDialogAnswerDelayMs, answer_dialog_for_test, g_object_ref(dialog));
  }
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  std::string name;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    name = text;
    g_free(text);
  }
  const DialogOperation* op = find_dialog_operation(name);
  if (op == nullptr) {
    log()->warn("Bridge call to unknown operation refused");
    webkit_script_message_reply_return_error_message(reply, "Unknown bridge operation");
    return TRUE;
  }
  log()->info("Bridge call {}", op->name);
  show_dialog(std::make_unique<PendingCall>(op, reply, jsc_value_get_context(value), state));
  return TRUE;
}

gboolean on_test_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer) {
  char* json = jsc_value_to_json(value, 0);
  std::cout << "TEST-REPORT " << (json ? json : "null") << std::endl;
  g_free(json);
  JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

gboolean on_terminate(gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  log()->info("Received signal {}, closing the window", SIGTERM);
  // Destroyed rather than asked to close: an open modal dialog would hold
  // back a close request.
  if (state->window != nullptr) gtk_widget_destroy(state->window);
  return G_SOURCE_CONTINUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  static_cast<WindowState*>(data)->window = nullptr;
  gtk_main_quit();
}

// "http://127.0.0.1:8765" for "http://127.0.0.1:8765/..." (scheme, host, port).
std::string origin_of(const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

// WebKit's user-content patterns name scheme and host only, never a port.
std::string host_pattern_of(const std::string& url) {
  std::string origin = origin_of(url);
  std::size_t scheme = origin.find("://");
  std::size_t port = origin.rfind(':');
  if (port != std::string::npos && scheme != std::string::npos && port > scheme + 2) {
    origin.erase(port);
  }
  return origin + "/*";
}

bool same_origin(const std::string& url, const std::string& origin) {
  return url == origin || url.rfind(origin + "/", 0) == 0;
}

void open_outside(const std::string& url) {
  try {
    service_hooks().open_with_default_app(url);
  } catch (const std::exception& e) {
    log()->warn("Could not open {} in the browser: {}", url, e.what());
  }
}

// The window shows the launcher's own pages only. A link elsewhere (or one
// asking for a new window) goes to the system browser, so a foreign page
// never sits where the bridge is.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const std::string& origin = *static_cast<const std::string*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (same_origin(target, origin) || target == "about:blank")) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) &&
      (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)) {
    log()->info("Opening {} in the browser", target);
    open_outside(target);
  }
  return TRUE;
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test script " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void run_gtk_window(const WindowSetup& setup) {
  if (!gtk_init_check(nullptr, nullptr)) {
    throw WindowUnavailable("no display for GTK");
  }
  WindowState state;
  if (std::optional<std::string> answers = env_text("ONDRAVA_DESKTOP_TEST_DIALOG_ANSWER")) {
    state.answering_for_tests = true;
    std::istringstream lines(*answers);
    for (std::string line; std::getline(lines, line);) state.test_answers.push_back(line);
  }
  std::optional<std::string> test_script_path = env_text("ONDRAVA_DESKTOP_TEST_SCRIPT");
  std::string test_script;
  if (test_script_path) test_script = read_text_file(*test_script_path);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Only the launcher's own pages get the bridge: a page of another origin
  // (a link followed by mistake) must not be able to drive file dialogs.
  const std::string origin = origin_of(setup.url);
  const std::string allowed = host_pattern_of(setup.url);
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* bridge =
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + kBridgeChannel).c_str(),
                   G_CALLBACK(on_bridge_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel,
                                                                         nullptr);
  if (test_script_path) {
    WebKitUserScript* script =
        webkit_user_script_new(test_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content,
                     (std::string("script-message-with-reply-received::") + kTestChannel).c_str(),
                     G_CALLBACK(on_test_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kTestChannel,
                                                                           nullptr);
  }

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy),
                   const_cast<std::string*>(&origin));

  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state.window);
  gtk_window_set_title(window, setup.title.c_str());
  gtk_window_set_default_size(window, setup.width, setup.height);
  GdkGeometry hints{};
  hints.min_width = setup.min_width;
  hints.min_height = setup.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(state.window, "destroy", G_CALLBACK(on_window_destroy), &state);
  guint term_source = g_unix_signal_add(SIGTERM, on_terminate, &state);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), setup.url.c_str());
  gtk_widget_show_all(state.window);
  gtk_main();
  g_source_remove(term_source);
}

}  // namespace ondrava
