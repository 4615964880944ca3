// The update-apply mode with a call between its steps, where tests act as another process
// that changes the staging path would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "updates/update_apply.h"

namespace vemra::updates {

enum class InstallStep {
  StagedOpened,  // the staged package is open; nothing is copied yet
  CopyVerified,  // the private copy is complete and its digest matched; the target is untouched
};
using InstallStepHook = std::function<void(InstallStep)>;

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts,
                    const InstallStepHook& between_steps);

}  // namespace vemra::updates
