// The invoke bridge in the real window: page scripts reach the granted commands with the
// run's key and nothing else; the opener's commands reach the desktop's URI launcher.

#include <httplib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/run_app.h"
#include "shell/gobject_ptr.h"
#include "shell/invocation.h"
#include "shell/invoke_key_access.h"
#include "shell/native.h"
#include "window_support.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Objects in one file are initialised from top to bottom, so this path exists before OPENED and
// SESSION_BUS are computed, and all three are ready before main runs.
const fs::path HOME = window_test::use_private_home();

// A stand-in for the desktop's browser, mail and phone programs: it only notes what it was
// asked to open. Registered as the user's default before GLib reads the user's folders.
fs::path install_recording_handler() {
  const fs::path record = HOME / "opened.txt";
  const fs::path program = HOME / "record-open";
  // The script appends its first argument as one line, so each line of the record is one opened
  // address. Appending also creates the file again after forget_opened has removed it.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  chmod(program.c_str(), 0755);
  const fs::path applications = HOME / "data" / "applications";
  fs::create_directories(applications);
  // %u stands for a single address, which therefore arrives as the script's $1. The four schemes
  // listed here are the same ones the defaults below assign to this entry.
  std::ofstream(applications / "pelvan-test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << program.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
         "x-scheme-handler/tel;\nNoDisplay=true\n";
  const std::string defaults =
      "[Default Applications]\n"
      "x-scheme-handler/http=pelvan-test-recorder.desktop\n"
      "x-scheme-handler/https=pelvan-test-recorder.desktop\n"
      "x-scheme-handler/mailto=pelvan-test-recorder.desktop\n"
      "x-scheme-handler/tel=pelvan-test-recorder.desktop\n";
  // The same associations go into the applications folder and the config folder, both of them
  // places where mimeapps.list is looked up.
  std::ofstream(applications / "mimeapps.list") << defaults;
  fs::create_directories(HOME / "config");
  std::ofstream(HOME / "config" / "mimeapps.list") << defaults;
  return record;
}

const fs::path OPENED = install_recording_handler();

// A private session bus, so that the desktop's file manager can be stood in for.
GTestDBus* start_session_bus() {
  // Starting it clears DISPLAY, which the window needs.
  const char* display = std::getenv("DISPLAY");
  // Copied, because the pointer from getenv need not stay valid once the environment changes.
  const std::string kept = display ? display : "";
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Starts the daemon and sets DBUS_SESSION_BUS_ADDRESS, so session bus connections made later in
  // this process go to the private bus.
  g_test_dbus_up(bus);
  if (display)
    setenv("DISPLAY", kept.c_str(), 1);
  return bus;
}

// Started before main, since GLib keeps one shared session connection per process and the first
// one made must already find this bus.
GTestDBus* const SESSION_BUS = start_session_bus();

// Stands in for the desktop's file manager on the session bus: notes the items it is asked to
// show.
class FileManager {
 public:
  FileManager() {
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    info_ = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, GDBusMethodInvocation* call, gpointer data) {
          // The instance itself was registered as the callback's data, so the call can be noted in
          // its member.
          auto& self = *static_cast<FileManager*>(data);
          GVariantIter* uris = nullptr;
          const char* startup = nullptr;
          // "as" allocates an iterator that has to be freed, while "&s" only borrows text from the
          // parameters; the addresses are copied into strings before the call is answered.
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          std::vector<std::string> batch;
          for (const char* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);)
            batch.push_back(uri);
          g_variant_iter_free(uris);
          self.shown.push_back(batch);
          // The method has no output arguments, so null makes an empty reply. It is still needed,
          // because the caller may be waiting for it.
          g_dbus_method_invocation_return_value(call, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    object_ =
        g_dbus_connection_register_object(bus_.get(), "/org/freedesktop/FileManager1",
                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
    // The name is claimed after the object is registered, so a call directed to the name finds its
    // method. Ownership is settled asynchronously: when the constructor returns, the name may not
    // be owned yet.
    owner_ = g_bus_own_name_on_connection(bus_.get(), "org.freedesktop.FileManager1",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
  }
  ~FileManager() {
    // Undone in reverse order: first the name, so that no new calls are directed here, then the
    // object, then the description it was registered with.
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_.get(), object_);
    g_dbus_node_info_unref(info_);
  }
  // The bus holds this object's address as callback data, so a copy or a move would leave the
  // registration pointing at the wrong instance.
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // One entry per call, each with all the addresses of that call. It grows only while the main
  // loop runs, since that is where the calls are delivered.
  std::vector<std::vector<std::string>> shown;

 private:
  shell::GObjectPtr<GDBusConnection> bus_;
  GDBusNodeInfo* info_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
};

std::vector<std::string> opened() {
  // The record is written by a separate process, some time after the command was answered. Tests
  // that expect an entry therefore poll this instead of reading it once.
  return window_test::lines_of(OPENED);
}

void forget_opened() {
  // Removing a file that does not exist is no error, so this also works before anything was
  // opened.
  fs::remove(OPENED);
}

// `body` runs as an async function in the page's main frame; its value comes back as JSON.
json run_async(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        // The C interface takes a plain function pointer, so the lambda captures nothing and gets
        // the result through the data pointer.
        auto& r = *static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), async, &error);
        if (value == nullptr) {
          // A script that throws ends up as a JSON string beginning "script failed: ", so a
          // comparison with an ok or error object fails and prints the reason.
          r.text = json(std::string("script failed: ") + error->message).dump();
          g_error_free(error);
        } else {
          char* text = jsc_value_to_json(value, 0);
          // A value with no JSON form, such as undefined, yields a null pointer here and is
          // reported as JSON null.
          r.text = text ? text : "null";
          g_free(text);
          g_object_unref(value);
        }
        r.done = true;
      },
      &result);
  if (!window_test::pump_until([&] { return result.done; }))
    return "no answer";
  // With exceptions switched off, text that does not parse gives a discarded value instead of
  // throwing through the test.
  return json::parse(result.text, nullptr, false);
}

