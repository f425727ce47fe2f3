#pragma once
// The pipe has one system-wide name; the tests that use it never run at the same time (the
// "wine-parties" lock), so a test holds nothing for it.

namespace ipc {

struct PipeScope {};

}  // namespace ipc
