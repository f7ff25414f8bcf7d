/*
 * Turns a toolkit-neutral menu description into GTK menu bars in two stages. Translation makes a
 * tree of plain nodes, checking the shortcuts of the items it keeps; building then walks that tree
 * for one window and creates fresh widgets and accelerators. An activated item brings its window's
 * handle and its action back to the model, which performs it, so the model must outlive the bars
 * it built.
 */
#include "platform/gtk/gtk_menu_bar.hpp"

#include "platform/log/log.hpp"

namespace tillora::platform::gtk {
namespace {

using Node = GtkMenuBarModel::Node;

bool left_out(MenuAction action) {
  return action == MenuAction::services || action == MenuAction::hide || action == MenuAction::hide_others;
}

Result<GtkMenuBarModel::Accelerator> accelerator(const Shortcut& shortcut) {
  // Lower case because Shift travels in the mask: Command+Shift with key "S" becomes the keyval
  // for s with Control and Shift set.
  guint key = gdk_keyval_to_lower(gdk_keyval_from_name(shortcut.key.c_str()));
  int modifiers = 0;
  if (shortcut.modifiers.has(Modifier::command)) modifiers |= GDK_CONTROL_MASK;
  if (shortcut.modifiers.has(Modifier::shift)) modifiers |= GDK_SHIFT_MASK;
  if (shortcut.modifiers.has(Modifier::option)) modifiers |= GDK_MOD1_MASK;
  if (shortcut.modifiers.has(Modifier::control)) modifiers |= GDK_SUPER_MASK;
  auto mask = static_cast<GdkModifierType>(modifiers);
  // An unknown key name comes back as VoidSymbol; the second test refuses keys GTK cannot bind,
  // such as a bare Shift_L.
  if (key == GDK_KEY_VoidSymbol || !gtk_accelerator_valid(key, mask))
    return fail("the shortcut key '" + shortcut.key + "' has no key on this desktop");
  return GtkMenuBarModel::Accelerator{key, mask, true};
}

// Recurses into submenus; the first bad shortcut at any depth abandons the whole translation
// instead of dropping one item.
Result<std::vector<Node>> translate_entries(const std::vector<MenuEntry>& entries) {
  std::vector<Node> nodes;
  for (const auto& entry : entries) {
    if (std::holds_alternative<Separator>(entry.value)) {
      // Items left out must not leave separators side by side or at an end.
      if (!nodes.empty() && nodes.back().kind != Node::Kind::separator)
        nodes.push_back(Node{Node::Kind::separator, {}, {}, {}, {}});
    } else if (const auto* submenu = std::get_if<Submenu>(&entry.value)) {
      auto children = translate_entries(submenu->items);
      if (!children) return fail(children.error());
      nodes.push_back(Node{Node::Kind::submenu, display_text(submenu->title), {}, {}, std::move(*children)});
    } else {
      const auto& item = std::get<StandardItem>(entry.value);
      if (left_out(item.action)) continue;
      Node node{Node::Kind::item, display_text(item.text), item.action, {}, {}};
      if (item.shortcut) {
        auto accel = accelerator(*item.shortcut);
        if (!accel) return fail(accel.error());
        node.accelerators.push_back(*accel);
      }
      // Added beside any configured shortcut and marked as not shown, so F11 works without
      // appearing in the item's label.
      if (item.action == MenuAction::toggle_full_screen)
        node.accelerators.push_back({GDK_KEY_F11, GdkModifierType{}, false});
      nodes.push_back(std::move(node));
    }
  }
  // The check above cannot know that a separator will be last: Copy, separator, Services still
  // ends in the separator here, because Services added no node.
  if (!nodes.empty() && nodes.back().kind == Node::Kind::separator) nodes.pop_back();
  return nodes;
}

// The handle is shared, so it lives at least as long as the menu item's connection; the model is
// only borrowed.
struct ItemTarget {
  const GtkMenuBarModel* model;
  std::shared_ptr<WindowHandle> window;
  MenuAction action;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  GtkNativeWindow window(target->window);
  target->model->act(window, target->action);
}

// GTK calls this when the signal connection goes away, as when the item is destroyed; nothing else
// may delete the target.
void free_target(gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); }

// Submenus at every depth get the same accelerator group, the one attached to the window, so
// nested shortcuts work with the menus closed.
GtkWidget* build_menu(const GtkMenuBarModel& model, const std::shared_ptr<WindowHandle>& window,
                      GtkAccelGroup* accels, const std::vector<Node>& nodes) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accels);
  for (const auto& node : nodes) {
    GtkWidget* widget = nullptr;
    switch (node.kind) {
      case Node::Kind::separator:
        widget = gtk_separator_menu_item_new();
        break;
      case Node::Kind::submenu:
        widget = gtk_menu_item_new_with_label(node.label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(model, window, accels, node.children));
        break;
      case Node::Kind::item:
        widget = gtk_menu_item_new_with_label(node.label.c_str());
        for (const auto& accel : node.accelerators)
          gtk_widget_add_accelerator(widget, "activate", accels, accel.key, accel.modifiers,
                                     accel.shown ? GTK_ACCEL_VISIBLE : GtkAccelFlags{});
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate),
                              new ItemTarget{&model, window, node.action}, free_target, GConnectFlags{});
        break;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return menu;
}

}  // namespace

Result<std::unique_ptr<GtkMenuBarModel>> GtkMenuBarModel::translate(const MenuBar& menu, std::function<void()> quit) {
  std::vector<Node> menus;
  for (const auto& submenu : menu.menus) {
    auto children = translate_entries(submenu.items);
    if (!children) return fail(children.error());
    menus.push_back(Node{Node::Kind::submenu, display_text(submenu.title), {}, {}, std::move(*children)});
  }
  return std::make_unique<GtkMenuBarModel>(std::move(menus), MenuActions(menu.about, std::move(quit)));
}

GtkWidget* GtkMenuBarModel::build(const std::shared_ptr<WindowHandle>& window) const {
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(window->window, accels);
  // The window holds its own reference, which keeps the group valid for the calls below and lets
  // it go with the window.
  g_object_unref(accels);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& menu : menus_) {
    GtkWidget* title = gtk_menu_item_new_with_label(menu.label.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), build_menu(*this, window, accels, menu.children));
    // A menu with nothing of its own to offer here (Help) stays in its place, greyed.
    gtk_widget_set_sensitive(title, !menu.children.empty());
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

void GtkMenuBarModel::act(NativeWindow& window, MenuAction action) const {
  // Nothing the menu asks of a window may end the program: a refusal (a
  // window that stays full screen) or a window already going is only told.
  if (auto done = actions_.perform(action, window); !done)
    log::process_log().write(log::Level::notice, "menu", "a menu item did nothing: " + done.error());
}

// Without a menu the view is the window's direct child, so chrome() finds nothing to add. With
// one, a bar of natural height 28 makes a window for 600 of content 628 high.
void pack_window_content(const std::shared_ptr<WindowHandle>& handle, const GtkMenuBarModel* menu) {
  GtkWindow* window = handle->window;
  WebKitWebView* view = handle->view;
  if (!menu) {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = menu->build(handle);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // chrome() skips hidden siblings, so the bar has to be visible before sizes are worked out from
  // it. The box is shown by itself, which leaves the view's visibility unchanged.
  gtk_widget_show_all(bar);
  gtk_widget_show(box);

  // The keys go to the page; the accelerators still see them first.
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace tillora::platform::gtk
