#pragma once
// How long the handler waits for the tray program. The handler runs on the file manager's own
// threads, so every wait here is a wait of the file manager; these are all its bounds.
//
// The menu. The tray program answers GetAppPath, GetDriveStatus and GetActionList from its
// caches in microseconds; only a drive's first GetActionList reaches the file server. So all the
// menu requests of one command object and its sub-commands (one right-click: GetAppPath,
// GetDriveStatus and GetActionList for GetState, GetDriveStatus again for GetTitle) share one
// budget of kMenuBudget. Answers that come within kPromptAnswer are not charged to it, and a
// budget that ran out is given anew kLookAgainInterval later: a host that keeps one command
// object through many right-clicks must not lose the menu for good. A stalled or slow tray
// program thus costs one right-click kMenuBudget at most (plus the uncharged prompt answers).
//
// A stall is remembered process-wide. After a menu request ran out of time, later menu requests
// of every command object fail at once, without a request, so the command is hidden at once.
// Every kLookAgainInterval one of them looks again, waiting at most kLookAgainWait: a tray
// program that answers again brings the menu back by itself, and one that still stalls costs
// that right-click kLookAgainWait.
//
// The action. Invoke waits for TriggerAcknowledge at most kTriggerWait and returns S_OK either
// way (the acknowledgement only tells the log how it went). The tray program acknowledges after
// it has handled the action: after the user has answered the action's dialog and the file server
// has run it, so a wait for the whole of it would freeze the file manager for as long as a
// dialog stays open, possibly hidden behind the file manager's own window. A plain action
// (no dialog) is acknowledged within milliseconds, well inside the bound; a late
// acknowledgement is never read (the connection is closed, the next request opens a new one),
// and the tray program still carries out the action and its dialogs. A late acknowledgement is
// no stall; a request that the tray program does not take by the bound (it does not read, or no
// pipe instance comes free) is one, remembered like a menu request's.
//
// Every bound covers the whole exchange: the wait for a free pipe instance, the write of the
// request and the read of the reply all end at one deadline.

#include <chrono>

namespace tarnshell {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kMenuBudget = 1000ms;
inline constexpr std::chrono::milliseconds kPromptAnswer = 20ms;
inline constexpr std::chrono::milliseconds kLookAgainInterval = 3000ms;
inline constexpr std::chrono::milliseconds kLookAgainWait = 200ms;
inline constexpr std::chrono::milliseconds kTriggerWait = 500ms;

}  // namespace tarnshell
