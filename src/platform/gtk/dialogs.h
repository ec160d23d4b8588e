// The native dialogs pages call through the bridge, owned by the main window.
#pragma once

#include <gtk/gtk.h>

#include "commands/dispatcher.h"

namespace vantreo::platform::gtk {

void show_open_dialog(GtkWindow* owner, const commands::Json& options, commands::Reply reply);
void show_save_dialog(GtkWindow* owner, const commands::Json& options, commands::Reply reply);
void show_message_dialog(GtkWindow* owner, const commands::Json& args, commands::Reply reply);

}  // namespace vantreo::platform::gtk
