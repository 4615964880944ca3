// What activating a result does, and the extra entries of its context menu.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/icon.h"
#include "core/model/launch_entry.h"

namespace vemra {

// Holds exactly one of four behaviours, the payload that a `ContextMenuAction` carries and that
// `Action::ContextMenu` in turn wraps. A default-constructed value is a `CopyText` with empty
// text, the first alternative, not an empty state.
struct ContextMenuBehavior {
  struct CopyText {
    std::string text;
    friend bool operator==(const CopyText&, const CopyText&) = default;
  };
  struct OpenUrl {
    std::string url;
    friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
  };
  struct Launch {
    LaunchEntry entry;
    // Exists only for context menu launches; `Action::Launch` has no such flag.
    bool as_admin = false;
    friend bool operator==(const Launch&, const Launch&) = default;
  };
  struct Plugin {
    std::string plugin_id;
    std::string action_id;
    friend bool operator==(const Plugin&, const Plugin&) = default;
  };

  using Value = std::variant<CopyText, OpenUrl, Launch, Plugin>;
  Value value;

  // Null when another alternative is held. The pointer refers into this object, so assigning a new
  // `value` invalidates it.
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  friend bool operator==(const ContextMenuBehavior&, const ContextMenuBehavior&) = default;
};

// In the order of the `Value` alternatives, so `value.index()` picks the name: an `OpenUrl` has
// index 1. Nothing checks this at compile time, so reorder or extend both together.
inline constexpr std::array<std::string_view, 4> kContextMenuBehaviorNames = {"CopyText", "OpenUrl", "Launch", "Plugin"};

// Defined ahead of `Action` because `Action::ContextMenu` stores one by value.
struct ContextMenuAction {
  std::string id;
  std::string title;
  std::string subtitle;
  std::optional<IconSpec> icon;
  ContextMenuBehavior behavior;
  friend bool operator==(const ContextMenuAction&, const ContextMenuAction&) = default;
};

struct Action {
  struct EnterSearchEngine {
    std::string prefix;
    friend bool operator==(const EnterSearchEngine&, const EnterSearchEngine&) = default;
  };
  struct Launch {
    LaunchEntry entry;
    friend bool operator==(const Launch&, const Launch&) = default;
  };
  struct SwitchWindow {
    std::uint64_t hwnd = 0;
    std::uint32_t process_id = 0;
    friend bool operator==(const SwitchWindow&, const SwitchWindow&) = default;
  };
  struct Plugin {
    std::string plugin_id;
    std::string action_id;
    std::optional<IconSpec> icon;
    friend bool operator==(const Plugin&, const Plugin&) = default;
  };
  // Carries no data, so two of them always compare equal.
  struct OpenDetail {
    friend bool operator==(const OpenDetail&, const OpenDetail&) = default;
  };
  struct UpdateSession {
    std::map<std::string, std::string> updates;
    friend bool operator==(const UpdateSession&, const UpdateSession&) = default;
  };
  struct ContextMenu {
    ContextMenuAction action;
    friend bool operator==(const ContextMenu&, const ContextMenu&) = default;
  };

  using Value = std::variant<EnterSearchEngine, Launch, SwitchWindow, Plugin, OpenDetail, UpdateSession, ContextMenu>;
  // Equality covers the alternative as well as its fields: a `Launch` never equals a `Plugin`.
  Value value;

  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  bool is_context_menu() const { return std::holds_alternative<ContextMenu>(value); }
  friend bool operator==(const Action&, const Action&) = default;
};

// Follows the `Value` order like the table above; index 2 is `SwitchWindow`. Inserting an
// alternative in the middle of only one list would shift the later names.
inline constexpr std::array<std::string_view, 7> kActionNames = {
    "EnterSearchEngine", "Launch", "SwitchWindow", "Plugin", "OpenDetail", "UpdateSession", "ContextMenu"};

}  // namespace vemra
