#pragma once
// The two process-wide counts that decide whether the handler's file may be unloaded: live
// objects of the handler's classes and server locks taken through IClassFactory::LockServer.

namespace tarnshell {

void object_created();
void object_destroyed();
void server_locked();
void server_unlocked();

// True when no object is alive and no server lock is held.
bool can_unload();

}  // namespace tarnshell