// {"ok": true, "value": …} or {"ok": false, "error": …} for one invocation from the page.
json invoke(WebKitWebView* view, const std::string& command, const std::string& args_js) {
  // The command is quoted as a JSON string, but args_js is pasted in as JavaScript source: "{}"
  // passes an object, an expression is evaluated in the page, and empty text leaves the argument
  // out, because a trailing comma is allowed in a call.
  return run_async(view, "try { return {ok: true, value: await window.__shellBridge.invoke(" +
                             json(command).dump() + ", " + args_js +
                             ")}; } catch (e) { return {ok: false, error: e}; }");
}

json resolved(const json& value) {
  return {{"ok", true}, {"value", value}};
}
json rejected(const std::string& text) {
  return {{"ok", false}, {"error", text}};
}

// Posts a message to the bridge's handler by hand, as a page without the bridge could.
json post_raw(WebKitWebView* view, const std::string& message_js) {
  // An Error object would turn into {} as JSON, so its message is taken instead; a rejection
  // without a message is converted to text itself. That makes the answers comparable with
  // rejected().
  return run_async(view,
                   "try { return {ok: true, value: await "
                   "window.webkit.messageHandlers.shellInvoke.postMessage(" +
                       message_js +
                       ")}; } catch (e) { return {ok: false, error: String(e.message ?? e)}; }");
}

// The program's own commands, as far as these tests need them: "echo" answers its arguments at
// once, "echo_later" from another thread, and "answer_bytes" answers {bytes, fail} with those
// bytes as they are, as its result or as its failure's text, as a careless command could.
void test_handler(shell::Invocation& invocation) {
  const auto* arguments = std::get_if<json>(&invocation.arguments());
  if (invocation.command() == "echo")
    return invocation.resolve(arguments->dump());
  if (invocation.command() == "answer_bytes") {
    std::string bytes;
    // Each number becomes one raw byte: [255, 254] builds text that is not valid UTF-8, and a 0
    // puts a NUL in the middle.
    for (const json& byte : arguments->at("bytes"))
      bytes += static_cast<char>(byte.get<int>());
    if (arguments->at("fail").get<bool>())
      return invocation.reject({shell::ErrorKind::failed, std::move(bytes)});
    return invocation.resolve(std::move(bytes));
  }
  if (invocation.command() == "echo_later") {
    // Moving the invocation into the thread lets the handler return with the call still
    // unanswered. The branch must return afterwards, since the reject below would use the
    // moved-from object.
    std::thread([held = std::move(invocation)]() mutable {
      std::this_thread::yield();
      held.resolve(std::get<json>(held.arguments()).dump());
    }).detach();
    return;
  }
  invocation.reject(shell::command_not_found(invocation.command()));
}

