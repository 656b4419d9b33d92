/*
 * Holds a WebKit view at its normal zoom level in two layers. Event handlers swallow the keys,
 * wheel turns and pinches that would zoom, and a property handler undoes a change that arrives
 * another way. Only the pinch filter keeps state between events, one TouchFilter for each locked
 * view.
 */
#include "zoom_lock.h"

#include <gdk/gdkkeysyms.h>

namespace shell {
namespace {

constexpr double NORMAL_ZOOM = 1.0;

void reset_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
  // Setting the level raises the same notification again; the comparison ends that second round.
  if (webkit_web_view_get_zoom_level(view) != NORMAL_ZOOM) {
    webkit_web_view_set_zoom_level(view, NORMAL_ZOOM);
  }
}

// On many layouts `=` and `_` share the keys of plus and minus, so both forms count. KP_Insert is
// the keypad's 0 with Num Lock off.
bool is_zoom_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return true;
    default:
      return false;
  }
}

// TRUE stops the event before the view's own handler; plain typing without Ctrl passes.
gboolean swallow_zoom_key(GtkWidget*, GdkEventKey* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) && is_zoom_key(event->keyval);
}

gboolean swallow_zoom_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0;
}

// WebKit zooms the page on a touchpad pinch and on a second finger touching the screen; the
// view only ever sees one touch sequence and no pinch.
struct TouchFilter {
  // Identifies the finger being let through, null when there is none. It is only compared, never
  // dereferenced.
  GdkEventSequence* first = nullptr;
};

gboolean swallow_pinch(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& touch = *static_cast<TouchFilter*>(data);
  switch (event->type) {
    case GDK_TOUCHPAD_PINCH:
      return TRUE;
    case GDK_TOUCH_BEGIN:
      // With finger A down, B's begin is swallowed. If A lifts first, `first` is null again, so
      // B's later updates and end still do not match and stay hidden.
      if (touch.first != nullptr)
        return TRUE;
      touch.first = event->touch.sequence;
      return FALSE;
    case GDK_TOUCH_UPDATE:
      return event->touch.sequence != touch.first;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      if (event->touch.sequence != touch.first)
        return TRUE;
      touch.first = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void lock_zoom(WebKitWebView* view) {
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(reset_zoom), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(swallow_zoom_key), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(swallow_zoom_scroll), nullptr);
  // The closure owns the filter and deletes it when the connection goes away, at the latest with
  // the view.
  g_signal_connect_data(
      view, "event", G_CALLBACK(swallow_pinch), new TouchFilter,
      [](gpointer data, GClosure*) { delete static_cast<TouchFilter*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace shell
