// LD_PRELOAD probe for the benchmarks: lets bench/run.mjs watch and drive the webview of an
// unchanged program. It takes the view from the program's own webkit_web_view_load_uri call,
// reports every finished load, and runs the scripts the runner sends in the page's main world.
//
// PELVAN_PROBE="<in-fd>,<out-fd>" turns it on. Lines in: "<id> <base64 function body>".
// Lines out: "view <epoch ms>" (the program's first load call), "load <epoch ms> <uri>",
// "<id> ok <json>" or "<id> err <message>".
// The probe removes itself from the environment, so WebKit's child processes run without it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <webkit2/webkit2.h>

static int probe_in = -1;
static int probe_out = -1;
static WebKitWebView* probe_view = NULL;

__attribute__((constructor)) static void probe_init(void) {
  const char* spec = getenv("PELVAN_PROBE");
  if (spec && sscanf(spec, "%d,%d", &probe_in, &probe_out) != 2)
    probe_in = probe_out = -1;
  unsetenv("PELVAN_PROBE");
  unsetenv("LD_PRELOAD");
}

static double epoch_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

// One write per line, so that lines from callbacks never interleave.
static void send_line(const char* line) {
  size_t left = strlen(line);
  while (left > 0) {
    ssize_t n = write(probe_out, line, left);
    if (n <= 0)
      return;
    line += n;
    left -= (size_t)n;
  }
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  char* line = g_strdup_printf("load %.3f %s\n", epoch_ms(), webkit_web_view_get_uri(view));
  send_line(line);
  g_free(line);
}

static void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  const guint id = GPOINTER_TO_UINT(data);
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  char* line;
  if (value) {
    char* json = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
    line = g_strdup_printf("%u ok %s\n", id, json ? json : "null");
    g_free(json);
    g_object_unref(value);
  } else {
    char* flat = g_strdelimit(g_strdup(error->message), "\n", ' ');
    line = g_strdup_printf("%u err %s\n", id, flat);
    g_free(flat);
    g_error_free(error);
  }
  send_line(line);
  g_free(line);
}

static void run_line(char* line) {
  char* space = strchr(line, ' ');
  if (!space || !probe_view)
    return;
  *space = '\0';
  const guint id = (guint)strtoul(line, NULL, 10);
  gsize length = 0;
  guchar* body = g_base64_decode(space + 1, &length);
  char* source = g_strndup((const char*)body, length);
  g_free(body);
  webkit_web_view_call_async_javascript_function(probe_view, source, -1, NULL, NULL, NULL, NULL,
                                                 on_script_done, GUINT_TO_POINTER(id));
  g_free(source);
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char* line = NULL;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, NULL, NULL);
  if (status == G_IO_STATUS_NORMAL && line) {
    g_strchomp(line);
    run_line(line);
  }
  g_free(line);
  return status != G_IO_STATUS_EOF && status != G_IO_STATUS_ERROR;
}

static void attach(WebKitWebView* view) {
  probe_view = view;
  char* line = g_strdup_printf("view %.3f\n", epoch_ms());
  send_line(line);
  g_free(line);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  GIOChannel* channel = g_io_channel_unix_new(probe_in);
  g_io_channel_set_encoding(channel, NULL, NULL);
  g_io_add_watch(channel, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);
  g_io_channel_unref(channel);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*) = NULL;
  if (!real)
    *(void**)&real = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (probe_in >= 0 && !probe_view)
    attach(view);
  real(view, uri);
}
