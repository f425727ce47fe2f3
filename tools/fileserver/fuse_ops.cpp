/*
 * Implements the FUSE callbacks that pass a source folder through read-write, except for one
 * pseudo-file in the root, whose handles each hold a request and its reply. Every open makes a
 * Handle stored in fi->fh and deleted on release; callbacks given a handle use it before the path,
 * which may be null. On the pseudo-file, writes gather a request and mark it pending, and the next
 * read at offset 0 answers it from the server state's scenario; further reads serve slices of that
 * reply.
 */
#include "fuse_ops.hpp"

#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace fileserver {
namespace {

constexpr std::string_view kApiPath = "/__JSONAPI__";

// One open handle: a pass-through descriptor, or an exchange on the pseudo-file.
struct Handle {
    bool api = false;
    int fd = -1;
    DIR* dir = nullptr;  // an open folder (opendir)
    bool root = false;   // the folder is the mount's root
    // Guards request, pending, reply and dir against callbacks on the same handle that run
    // together.
    std::mutex mutex;
    std::string request;   // the bytes written since the last write at offset 0
    bool pending = false;  // a request is waiting for its reply
    std::string reply;     // the reply served by reads
};

Context& context() {
    // The Context is the user data given to fuse_new, which on_init returns so that it stays the
    // private data of every later call.
    return *static_cast<Context*>(fuse_get_context()->private_data);
}

bool is_api(const char* path) {
    return path && path == kApiPath;
}

std::string source_path(const char* path) {
    // Request paths start with a slash, so a source of /srv/a and a path of /x give /srv/a/x.
    return context().source + path;
}

Handle* handle(const fuse_file_info* fi) {
    return fi ? reinterpret_cast<Handle*>(fi->fh) : nullptr;
}

int errno_result() {
    return -errno;
}

void api_attributes(struct stat* st) {
    *st = {};
    st->st_mode = S_IFREG | 0666;
    st->st_nlink = 1;
    st->st_uid = getuid();
    st->st_gid = getgid();
}

void* on_init(fuse_conn_info*, fuse_config* cfg) {
    cfg->hard_remove = 1;  // unlinking an open file must work (delete on close)
    cfg->nullpath_ok = 1;  // handles outlive their names
    cfg->use_ino = 1;
    // Zero timeouts make the kernel ask again on every lookup instead of keeping entries or
    // attributes in its cache.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return fuse_get_context()->private_data;
}

int on_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (Handle* h = handle(fi)) {
        if (h->api) {
            api_attributes(st);
            return 0;
        }
        return fstat(h->fd, st) == 0 ? 0 : errno_result();
    }
    if (is_api(path)) {
        api_attributes(st);
        return 0;
    }
    // lstat reports a symbolic link itself rather than its target.
    return lstat(source_path(path).c_str(), st) == 0 ? 0 : errno_result();
}

int on_readlink(const char* path, char* buf, size_t size) {
    if (size == 0)
        return -EINVAL;
    // One byte is kept back for the terminating NUL, so a longer link target is cut to size-1
    // bytes.
    const ssize_t n = readlink(source_path(path).c_str(), buf, size - 1);
    if (n < 0)
        return errno_result();
    buf[n] = '\0';
    return 0;
}

int on_opendir(const char* path, fuse_file_info* fi) {
    DIR* dir = opendir(source_path(path).c_str());
    if (!dir)
        return errno_result();
    auto* h = new Handle;
    h->dir = dir;
    h->root = std::string_view(path) == "/";
    fi->fh = reinterpret_cast<std::uint64_t>(h);
    return 0;
}

