// Another program that takes drops, as a file manager or an editor does: a window that asks
// for one form of the data, "text/uri-list" or a text form. Run as
// `drop_target <folder> <target>`; it reports through files in <folder>, each written whole
// (temporary name, then renamed):
//   ready    the X window id of its window, once shown
//   offered  the targets the first drag over it offered, one a line
//   answered written at the drag's second move over it: a source sends the next move only once
//            it has the answer to the last, so it knows by then that the drop is taken
//   dropping written when a drop arrives, before the data is asked for
//   dropped  the data as received, or a line beginning "no <target>"
// It ends after the drop.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "shell/gobject_ptr.h"

namespace {

std::string folder;
GdkAtom wanted = GDK_NONE;

void report(const char* name, const std::string& text) {
  const shell::GPtr<gchar> path(g_build_filename(folder.c_str(), name, nullptr));
  g_file_set_contents(path.get(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string target_names(GdkDragContext* context) {
  std::string names;
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    const shell::GPtr<gchar> name(gdk_atom_name(GDK_POINTER_TO_ATOM(item->data)));
    names += std::string(name.get()) + "\n";
  }
  return names;
}

std::string wanted_name() {
  const shell::GPtr<gchar> name(gdk_atom_name(wanted));
  return name.get();
}

bool offers_wanted(GdkDragContext* context) {
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == wanted)
      return true;
  }
  return false;
}

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer) {
  report("ready", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer) {
  static int moves = 0;
  if (++moves == 1)
    report("offered", target_names(context));
  else if (moves == 2)
    report("answered", "");
  // Takes every drag, so that a drop without the wanted target is seen and reported.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drop(GtkWidget* area, GdkDragContext* context, int, int, guint time, gpointer) {
  report("dropping", "");
  if (!offers_wanted(context)) {
    report("dropped",
           "no " + wanted_name() + " among the offered targets:\n" + target_names(context));
    gtk_drag_finish(context, FALSE, FALSE, time);
    gtk_main_quit();
    return TRUE;
  }
  gtk_drag_get_data(area, context, wanted, time);
  return TRUE;
}

void on_received(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                 guint time, gpointer) {
  const int length = gtk_selection_data_get_length(data);
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  report("dropped", length < 0 || bytes == nullptr
                        ? "no " + wanted_name() + ": the source refused the data"
                        : std::string(bytes, static_cast<std::size_t>(length)));
  gtk_drag_finish(context, length >= 0, FALSE, time);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    g_printerr("usage: drop_target <folder> <target>\n");
    return 2;
  }
  folder = argv[1];
  wanted = gdk_atom_intern(argv[2], FALSE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drop target");
  gtk_window_set_default_size(GTK_WINDOW(window), 360, 240);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);

  const GtkTargetEntry asked[] = {{argv[2], 0, 0}};
  gtk_drag_dest_set(area, GtkDestDefaults(0), asked, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(area, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(area, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(area, "drag-data-received", G_CALLBACK(on_received), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
