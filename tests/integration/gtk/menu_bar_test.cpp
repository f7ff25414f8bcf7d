// The menu bar built for a window: each item, activated as a click on it
// activates it, does what it says on that window.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/integration/gtk/guarded_window.hpp"

namespace tillora::platform::gtk::testing {
namespace {

// Builds a single entry for `till_menu`. With no modifiers given the shortcut takes the command
// key alone; modifiers that are passed replace that default, they are not added to it, so the full
// screen item has to name command as well as control.
MenuEntry item(MenuAction action, const char* text, const char* key, Modifiers modifiers = Modifier::command) {
  return {StandardItem{action, text, Shortcut{key, modifiers}}};
}

// The "&" in each text marks the access key. The tests look an item up without it, "Select &All"
// as "Select All", so a text changed here must be changed in the tests too.
MenuBar till_menu() {
  const auto full_screen_keys = Modifier::command | Modifier::control;
  return MenuBar{
      {Submenu{"&Edit", "", {item(MenuAction::copy, "&Copy", "c"), item(MenuAction::select_all, "Select &All", "a")}},
       Submenu{"&View", "", {item(MenuAction::toggle_full_screen, "Toggle &Full Screen", "f", full_screen_keys)}},
       Submenu{"&Window",
               std::string(kWindowMenuIdentifier),
               {item(MenuAction::close_window, "&Close Window", "w")}}},
      {}};
}

class MenuBarActions : public GuardedWindow {
 protected:
  // `open` takes the model as a plain pointer, so `model_` keeps it for as long as the fixture
  // lives. The page is served before the window opens, since the window asks for it at once.
  void SetUp() override {
    auto model = GtkMenuBarModel::translate(till_menu(), [] {});
    ASSERT_TRUE(model.has_value()) << model.error();
    model_ = std::move(*model);
    server_.serve("/", {"<!doctype html><title>home</title><p id=sale>Sourdough loaf 3.20</p>"});
    open(server_.url("/"), model_.get());
    // The title can change before the load has ended, and the window is mapped apart from both, so
    // all three are awaited before a test touches the menu.
    ASSERT_TRUE(spin_until(
        [&] { return title() == "home" && settled() && gtk_widget_get_mapped(GTK_WIDGET(handle_->window)); }));
  }

  // The item of that label on the window's own menu bar.
  GtkMenuItem* item_labelled(const std::string& label) {
    // Stays null when no item matches. That is recorded as a failure without stopping the test,
    // which is why `activate` checks the pointer.
    GtkMenuItem* found = nullptr;
    find(GTK_WIDGET(handle_->window), label, found);
    EXPECT_NE(found, nullptr) << "no item " << label;
    return found;
  }

  void activate(const std::string& label) {
    if (GtkMenuItem* item = item_labelled(label)) gtk_menu_item_activate(item);
  }

  // Reads the state GDK was told of, not the one asked for. It changes only as the main loop
  // turns, so the tests await it after each activation.
  bool full_screen() const {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(handle_->window));
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
  }

  PageServer server_;
  std::unique_ptr<GtkMenuBarModel> model_;

 private:
  // Walks the widgets depth first. `found` is both the result and the signal to stop, so the first
  // item with the label wins.
  static void find(GtkWidget* widget, const std::string& label, GtkMenuItem*& found) {
    if (found) return;
    if (GTK_IS_MENU_ITEM(widget)) {
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
      if (text && label == text) {
        found = GTK_MENU_ITEM(widget);
        return;
      }
      // A submenu hangs from its item and is not among the container's children, so the walk below
      // would miss it.
      if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) find(submenu, label, found);
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    // The list belongs to the caller and is freed here; the widgets in it stay the container's.
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) find(GTK_WIDGET(child->data), label, found);
  }
};

TEST_F(MenuBarActions, FullScreenTurnsTheWindowFullScreenAndBack) {
  ASSERT_FALSE(full_screen());
  activate("Toggle Full Screen");
  EXPECT_TRUE(spin_until([&] { return full_screen(); }));
  activate("Toggle Full Screen");
  EXPECT_TRUE(spin_until([&] { return !full_screen(); }));
}

TEST_F(MenuBarActions, SelectAllThenCopyPutsThePagesTextOnTheClipboard) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // A known text to start from, so that the page's copy shows as a change.
  gtk_clipboard_set_text(clipboard, "before", -1);
  const auto clipboard_text = [&] {
    std::optional<std::string> text;
    gtk_clipboard_request_text(
        clipboard,
        +[](GtkClipboard*, const char* got, gpointer data) {
          static_cast<std::optional<std::string>*>(data)->emplace(got ? got : "");
        },
        &text);
    EXPECT_TRUE(spin_until([&] { return text.has_value(); }));
    return text.value_or("");
  };
  activate("Select All");
  activate("Copy");
  std::string copied;
  // The web process does the copying in its own time, so the clipboard is asked again until its
  // text is no longer "before".
  EXPECT_TRUE(spin_until([&] { return (copied = clipboard_text()) != "before"; }));
  EXPECT_EQ(copied, "Sourdough loaf 3.20");
}

TEST_F(MenuBarActions, CloseWindowAsksTheWindowToClose) {
  int asked = 0;
  g_signal_connect(handle_->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     ++*static_cast<int*>(data);
                     // FALSE lets the close go on, so the window really goes away. The count shows
                     // that it was asked first, and once, and not simply destroyed.
                     return FALSE;
                   }),
                   &asked);
  activate("Close Window");
  EXPECT_TRUE(spin_until([&] { return !handle_->alive; }));
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace tillora::platform::gtk::testing