int on_readdir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
               fuse_readdir_flags) {
    Handle* h = handle(fi);
    if (!h || !h->dir)
        return -EBADF;
    std::lock_guard lock(h->mutex);
    // Each call rewinds and lists the whole folder, passing offset 0 for every entry and ignoring
    // the offset argument; it stops early only when fill reports that the buffer is full.
    rewinddir(h->dir);
    while (const dirent* entry = readdir(h->dir)) {
        // The pseudo-file shadows a real file of that name and is not listed.
        if (h->root && kApiPath.substr(1) == entry->d_name)
            continue;
        struct stat st {};
        st.st_ino = entry->d_ino;
        // Only the inode number and the file type bits come from the entry.
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    return 0;
}

int on_releasedir(const char*, fuse_file_info* fi) {
    Handle* h = handle(fi);
    if (h && h->dir)
        closedir(h->dir);
    delete h;
    return 0;
}

int on_mkdir(const char* path, mode_t mode) {
    if (is_api(path))
        return -EEXIST;
    return mkdir(source_path(path).c_str(), mode) == 0 ? 0 : errno_result();
}

int on_unlink(const char* path) {
    if (is_api(path))
        return 0;  // the pseudo-file stays
    return unlink(source_path(path).c_str()) == 0 ? 0 : errno_result();
}

int on_rmdir(const char* path) {
    return rmdir(source_path(path).c_str()) == 0 ? 0 : errno_result();
}

int on_rename(const char* from, const char* to, unsigned int flags) {
    if (is_api(from) || is_api(to))
        return -EPERM;
    // Rename flags such as no-replace or exchange are refused, because plain rename cannot honour
    // them.
    if (flags != 0)
        return -EINVAL;
    return rename(source_path(from).c_str(), source_path(to).c_str()) == 0 ? 0 : errno_result();
}

int on_chmod(const char* path, mode_t mode, fuse_file_info* fi) {
    // On the pseudo-file, chmod, truncate and utimens succeed and change nothing.
    if (Handle* h = handle(fi))
        return h->api ? 0 : (fchmod(h->fd, mode) == 0 ? 0 : errno_result());
    if (is_api(path))
        return 0;
    return chmod(source_path(path).c_str(), mode) == 0 ? 0 : errno_result();
}

int on_truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (Handle* h = handle(fi))
        return h->api ? 0 : (ftruncate(h->fd, size) == 0 ? 0 : errno_result());
    if (is_api(path))
        return 0;
    return truncate(source_path(path).c_str(), size) == 0 ? 0 : errno_result();
}

int on_utimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
    if (Handle* h = handle(fi))
        return h->api ? 0 : (futimens(h->fd, tv) == 0 ? 0 : errno_result());
    if (is_api(path))
        return 0;
    // AT_SYMLINK_NOFOLLOW sets the times of a link itself, which matches lstat in getattr.
    return utimensat(AT_FDCWD, source_path(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0
               ? 0
               : errno_result();
}

int open_api(fuse_file_info* fi) {
    auto* h = new Handle;
    h->api = true;
    fi->fh = reinterpret_cast<std::uint64_t>(h);
    fi->direct_io = 1;  // every handle has its own exchange: never the page cache
    return 0;
}

int open_source(const char* path, int flags, mode_t mode, fuse_file_info* fi) {
    // O_CLOEXEC closes the descriptor across exec; mode matters only when create adds O_CREAT.
    const int fd = open(source_path(path).c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0)
        return errno_result();
    auto* h = new Handle;
    h->fd = fd;
    fi->fh = reinterpret_cast<std::uint64_t>(h);
    return 0;
}

int on_open(const char* path, fuse_file_info* fi) {
    if (is_api(path))
        return open_api(fi);
    return open_source(path, fi->flags, 0, fi);
}

int on_create(const char* path, mode_t mode, fuse_file_info* fi) {
    if (is_api(path))
        return open_api(fi);
    return open_source(path, fi->flags | O_CREAT, mode, fi);
}

// Answers the pending request of `h` (caller holds h->mutex).
void answer_pending(Handle& h) {
    // The scenario is fetched once and used for both the delay and the reply; the delay sleeps
    // with the handle's mutex held, so other reads of this handle wait as well.
    ServerState& state = *context().state;
    const auto scenario = state.scenario();
    state.log_request(h.request);
    if (scenario->faults.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(scenario->faults.delay_ms));
    h.reply = scenario->faults.empty_reply
                  ? std::string()
                  : shape_reply(answer(*scenario, h.request), scenario->faults);
    h.pending = false;
}

int on_read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    Handle* h = handle(fi);
    if (!h)
        return -EBADF;
    if (!h->api) {
        const ssize_t n = pread(h->fd, buf, size, offset);
        return n < 0 ? errno_result() : static_cast<int>(n);
    }
    std::lock_guard lock(h->mutex);
    // Only a read at offset 0 answers a pending request; a read at a later offset serves what the
    // last reply holds. Example: a 10-byte reply read with size 4 at offset 8 returns 2 bytes, and
    // at offset 10 it returns 0, the end of file.
    if (offset == 0 && h->pending)
        answer_pending(*h);
    const auto start = static_cast<std::size_t>(offset);
    if (start >= h->reply.size())
        return 0;
    const std::size_t n = std::min(size, h->reply.size() - start);
    std::memcpy(buf, h->reply.data() + start, n);
    return static_cast<int>(n);
}

