#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "testkit/testkit.hpp"

namespace testkit {

StdoutCapture::StdoutCapture() {
    int fds[2];
    std::fflush(stdout);
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    saved_ = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    read_end_ = fds[0];
    // Drain continuously so that a test printing much never blocks on a full pipe.
    reader_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(read_end_, buf, sizeof buf);
            if (n <= 0)
                break;
            text_.append(buf, static_cast<std::size_t>(n));
        }
    });
}

StdoutCapture::~StdoutCapture() {
    finish();
}

void StdoutCapture::finish() {
    if (finished_)
        return;
    finished_ = true;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    reader_.join();
    close(read_end_);
}

std::vector<std::string> StdoutCapture::lines() {
    finish();
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text_.size()) {
        std::size_t end = text_.find('\n', start);
        if (end == std::string::npos)
            end = text_.size();
        out.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace testkit
