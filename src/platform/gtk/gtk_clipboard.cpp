/*
 * Puts an RGBA image on the system clipboard. The image is checked against its dimensions, copied
 * into a GdkPixbuf and handed to GTK, and each failure comes back as a Status with a message.
 */
#include "platform/gtk/gtk_clipboard.hpp"

#include <cstring>

#include <gtk/gtk.h>

namespace varnik::platform::gtk {
namespace {

constexpr const char* kNotConvertible =
    "The image or the text that was about the be transferred to/from the clipboard could not be "
    "converted to the appropriate format.";

// The system clipboard of the default display; the image is offered in every format GTK can
// serve a pixbuf as (PNG among them). Main thread only.
class GtkClipboard final : public Clipboard {
 public:
  Status set_image(const RgbaImage& image) override {
    const std::size_t expected = std::size_t{image.width} * image.height * 4;
    // The buffer must hold exactly width × height × 4 bytes, so 2 × 3 pixels need 24; the row
    // copies below rely on it. The width limit keeps a row's byte count within an int.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != expected ||
        image.width > G_MAXINT / 4 || image.height > G_MAXINT) {
      return fail(kNotConvertible);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                       static_cast<int>(image.height));
    if (pixbuf == nullptr) return fail(kNotConvertible);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const std::size_t row_bytes = std::size_t{image.width} * 4;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      // GdkPixbuf may pad its rows, so the target advances by stride and the packed source by
      // row_bytes.
      std::memcpy(pixels + static_cast<std::size_t>(y) * stride, image.rgba.data() + y * row_bytes,
                  row_bytes);
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
      g_object_unref(pixbuf);
      return fail("Unknown error while interacting with the clipboard: no display");
    }
    ::GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_image(clipboard, pixbuf);
    // Asks a clipboard manager, where one runs, to keep the image after the program exits.
    gtk_clipboard_store(clipboard);
    g_object_unref(pixbuf);
    return ok();
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard() {
  return std::make_unique<GtkClipboard>();
}

}  // namespace varnik::platform::gtk
