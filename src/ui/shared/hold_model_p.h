// How a window hands a list model to its view model, shared by the launcher and the settings window.
#pragma once

#include <QQmlEngine>

#include <memory>
#include <utility>

namespace vemra::ui {

// Holds `model` for the view, which `point` points at it; the old model stays alive until the
// view no longer points at it.
template <class Model, class Point>
void hold_model(std::shared_ptr<Model>& held, std::shared_ptr<Model> model, Point point) {
  if (model == held) return;
  if (model) QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
  std::shared_ptr<Model> old = std::move(held);
  held = std::move(model);
  point(held.get());
}

}  // namespace vemra::ui
