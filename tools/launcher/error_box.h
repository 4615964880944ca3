// The launcher's error box: a message box captioned "Vemra" with the error icon and an OK
// button; MessageBoxW on Windows. On Linux the widgets toolkit is loaded only for it
// (error_box_module.cpp), so that a start that succeeds never pays for loading it.
#pragma once

#include <string>

#if !defined(_WIN32)
// The entry of the carried module.
extern "C" void vemra_show_error_box(const char* message);
#endif

namespace vemra::launcher {

// Shows the box and returns once it is closed; false when it could not be shown.
bool show_error_box(const std::string& message);

}  // namespace vemra::launcher