int on_write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    Handle* h = handle(fi);
    if (!h)
        return -EBADF;
    if (!h->api) {
        const ssize_t n = pwrite(h->fd, buf, size, offset);
        return n < 0 ? errno_result() : static_cast<int>(n);
    }
    // A write failure taken from the server state fails this write with EIO before the request is
    // touched.
    if (context().state->take_write_failure())
        return -EIO;
    std::lock_guard lock(h->mutex);
    const auto start = static_cast<std::size_t>(offset);
    // A write at offset 0 starts a new request, and later writes fill in at their own offset, with
    // gaps padded by spaces. Example: "ab" at 0 and then "cd" at 4 give "ab  cd".
    if (start == 0)
        h->request.clear();
    if (h->request.size() < start + size)
        h->request.resize(start + size, ' ');
    h->request.replace(start, size, buf, size);
    h->pending = true;
    return static_cast<int>(size);
}

int on_flush(const char*, fuse_file_info*) {
    return 0;
}

int on_fsync(const char*, int, fuse_file_info* fi) {
    Handle* h = handle(fi);
    if (!h || h->api)
        return 0;
    return fsync(h->fd) == 0 ? 0 : errno_result();
}

int on_release(const char*, fuse_file_info* fi) {
    Handle* h = handle(fi);
    // Folder handles go through releasedir; handles of the pseudo-file own no descriptor.
    if (h && !h->api)
        close(h->fd);
    delete h;
    return 0;
}

int on_statfs(const char*, struct statvfs* st) {
    // The space figures are those of the file system that holds the source folder.
    return statvfs(context().source.c_str(), st) == 0 ? 0 : errno_result();
}

fuse_operations make_operations() {
    // Value-initialisation leaves every callback not set below as null, so libfuse treats those
    // operations as not implemented.
    fuse_operations ops{};
    ops.init = on_init;
    ops.getattr = on_getattr;
    ops.readlink = on_readlink;
    ops.opendir = on_opendir;
    ops.readdir = on_readdir;
    ops.releasedir = on_releasedir;
    ops.mkdir = on_mkdir;
    ops.unlink = on_unlink;
    ops.rmdir = on_rmdir;
    ops.rename = on_rename;
    ops.chmod = on_chmod;
    ops.truncate = on_truncate;
    ops.utimens = on_utimens;
    ops.open = on_open;
    ops.create = on_create;
    ops.read = on_read;
    ops.write = on_write;
    ops.flush = on_flush;
    ops.fsync = on_fsync;
    ops.release = on_release;
    ops.statfs = on_statfs;
    return ops;
}

}  // namespace

const fuse_operations& operations() {
    // Built once, on the first call, under thread-safe static initialisation; the returned
    // reference stays valid for the life of the program.
    static const fuse_operations ops = make_operations();
    return ops;
}

}  // namespace fileserver