// The shell and its main window as the program builds them, with the test's command handler
// in place of the program's, plus a plain window "second" of another label.
struct Session {
  shell::App app;
  WebKitWebView* main;
  WebKitWebView* second;
};

Session* open_session() {
  // Built by the first test that needs it and then shared, so page state carries over between
  // tests. It is set only when everything has succeeded; after a failure the next call tries
  // again.
  static std::unique_ptr<Session> session;
  if (session)
    return session.get();
  auto app =
      app::shell_builder().invoke_handler(test_handler).build(app::context_from_startup_thread());
  if (!app) {
    ADD_FAILURE() << "build failed: " << app.error().message;
    return nullptr;
  }
  const shell::AppHandle handle = app->handle();
  if (auto main = app::setup_main_window(handle); !main) {
    ADD_FAILURE() << "window main: " << main.error().message;
    return nullptr;
  }
  if (auto second = shell::WindowBuilder(handle, "second", "index.html").build(); !second) {
    ADD_FAILURE() << "window second: " << second.error().message;
    return nullptr;
  }
  // Braced initialisers run from left to right, so the app has already moved into the Session when
  // the handle looks up the two webviews. The handle therefore has to stay usable across that
  // move.
  session =
      std::make_unique<Session>(Session{std::move(*app), shell::native_webview(handle, "main"),
                                        shell::native_webview(handle, "second")});
  return session.get();
}

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  // WebKit returns null until a view has an address, and a string cannot be built from that.
  return uri ? uri : "";
}

bool loaded(WebKitWebView* view, std::string_view address) {
  // The address alone would not do, because WebKit already reports the new one while the page is
  // still loading.
  return !webkit_web_view_is_loading(view) && uri_of(view) == address;
}

constexpr std::string_view PAGE = "pelvan://localhost/pelvan-sfx/index.html";

// Puts `view` on the generator page again after a test took it elsewhere.
bool on_app_page(WebKitWebView* view) {
  // A view that is already there is not loaded again, so whatever an earlier test left in the
  // page, such as a click listener, is still in place.
  if (!loaded(view, PAGE))
    webkit_web_view_load_uri(view, std::string(PAGE).c_str());
  return window_test::pump_until([&] { return loaded(view, PAGE); });
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    session_ = open_session();
    ASSERT_NE(session_, nullptr);
    view_ = session_->main;
    ASSERT_TRUE(on_app_page(view_)) << uri_of(view_);
    // Entries left by an earlier test must not count for this one, as several tests compare the
    // whole record.
    forget_opened();
  }

  std::string key() const { return shell::invoke_key_text(session_->app.handle()); }

  Session* session_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(Bridge, ApplicationQueriesAnswerTheConfiguredIdentity) {
  EXPECT_EQ(invoke(view_, "plugin:app|name", "{}"), resolved("Pelvan SFX"));
  EXPECT_EQ(invoke(view_, "plugin:app|version", "{}"), resolved("1.0.0"));
  EXPECT_EQ(invoke(view_, "plugin:app|identifier", "{}"), resolved("de.hollowfern.pelvansfx"));
}

