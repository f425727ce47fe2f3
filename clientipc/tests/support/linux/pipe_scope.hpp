#pragma once
// Each pipe test runs with a private runtime folder, where its socket file lies.

#include "testkit/testkit.hpp"

namespace ipc {

using PipeScope = testkit::RuntimeDir;

}  // namespace ipc
