// The system save dialog when the application quits (on a real display; skipped without one):
// an open dialog closes at once and fails, a dialog opened from its loop as well, and one asked
// for afterwards fails without opening.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <memory>

#include "platform/gtk/gtk_dialogs.hpp"

namespace varnik::platform::gtk {
namespace {

struct Scene {
  Dialogs* dialogs = nullptr;
  Result<std::optional<std::filesystem::path>> inner = fail("not opened");
};

TEST(GtkDialogsTest, QuittingClosesTheOpenDialogsAtOnce) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const std::unique_ptr<Dialogs> dialogs = make_dialogs(/*automation=*/false);
  Scene scene{dialogs.get()};
  // From the first dialog's loop: a second dialog opens, and from its loop the app quits.
  g_timeout_add(
      100,
      [](gpointer data) {
        auto* scene = static_cast<Scene*>(data);
        g_timeout_add(
            100,
            [](gpointer dialogs) {
              static_cast<Dialogs*>(dialogs)->close_for_quit();
              return G_SOURCE_REMOVE;
            },
            scene->dialogs);
        scene->inner = scene->dialogs->save_file(SaveDialogOptions{"inner", "b.txt", {}, {}});
        return G_SOURCE_REMOVE;
      },
      &scene);
  // A dialog the quit left open would wait for the user: past a minute this closes what is
  // still open, and the test fails.
  bool left_open = false;
  const guint guard = g_timeout_add_seconds(
      60,
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        GList* windows = gtk_window_list_toplevels();
        for (GList* at = windows; at != nullptr; at = at->next) {
          if (GTK_IS_DIALOG(at->data))
            gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_CANCEL);
        }
        g_list_free(windows);
        return G_SOURCE_REMOVE;
      },
      &left_open);
  const auto outer = dialogs->save_file(SaveDialogOptions{"保存文件", "a.txt", {}, {}});
  if (!left_open) g_source_remove(guard);
  EXPECT_FALSE(left_open) << "a dialog stayed open after the quit";
  ASSERT_FALSE(outer);
  EXPECT_EQ(outer.error(), kDialogQuittingText);
  ASSERT_FALSE(scene.inner);
  EXPECT_EQ(scene.inner.error(), kDialogQuittingText);

  const auto later = dialogs->save_file(SaveDialogOptions{"保存文件", "c.txt", {}, {}});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), kDialogQuittingText);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace
}  // namespace varnik::platform::gtk
