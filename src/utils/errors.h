// Fixed error messages that several subsystems raise, each through one constructor so that the
// texts stay the same everywhere.
#pragma once

#include <string_view>

#include "utils/result.h"

namespace vemra::errors {

// "invalid release version", caused by the version parser's error.
Error invalid_release_version(Error cause);
// "invalid indexed folder", caused by the integer parser's error.
Error invalid_indexed_folder(Error cause);
// "could not select language: <cause>" as one flat message.
Error could_not_select_language(const Error& cause);
// "could not open containing directory: <cause>" as one flat message.
Error could_not_open_containing_directory(const Error& cause);
// "<context>: <system description> (os error N)" as one flat message.
Error os_error_with_context(std::string_view context, int code);

// Locks left unusable by a holder that failed while holding them.
Error plugin_vm_lock_poisoned();
Error double_ctrl_state_unavailable();
Error double_ctrl_sender_unavailable();

// A path that is not valid UTF-8 cannot be written as JSON text.
Error path_invalid_utf8();

// The I/O errors of the file services.
Error missing_parent();
Error missing_filename();
Error input_exceeds_byte_limit();
// "not a regular file (<what it is>)", e.g. "a FIFO".
Error not_a_regular_file(std::string_view what);

}  // namespace vemra::errors
