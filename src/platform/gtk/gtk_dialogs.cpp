/*
 * Asks the user where to save a file, through a GTK file chooser that blocks its caller in a
 * nested main loop. Open choosers are kept in a list, so that a quit request arriving inside such
 * a loop can cancel them. After that request the quitting flag stays set and save_file fails at
 * once. The factory swaps in scripted answers for automation sessions that supply them.
 */
#include "platform/gtk/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scripted_dialogs.hpp"

namespace varnik::platform::gtk {
namespace {

// "png" → "*.[pP][nN][gG]": GTK 3's patterns match case-sensitively.
std::string pattern_for(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    // The character functions are undefined for negative values, which bytes of a non-ASCII
    // extension can be where char is signed.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Brackets make a wildcard literal: '*' becomes "[*]" and matches only a star.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// The chooser returns its file name in GLib-allocated memory, which has to go back through g_free.
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};

class GtkDialogs final : public Dialogs {
 public:
  Result<std::optional<std::filesystem::path>> save_file(
      const SaveDialogOptions& options) override {
    if (quitting_) return fail(std::string(kDialogQuittingText));
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(options.title.empty() ? nullptr : options.title.c_str(),
                                    nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) return fail("cannot open the save dialog");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (options.default_folder) {
      gtk_file_chooser_set_current_folder(chooser, options.default_folder->c_str());
    }
    if (!options.default_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
    }
    for (const FileFilter& filter : options.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser takes it
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(gtk_filter, pattern_for(extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);
    }

    // The dialog runs a main loop of its own, in which the application may be told to quit.
    open_.push_back(GTK_DIALOG(dialog));
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The pointer leaves the list before the widget is destroyed, so close_for_quit does not
    // respond to a dead dialog.
    std::erase(open_, GTK_DIALOG(dialog));
    // This comes before the response is read: a cancel sent by close_for_quit must surface as an
    // error, not as the user's own cancel.
    if (quitting_) {
      gtk_widget_destroy(dialog);
      return fail(std::string(kDialogQuittingText));
    }
    // Stays empty when the user cancels, or when the chooser has no local file name to give; both
    // are successful results.
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      std::unique_ptr<gchar, GFreeDeleter> name(gtk_file_chooser_get_filename(chooser));
      if (name) chosen = std::filesystem::path(name.get());
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

  // Ends the loop of every open dialog (a dialog opened from another's loop as well); each
  // save_file then fails and the application's own loop, told to quit, returns.
  void close_for_quit() override {
    quitting_ = true;
    // Works on a copy, so a change to open_ while responses are handled cannot invalidate the
    // iteration.
    const std::vector<GtkDialog*> open = open_;
    for (GtkDialog* dialog : open) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  }

 private:
  std::vector<GtkDialog*> open_;  // innermost last
  bool quitting_ = false;
};

}  // namespace

std::unique_ptr<Dialogs> make_dialogs(bool automation) {
  // An empty value counts as unset, and without automation the variable has no effect.
  if (const char* answers = std::getenv("VARNIK_TEST_SAVE_DIALOG");
      automation && answers != nullptr && *answers != '\0') {
    return make_scripted_dialogs(answers);
  }
  return std::make_unique<GtkDialogs>();
}

}  // namespace varnik::platform::gtk