TEST_F(Bridge, GrantedCommandsAnswerAndOthersAreRefused) {
  EXPECT_EQ(invoke(view_, "plugin:window|title", "{}"), resolved("Pelvan SFX"));
  // Whether the window is maximised is up to the desktop, so only the type of the answer is
  // checked.
  EXPECT_EQ(invoke(view_, "plugin:window|is_maximized", "{}").at("value").is_boolean(), true);
  EXPECT_EQ(invoke(view_, "plugin:window|list", "{}"), resolved(json::array({"main", "second"})));
  EXPECT_EQ(invoke(view_, "plugin:window|title", R"({"label": "nowhere"})"),
            rejected("window nowhere not found"));
  // An unknown plugin gets the same refusal as a command that is merely not granted, so the table
  // decides before any command is looked up.
  for (const char* command : {"plugin:window|set_title", "plugin:opener|open_path",
                              "plugin:app|exit", "plugin:nothing|here"}) {
    EXPECT_EQ(invoke(view_, command, R"({"title": "x", "path": "/tmp"})"),
              rejected(shell::not_allowed(command).message))
        << command;
  }
  // Granted, but this shell has no tray: the table lets it pass, the shell finds nothing.
  EXPECT_EQ(invoke(view_, "plugin:tray|create", "{}"),
            rejected(shell::command_not_found("plugin:tray|create").message));
  EXPECT_EQ(invoke(view_, "no_such_command", "{}"),
            rejected(shell::command_not_found("no_such_command").message));
}

TEST_F(Bridge, OwnCommandsReachTheProgramsHandlerFromAnyWindow) {
  // Non-ASCII text, a fraction, null and nested objects are all things a conversion could lose on
  // the way there or back. The answer is compared as parsed JSON, so spacing and key order play no
  // part.
  const std::string args =
      R"({"text": "Grüße", "list": [1, 2.5, null, true], "nested": {"a": {}}})";
  const json expected = json::parse(args);
  EXPECT_EQ(invoke(view_, "echo", args), resolved(expected));
  EXPECT_EQ(invoke(view_, "echo_later", args), resolved(expected));
  EXPECT_EQ(invoke(view_, "echo", ""), resolved(json::object()));  // no arguments: {}
  // Own commands skip the table, so a window of another label reaches them as well; plugin
  // commands it does not.
  ASSERT_TRUE(on_app_page(session_->second));
  EXPECT_EQ(invoke(session_->second, "echo", args), resolved(expected));
  EXPECT_EQ(invoke(session_->second, "plugin:app|name", "{}"),
            rejected(shell::not_allowed("plugin:app|name").message));
  EXPECT_EQ(
      invoke(session_->second, "plugin:opener|open_url", R"({"url": "https://example.com/"})"),
      rejected(shell::not_allowed("plugin:opener|open_url").message));
}

TEST_F(Bridge, BridgeObjectIsHiddenFrozenAndKeepsItsKey) {
  // for-in also walks inherited enumerable names, while Object.keys lists only the window's own,
  // hence both. The assignment sits in a try because it may throw or be ignored; either way the
  // old object has to remain.
  const json seen = run_async(view_, R"js(
    const names = [];
    for (const name in window) names.push(name);
    const bridge = window.__shellBridge;
    let replaced = true;
    try { window.__shellBridge = {}; } catch (e) {}
    replaced = window.__shellBridge !== bridge;
    return {
      enumerable: names.includes("__shellBridge") || Object.keys(window).includes("__shellBridge"),
      frozen: Object.isFrozen(bridge),
      replaced,
      members: Object.getOwnPropertyNames(bridge),
      visible: [location.href, document.documentElement.outerHTML, String(bridge.invoke),
                JSON.stringify(Object.getOwnPropertyDescriptors(bridge)), names.join(",")].join("\n"),
    };)js");
  EXPECT_EQ(seen.at("enumerable"), false);
  EXPECT_EQ(seen.at("frozen"), true);
  EXPECT_EQ(seen.at("replaced"), false);
  EXPECT_EQ(seen.at("members"), json::array({"invoke"}));
  // The searched text joins the address, the markup, the source of invoke, the property
  // descriptors and the window's names, so a key embedded in one of them would be found.
  EXPECT_EQ(seen.at("visible").get<std::string>().find(key()), std::string::npos);
}

TEST_F(Bridge, InvocationsWithoutTheRightKeyAreRefused) {
  const std::string wrong(32, '0');
  // The short case keeps the key's first 31 characters and the long case adds one, so a check that
  // compared only the common part would let one of them through. The last two have the wrong type,
  // as key and as whole message.
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"missing", R"({cmd: "plugin:app|name", args: "{}"})"},
      {"wrong", R"({cmd: "plugin:app|name", args: "{}", key: ")" + wrong + "\"}"},
      {"short", R"({cmd: "plugin:app|name", args: "{}", key: ")" + key().substr(0, 31) + "\"}"},
      {"long", R"({cmd: "plugin:app|name", args: "{}", key: ")" + key() + "0\"}"},
      {"not text", R"({cmd: "plugin:app|name", args: "{}", key: 12345})"},
      {"not an object", R"("plugin:app|name")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(post_raw(view_, c.message), rejected("invalid invocation key")) << c.name;
  }
  // The same message with the run's key goes through.
  EXPECT_EQ(post_raw(view_, R"({cmd: "plugin:app|name", args: "{}", key: ")" + key() + "\"}"),
            resolved("Pelvan SFX"));
}

