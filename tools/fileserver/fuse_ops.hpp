#pragma once
// The FUSE operations: the source folder passed through read-write, and the __JSONAPI__
// pseudo-file in the root, one request-and-reply exchange per open handle.

#include <string>

#include "server_state.hpp"

struct fuse_operations;

namespace fileserver {

struct Context {
    std::string source;  // absolute folder that the mount serves
    ServerState* state = nullptr;
};

const fuse_operations& operations();

}  // namespace fileserver
