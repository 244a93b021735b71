#pragma once

// Windows that paint their web view's frames straight into their X window.
//
// GTK paints each frame of a toplevel into an offscreen pixmap of the whole window, made for that
// frame, and then copies it onto the window. Where the machine has no GPU render node, WebKit
// renders in software and hands each frame to the window as a plain image; the pixmap then only
// costs the X server a new full-window allocation and one more full-window copy each frame, and
// the main thread, which hands the pages their answers and events, waits behind that work at its
// next round trip to the server. An opaque window on such a machine paints straight into its X
// window instead. Only the web view paints then, so a frame reaches the window as one image and
// nothing flickers; the window's own background is painted on the first draw after the window is
// mapped or changes size, which the view's next frame covers.
//
// With a render node the frames are GL textures, which GTK composites through the pixmap's GL
// paint; a transparent window needs the pixmap cleared for each frame, and so does a window GTK
// decorates itself (GTK_CSD=1), whose shadow lies in a transparent margin; Wayland has no drawing
// outside a frame; a view that does not composite its page draws it in GTK's own drawing of the
// window. Those keep GTK's painting.

#include <gtk/gtk.h>

#include <filesystem>

namespace varnik::platform::gtk {

struct PaintSetting {
  bool x11_display = false;
  bool transparent = false;
  bool client_side_decorations = false;
  bool gpu_render_node = false;
  bool composited = true;
};

// The setting of a window on its display, on this machine; its decorations are set already.
// `composited`: whether its web view composites its page.
PaintSetting paint_setting_of(GtkWidget* window, bool transparent, bool composited);

// Whether a window in this setting paints straight into its X window.
bool paints_straight(const PaintSetting& setting);

// Whether `devices` (normally /dev/dri) holds a render node this process may open.
bool has_gpu_render_node(const std::filesystem::path& devices);

// Sets a toplevel, before it is realized, to paint straight into its X window as described above.
void paint_straight(GtkWidget* window);

}  // namespace varnik::platform::gtk