TEST_F(Bridge, DocumentsFromAnotherOriginGetNoCommand) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>elsewhere</title><p>elsewhere</p>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string address = "http://localhost:" + std::to_string(port) + "/";
  // The page navigates itself away, so the script's own answer may be lost with its document and
  // is ignored; the new address is what counts.
  run_async(view_, "location.href = " + json(address).dump() + "; return null;");
  const bool arrived = window_test::pump_until([&] { return loaded(view_, address); });

  // No ASSERT before the server thread is joined: it would return from the test early, and
  // destroying a joinable std::thread terminates the program.
  if (arrived) {
    EXPECT_EQ(run_async(view_, "return typeof window.__shellBridge;"), "undefined");
    // Even a document that somehow held the run's key gets nothing.
    for (const char* command : {"plugin:app|name", "echo", "plugin:opener|open_url"}) {
      const std::string message = "{cmd: " + json(command).dump() +
                                  R"(, args: '{"url":"https://example.com/"}', key: ")" + key() +
                                  "\"}";
      EXPECT_EQ(post_raw(view_, message), rejected(shell::not_allowed(command).message)) << command;
    }
    // With a wrong key the answer is the key error, not the refusal above, so the key is checked
    // before the origin.
    EXPECT_EQ(post_raw(view_, R"({cmd: "plugin:app|name", args: "{}", key: "guess"})"),
              rejected("invalid invocation key"));
  }
  server.stop();
  serving.join();
  ASSERT_TRUE(arrived) << "the webview never showed " << address << ", it is at " << uri_of(view_);
  EXPECT_TRUE(opened().empty());
}

