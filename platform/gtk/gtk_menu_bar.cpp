#include "platform/gtk/gtk_menu_bar.hpp"

namespace tillora::platform::gtk {
namespace {

using Node = GtkMenuBarModel::Node;

bool left_out(MenuAction action) {
  return action == MenuAction::services || action == MenuAction::hide || action == MenuAction::hide_others;
}

Result<GtkMenuBarModel::Accelerator> accelerator(const Shortcut& shortcut) {
  guint key = gdk_keyval_to_lower(gdk_keyval_from_name(shortcut.key.c_str()));
  int modifiers = 0;
  if (shortcut.modifiers.has(Modifier::command)) modifiers |= GDK_CONTROL_MASK;
  if (shortcut.modifiers.has(Modifier::shift)) modifiers |= GDK_SHIFT_MASK;
  if (shortcut.modifiers.has(Modifier::option)) modifiers |= GDK_MOD1_MASK;
  if (shortcut.modifiers.has(Modifier::control)) modifiers |= GDK_SUPER_MASK;
  auto mask = static_cast<GdkModifierType>(modifiers);
  if (key == GDK_KEY_VoidSymbol || !gtk_accelerator_valid(key, mask))
    return fail("the shortcut key '" + shortcut.key + "' has no key on this desktop");
  return GtkMenuBarModel::Accelerator{key, mask, true};
}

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
      if (item.action == MenuAction::toggle_full_screen)
        node.accelerators.push_back({GDK_KEY_F11, GdkModifierType{}, false});
      nodes.push_back(std::move(node));
    }
  }
  if (!nodes.empty() && nodes.back().kind == Node::Kind::separator) nodes.pop_back();
  return nodes;
}

struct ItemTarget {
  const GtkMenuBarModel* model;
  GtkWindow* window;
  MenuAction action;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  target->model->act(target->window, target->action);
}

void free_target(gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); }

GtkWidget* build_menu(const GtkMenuBarModel& model, GtkWindow* window, GtkAccelGroup* accels,
                      const std::vector<Node>& nodes) {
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

WebKitWebView* focused_web_view(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  return focus && WEBKIT_IS_WEB_VIEW(focus) ? WEBKIT_WEB_VIEW(focus) : nullptr;
}

void edit(GtkWindow* window, const char* command) {
  if (WebKitWebView* view = focused_web_view(window)) webkit_web_view_execute_editing_command(view, command);
}

void show_about(GtkWindow* window, const AboutDetails& about) {
  auto text = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
  // An unset property is the same as one never passed: the dialog shows no
  // version, no rights notice and no credits for it.
  gtk_show_about_dialog(window, "program-name", text(about.application_name), "version",
                        text(about.application_version), "copyright", text(about.rights_notice), nullptr);
}

}  // namespace

Result<std::unique_ptr<GtkMenuBarModel>> GtkMenuBarModel::translate(const MenuBar& menu, std::function<void()> quit) {
  auto model = std::make_unique<GtkMenuBarModel>();
  for (const auto& submenu : menu.menus) {
    auto children = translate_entries(submenu.items);
    if (!children) return fail(children.error());
    model->menus_.push_back(Node{Node::Kind::submenu, display_text(submenu.title), {}, {}, std::move(*children)});
  }
  model->about_ = menu.about;
  model->quit_ = std::move(quit);
  return model;
}

GtkWidget* GtkMenuBarModel::build(GtkWindow* window) const {
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accels);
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

void GtkMenuBarModel::act(GtkWindow* window, MenuAction action) const {
  switch (action) {
    case MenuAction::about:
      show_about(window, about_);
      return;
    case MenuAction::quit:
      quit_();
      return;
    case MenuAction::close_window:
      gtk_window_close(window);
      return;
    case MenuAction::undo:
      edit(window, WEBKIT_EDITING_COMMAND_UNDO);
      return;
    case MenuAction::redo:
      edit(window, WEBKIT_EDITING_COMMAND_REDO);
      return;
    case MenuAction::cut:
      edit(window, WEBKIT_EDITING_COMMAND_CUT);
      return;
    case MenuAction::copy:
      edit(window, WEBKIT_EDITING_COMMAND_COPY);
      return;
    case MenuAction::paste:
      edit(window, WEBKIT_EDITING_COMMAND_PASTE);
      return;
    case MenuAction::select_all:
      edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      return;
    case MenuAction::toggle_full_screen: {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
      if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(window);
      else
        gtk_window_fullscreen(window);
      return;
    }
    case MenuAction::minimize:
      gtk_window_iconify(window);
      return;
    case MenuAction::zoom:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      return;
    case MenuAction::services:
    case MenuAction::hide:
    case MenuAction::hide_others:
      return;  // never shown on this desktop
  }
}

void pack_window_content(GtkWindow* window, WebKitWebView* view, const GtkMenuBarModel* menu) {
  if (!menu) {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = menu->build(window);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(bar);
  gtk_widget_show(box);

  // The keys go to the page; the accelerators still see them first.
  gtk_widget_grab_focus(GTK_WIDGET(view));
}


}  // namespace tillora::platform::gtk
