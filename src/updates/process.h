// Process services of the start-up and update paths: process ids as text, starting a program
// without waiting, waiting for a process that is not our child, and the private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::updates {

// An unsigned 32-bit decimal number: an optional leading "+", then digits only, no overflow.
std::optional<std::uint32_t> parse_process_id(std::string_view text);

// Starts `program` with `args` (argv[1..]), inheriting environment, working folder and the
// standard streams, in a session of its own (on Windows a process group of its own); does not
// wait. The error is the system's.
Status start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// Blocks until the process with this id has ended. An id that names no process returns at once.
void wait_for_process_exit(std::uint32_t pid);

// $XDG_RUNTIME_DIR, else a private 0700 folder of this user under $TMPDIR or /tmp; a folder
// there that is not ours alone is refused, since programs are started from it. On Windows the
// user's temporary folder, which the profile's access list already keeps to the user.
Result<std::filesystem::path> temporary_folder();

// The running program's own file.
Result<std::filesystem::path> running_executable();

// This process's id.
std::uint32_t current_process_id();

// The calling thread's last system error (errno; GetLastError on Windows) as the system's text
// followed by " (os error N)".
Error last_system_error();
#if defined(_WIN32)
Error windows_error(unsigned long code);
// The command line that CommandLineToArgvW reads back as `program` and then `args` (UTF-8).
std::wstring windows_command_line(const std::filesystem::path& program, const std::vector<std::string>& args);
#endif

// The program's arguments as UTF-8 (on Windows read from the wide command line).
std::vector<std::string> program_arguments(int argc, char** argv);

// Sets an environment variable of this process (and of the programs it starts later).
void set_environment_variable(const std::string& name, const std::filesystem::path& value);

// Copies a file, replacing an existing one (on Windows with CopyFileW: the C++ library's
// overwrite fails there when the file exists). The error is the system's.
Status copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// A path as an argument for start_program: the bytes on Linux, UTF-8 text on Windows.
std::string path_argument(const std::filesystem::path& path);

// A program file's name as this system writes it: "vemra-update-helper-7" here, with ".exe" on
// Windows.
std::string program_file_name(std::string stem);

}  // namespace vemra::updates