TEST_F(Bridge, OpenUrlReachesTheDesktopsLauncherOnce) {
  EXPECT_EQ(invoke(view_, "plugin:opener|open_url", R"({"url": "https://example.com/a?b=c"})"),
            resolved(nullptr));
  // The command is answered before the launched program has written its line, so the record has to
  // be polled.
  ASSERT_TRUE(window_test::pump_until([] { return !opened().empty(); }));
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.com/a?b=c"});
}

TEST_F(Bridge, OpenUrlOutsideTheScopeIsRefusedAndOpensNothing) {
  // The upper-case row is refused although schemes and host names ignore case. In the last row the
  // address itself would pass; naming a program with it is what gets it refused.
  const struct {
    const char* args;
    const char* url;
  } cases[] = {
      {R"({"url": "file:///etc/passwd"})", "file:///etc/passwd"},
      {R"({"url": "ftp://example.com/"})", "ftp://example.com/"},
      {R"({"url": "HTTPS://EXAMPLE.COM/"})", "HTTPS://EXAMPLE.COM/"},
      {R"({"url": "https://example.com/", "with": "firefox"})", "https://example.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invoke(view_, "plugin:opener|open_url", c.args),
              rejected(std::string("the opener's scope does not allow opening ") + c.url))
        << c.args;
  }
  EXPECT_EQ(
      invoke(view_, "plugin:opener|open_url", R"({"address": "https://example.com/"})"),
      rejected(
          shell::invalid_arguments("plugin:opener|open_url", "url", "expected a string").message));
  // A request that does open something, so that the refusals above had their chance to show.
  invoke(view_, "plugin:opener|open_url", R"({"url": "tel:+4930123"})");
  ASSERT_TRUE(window_test::pump_until([] { return !opened().empty(); }));
  EXPECT_EQ(opened(), std::vector<std::string>{"tel:+4930123"});
}

TEST_F(Bridge, RevealShowsTheItemThroughTheDesktopsFileManager) {
  // The blanks and the '#' are there on purpose: in a file address they must become %20 and %23,
  // as an unescaped '#' would start a fragment.
  const fs::path item = HOME / "a folder" / "Pelvan SFX #1.wav";
  fs::create_directories(item.parent_path());
  std::ofstream(item) << "RIFF";
  const std::string args = json{{"path", item.string()}}.dump();

  // Nobody owns the file manager's name yet.
  const json unowned = invoke(view_, "plugin:opener|reveal_item_in_dir", args);
  ASSERT_EQ(unowned.at("ok"), false) << unowned;
  // rfind with position 0 tests for a prefix. What follows it is the bus's own error text, which
  // may vary and is not compared.
  EXPECT_EQ(
      unowned.at("error").get<std::string>().rfind("the file manager could not show the item: ", 0),
      0u)
      << unowned;

  FileManager manager;
  // The name may not be owned yet, so the command is repeated until it succeeds. Each attempt runs
  // the main loop, which also delivers the method call to the manager in this same process.
  ASSERT_TRUE(window_test::pump_until([&] {
    return invoke(view_, "plugin:opener|reveal_item_in_dir", args) == resolved(nullptr);
  }));
  ASSERT_FALSE(manager.shown.empty());
  // Repeated attempts may have added more than one batch, so only the last is compared.
  EXPECT_EQ(manager.shown.back(),
            std::vector<std::string>{"file://" + (HOME / "a%20folder").string() +
                                     "/Pelvan%20SFX%20%231.wav"});

  EXPECT_EQ(invoke(view_, "plugin:opener|reveal_item_in_dir", R"({"path": "relative/file"})"),
            rejected(shell::invalid_arguments("plugin:opener|reveal_item_in_dir", "path",
                                              "not an absolute path")
                         .message));
  const std::string missing = (HOME / "missing.wav").string();
  EXPECT_EQ(invoke(view_, "plugin:opener|reveal_item_in_dir", json{{"path", missing}}.dump()),
            rejected("path does not exist: " + missing));
  // Revealing goes over the bus and must not start the default application as well.
  EXPECT_TRUE(opened().empty());
}

TEST_F(Bridge, LinkClicksThatOpenANewContextGoToTheDefaultApplication) {
  // A last window listener keeps links the opener leaves alone from navigating the webview.
  const json clicked = run_async(view_, R"js(
    window.addEventListener("click", (e) => e.preventDefault());
    const click = (href, target, init, cancelFirst) => {
      const a = document.createElement("a");
      a.href = href;
      if (target) a.target = target;
      a.textContent = "link";
      document.body.append(a);
      if (cancelFirst) a.addEventListener("click", (e) => e.preventDefault());
      const inner = document.createElement("span");
      a.append(inner);
      inner.dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true, button: 0, ...init}));
      a.remove();
    };
    click("mailto:ctrl@example.com", "", {ctrlKey: true});
    click("mailto:cancelled@example.com", "_blank", {ctrlKey: true}, true);
    click("mailto:alt@example.com", "_blank", {altKey: true});
    click("mailto:middle@example.com", "_blank", {button: 1});
    click("ftp://example.com/ftp", "_blank", {});
    click("tel:+4930999", "_blank", {});
    click("https://example.com/blank", "_blank", {});
    click("mailto:shift@example.com", "", {shiftKey: true});
    return true;)js");
  // The script aims each click at a span inside the link, so the enclosing anchor has to be found
  // from the event's target. Eight clicks are sent and four should open something; the cancelled
  // one, the one with Alt, the middle button and the ftp address should not.
  ASSERT_EQ(clicked, true);
  // At least four, not exactly four: a surplus entry should reach the full comparison below and
  // show up there by name.
  ASSERT_TRUE(window_test::pump_until([] { return opened().size() >= 4; }));
  // One more round trip through the bridge, so that anything still on its way has arrived.
  invoke(view_, "plugin:app|name", "{}");
  window_test::pump_pending();
  std::vector<std::string> got = opened();
  // Every address is noted by a process of its own, so the order of the lines is not fixed.
  std::sort(got.begin(), got.end());
  // The https link is taken by the add-on script and, being cancelled, left by the opener.
  EXPECT_EQ(got, (std::vector<std::string>{"https://example.com/blank", "mailto:ctrl@example.com",
                                           "mailto:shift@example.com", "tel:+4930999"}));
}

TEST_F(Bridge, BadInputGetsAClearRejection) {
  const std::string too_long(300, 'a');
  const struct {
    const char* name;
    std::string command_js;
    std::string args_js;
    json expected;
  } cases[] = {
      {"control byte", R"("plugin:app|name\u0000")", "{}", rejected("invalid command name")},
      {"line break", R"("echo\n")", "{}", rejected("invalid command name")},
      {"too long", json(too_long).dump(), "{}", rejected("invalid command name")},
      // Any other text is a name like another, and not found as a command.
      {"trailing blank", R"("mk_fetch ")", "{}",
       rejected(shell::command_not_found("mk_fetch ").message)},
      {"blank before", R"(" echo")", "{}", rejected(shell::command_not_found(" echo").message)},
      {"non-ASCII", R"("mk_f\u00e4tch")", "{}",
       rejected(shell::command_not_found("mk_f\u00e4tch").message)},
      {"empty", R"("")", "{}", rejected(shell::command_not_found("").message)},
      {"blank in a plugin's", R"("plugin:app| name")", "{}",
       rejected(shell::not_allowed("plugin:app| name").message)},
      // The program's own commands read arguments that are no object themselves.
      {"array to the program", R"("echo")", "[1, 2]", resolved(json::array({1, 2}))},
      {"number to the program", R"("echo")", "5", resolved(5)},
      {"text to the program", R"("echo")", R"("x")", resolved("x")},
      {"number", R"("plugin:app|name")", "5",
       rejected("invalid arguments for command plugin:app|name: expected an object")},
      {"array", R"("plugin:app|name")", "[1, 2]",
       rejected("invalid arguments for command plugin:app|name: expected an object")},
      {"null", R"("plugin:app|name")", "null",
       rejected("invalid arguments for command plugin:app|name: expected an object")},
      {"text", R"("plugin:app|name")", R"("{}")",
       rejected("invalid arguments for command plugin:app|name: expected an object")},
      {"function", R"("plugin:app|name")", "() => 1",
       rejected("invalid arguments for command plugin:app|name: not JSON text")},
      {"nested 200", R"("plugin:app|name")",
       "(() => { let v = {}; for (let i = 0; i < 200; i++) v = {v}; return v; })()",
       rejected("invalid arguments for command plugin:app|name: nested deeper than 128 levels")},
      {"huge", R"("plugin:app|name")", R"({big: "x".repeat(17 * 1024 * 1024)})",
       rejected("invalid arguments for command plugin:app|name: larger than 16 MiB")},
      {"fine", R"("plugin:app|name")", R"({big: "x".repeat(1024 * 1024)})", resolved("Pelvan SFX")},
  };
  // The size rows lie on both sides of the limit: 17 MiB is refused, 1 MiB passes. The "text" row
  // sends the string "{}", which must not be unpacked into an object.
  for (const auto& c : cases) {
    // Built by hand because invoke() would quote the command a second time.
    const json answer = run_async(
        view_, "try { return {ok: true, value: await window.__shellBridge.invoke(" + c.command_js +
                   ", " + c.args_js + ")}; } catch (e) { return {ok: false, error: e}; }");
    EXPECT_EQ(answer, c.expected) << c.name;
  }
  // Nesting too deep for the page's own JSON writer is refused before anything is sent.
  const json deep =
      invoke(view_, "plugin:app|name",
             "(() => { let v = {}; for (let i = 0; i < 100000; i++) v = {v}; return v; })()");
  EXPECT_EQ(deep.at("ok"), false);
  EXPECT_TRUE(deep.at("error").is_string());
  // Only the prefix is fixed; the rest is the script engine's own message.
  EXPECT_EQ(deep.at("error").get<std::string>().rfind("invalid invocation: ", 0), 0u) << deep;
  // The window still answers.
  EXPECT_EQ(invoke(view_, "plugin:app|version", "{}"), resolved("1.0.0"));
}

TEST_F(Bridge, EveryAnswerReachesThePageAsWholeValidText) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL, where a plain literal would end. In the
  // first row \xFF, \xFE and the cut-off \xC3 each become one U+FFFD. The split literal stops the
  // "e" from being read as part of the hex escape before it.
  const struct {
    const char* name;
    std::string bytes;
    bool fail;
    json expected;
  } cases[] = {
      {"failure with broken UTF-8", "Fehler \xFF\xFE bei \xC3", true,
       rejected("Fehler \uFFFD\uFFFD bei \uFFFD")},
      {"failure with a NUL", "vorne\0hinten: was geschah"s, true,
       rejected("vorne\uFFFDhinten: was geschah")},
      {"failure in clean UTF-8", "Grüße ✓", true, rejected("Grüße ✓")},
      {"result with broken UTF-8",
       "{\"t\": \"Gr\xFC\xDF"
       "e\"}",
       false, resolved({{"t", "Gr\uFFFD\uFFFDe"}})},
      // Cut at the NUL it would be valid JSON, but not the command's result.
      {"result with a NUL", "[1]\0[2]"s, false, rejected("the command's result is not JSON")},
      {"result in clean UTF-8", "\"Grüße ✓\"", false, resolved("Grüße ✓")},
  };
  for (const auto& c : cases) {
    json bytes = json::array();
    // Plain char may be signed, and 0xFF would then be sent as -1 instead of 255.
    for (const char byte : c.bytes)
      bytes.push_back(static_cast<unsigned char>(byte));
    EXPECT_EQ(invoke(view_, "answer_bytes", json({{"bytes", bytes}, {"fail", c.fail}}).dump()),
              c.expected)
        << c.name;
  }
}

TEST_F(Bridge, ManyInvocationsInFlightAreEachAnsweredOnce) {
  // All 600 calls are started before one is awaited. Both handlers return a value, so a rejected
  // call does not make Promise.all give up early, and the pause at the end lets late callbacks run
  // before the counters are read.
  const json tally = run_async(view_, R"js(
    const calls = [];
    const settled = new Array(600).fill(0);
    for (let i = 0; i < 600; i++) {
      const [cmd, args] = [["plugin:app|name", {}], ["plugin:window|set_title", {}],
                           ["nope", {}], ["plugin:app|version", 7]][i % 4];
      calls.push(window.__shellBridge.invoke(cmd, args).then(
        (v) => { settled[i]++; return ["ok", v]; },
        (e) => { settled[i]++; return ["err", e]; }));
    }
    const results = await Promise.all(calls);
    await new Promise((r) => setTimeout(r, 0));
    const kinds = {};
    for (const [kind, v] of results) kinds[kind + ":" + v] = (kinds[kind + ":" + v] || 0) + 1;
    return {kinds, once: settled.every((n) => n === 1)};)js");
  EXPECT_EQ(tally.at("once"), true);
  // Keys join the outcome and its text. The four kinds take turns by i % 4, so "ok:Pelvan SFX"
  // counts calls 0, 4, 8 and so on, and each kind comes to 600 / 4 = 150.
  EXPECT_EQ(
      tally.at("kinds"),
      (json{{"ok:Pelvan SFX", 150},
            {"err:" + shell::not_allowed("plugin:window|set_title").message, 150},
            {"err:" + shell::command_not_found("nope").message, 150},
            {"err:invalid arguments for command plugin:app|version: expected an object", 150}}));
}

}  // namespace
