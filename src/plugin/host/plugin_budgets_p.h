// Every time bound a plugin call runs under, in one place. A budget is what the plugin's code
// may use; a wait is how long a caller stays for a state or an answer.
//
// | bound                   | value  | clock            | what it bounds                                   |
// |-------------------------|--------|------------------|--------------------------------------------------|
// | kRootQueryBudget        | 150 ms | wall             | a root query's handler                           |
// | kCommandQueryBudget     | 750 ms | wall             | a root query that names one of its commands      |
// | kEngineQueryBudget      | 750 ms | wall             | one keystroke of a plugin session: its query,    |
// |                         |        |                  | empty state and engine icon together             |
// | kPluginActionBudget     | 5 s    | wall             | an "execute" or "detail" handler                 |
// | kBusyStateWait          | 750 ms | wall             | an action's or detail's wait for a held state    |
// | kPluginStartBudget      | 1 s    | thread CPU time  | one plugin's chunk, "initialize" and probe       |
// | kPluginStartWindow      | 3 s    | wall             | all plugin starts together: the window's wait    |
// | kAnswerGrace            | 50 ms  | wall             | a caller's wait past a budget for the answer     |
// | kLongCallAfter          | 25 ms  | wall             | a pool call older than this frees its place      |
// | kPluginQueryThreadIdle  | 3 s    | wall             | an idle pool thread's life                       |
// | kPoolStopGrace          | 500 ms | wall             | the program's end waiting for pool threads       |
#pragma once

#include <chrono>

namespace vemra::plugin {

inline constexpr std::chrono::milliseconds kRootQueryBudget{150};
inline constexpr std::chrono::milliseconds kCommandQueryBudget{750};
inline constexpr std::chrono::milliseconds kEngineQueryBudget{750};
inline constexpr std::chrono::seconds kPluginActionBudget{5};
inline constexpr std::chrono::milliseconds kBusyStateWait{750};

// A start is judged by the CPU time its own thread used, so a busy machine (a build, an update,
// the log-in rush) does not fail a plugin whose start is modest; a loop in the chunk still ends
// at this much CPU. The window bounds what the wait costs in wall time, however many plugins
// start: a start still running when it closes is ended and listed failed.
inline constexpr std::chrono::milliseconds kPluginStartBudget{1000};
inline constexpr std::chrono::milliseconds kPluginStartWindow{3000};

inline constexpr std::chrono::milliseconds kAnswerGrace{50};
// A call that has run this long may hold its thread for a good while (a plugin in C code, a slow
// reply): another thread may start beside it, at most one per plugin so held, so that the
// plugins that answer quickly are not queued behind it.
inline constexpr std::chrono::milliseconds kLongCallAfter{25};
inline constexpr std::chrono::milliseconds kPluginQueryThreadIdle{3000};
inline constexpr std::chrono::milliseconds kPoolStopGrace{500};

}  // namespace vemra::plugin
