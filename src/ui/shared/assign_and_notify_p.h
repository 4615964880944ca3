// The view models' setter rule, shared by the launcher's and the settings' view models.
#pragma once

namespace vemra::ui {

// Stores `value` and tells the bindings when it differs from the field's value.
template <class Owner, class T>
void assign_and_notify(Owner& owner, T& field, const T& value, void (Owner::*changed)()) {
  if (field == value) return;
  field = value;
  emit(owner.*changed)();
}

}  // namespace vemra::ui
