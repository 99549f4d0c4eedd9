// Interposes the POSIX calls that create, open for writing, rename, link or
// remove files, so that a fuzz target notices a write outside the folder it
// allows before the system performs it. The executable's own definitions win
// over the C library's for every caller (our code, Qt, libarchive); the real
// calls are found with dlsym(RTLD_NEXT). libFuzzer writes its findings through
// stdio, which calls the C library internally and is never watched.

#include "FuzzSupport.h"

#include <sanitizer/common_interface_defs.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Watch checks only while this is set. The constructor sets it after g_allowed is filled, and the
// destructor clears it, so file calls made before or after a confinement pass unchecked.
bool g_active = false;
// Canonical absolute path of the allowed folder, as realpath gives it; Watch compares each
// resolved target with it as text.
std::string g_allowed;

template <typename F>
F Real(const char* name)
{
    // RTLD_NEXT skips this executable's own definitions and finds the next one in load order. A
    // missing symbol aborts at once rather than handing back a null pointer to call. Callers keep
    // the result in a function-local static, so each name is looked up once.
    void* p = dlsym(RTLD_NEXT, name);
    if (!p) {
        fprintf(stderr, "write guard: no real %s\n", name);
        abort();
    }
    return reinterpret_cast<F>(p);
}

// Collapses ".", ".." and repeated slashes of an absolute path.
std::string Lexical(const std::string& path)
{
    // Keeps a stack of components: ".." pops one and does nothing at the root, while empty and "."
    // components are dropped. Example: "/x//y/./z/.." gives x, y, z, and ".." pops z, so the
    // result is "/x/y". The result never ends in a slash.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    // An empty stack means the path named the root itself.
    return out.empty() ? "/" : out;
}

// The absolute path a call would touch: relative to dirfd (or the working
// folder), the parent resolved through links when it exists.
std::string Resolve(int dirfd, const char* path)
{
    // Marker results like this and the two below never start with "/", so they never match the
    // absolute allowed folder and Watch reports them.
    if (!path)
        return "(null)";
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base))
                return std::string("(no cwd)/") + path;
        } else {
            char link[64];
            // On Linux, /proc/self/fd/N reads back as the path of the folder the descriptor refers
            // to; 64 bytes hold any int.
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            // readlink does not terminate its output, hence the room kept for the terminator
            // written below.
            const ssize_t n = readlink(link, base, sizeof base - 1);
            if (n < 0)
                return std::string("(bad fd)/") + path;
            base[n] = '\0';
        }
        full = std::string(base) + "/" + path;
    }
    // Only the parent is resolved through links. The last component may not exist yet, since it
    // may be a file about to be created, and unlink and rename act on a final link rather than
    // follow it. If the parent is missing, the lexical path stands as it is.
    full = Lexical(full);
    const size_t slash = full.rfind('/');
    // Lexical output always starts with "/", so rfind finds a slash; a position of 0 means a
    // direct child of the root, e.g. "/f" has parent "/".
    const std::string parent = slash == 0 ? "/" : full.substr(0, slash);
    char real[PATH_MAX];
    if (realpath(parent.c_str(), real))
        return Lexical(std::string(real) + "/" + full.substr(slash + 1));
    return full;
}

void Watch(const char* call, int dirfd, const char* path)
{
    if (!g_active)
        return;
    const std::string target = Resolve(dirfd, path);
    // Allowed are the folder itself and anything below it. The appended "/" keeps a sibling such
    // as "/box2" from matching "/box".
    if (target == g_allowed || target.compare(0, g_allowed.size() + 1, g_allowed + "/") == 0)
        return;
    // Cleared before reporting, so any watched call made while printing or aborting passes through
    // instead of entering the check again.
    g_active = false;
    fprintf(stderr, "==WRITE GUARD== %s outside %s: %s\n", call, g_allowed.c_str(), target.c_str());
    __sanitizer_print_stack_trace();
    abort();
}

// A call counts as writing when it opens for anything but read-only, or creates or truncates.
// O_TMPFILE is compared against all of its bits because it includes O_DIRECTORY's bit, so a plain
// O_DIRECTORY open does not count.
bool Writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0
        || (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t ModeArg(int flags, va_list ap)
{
    // The mode argument is present only with O_CREAT or O_TMPFILE. It is read as int because
    // variadic arguments narrower than int are promoted.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

namespace Fuzz {

TWriteConfinement::TWriteConfinement(const QString& allowed)
{
    char real[PATH_MAX];
    const QByteArray path = allowed.toLocal8Bit();
    // realpath makes the folder canonical so it compares equal to Resolve's output; a missing
    // folder fails the run before any watching starts.
    if (!realpath(path.constData(), real))
        Fail("write guard: allowed folder missing", allowed);
    g_allowed = real;
    g_active = true;
}

// The state is global, so a second confinement replaces the first one's folder, and the
// destruction of either ends watching for both.
TWriteConfinement::~TWriteConfinement()
{
    g_active = false;
}

} // namespace Fuzz

extern "C" {

// Checks before the real call, so nothing is written and the stack shows the writer. The mode is
// always passed on; the real call ignores it without O_CREAT or O_TMPFILE.
int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    if (Writes(flags))
        Watch("open", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    if (Writes(flags))
        Watch("open64", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    if (Writes(flags))
        Watch("openat", dirfd, path);
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    if (Writes(flags))
        Watch("openat64", dirfd, path);
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat64");
    return real(dirfd, path, flags, mode);
}

// Always watched, because creat always creates or truncates.
int creat(const char* path, mode_t mode)
{
    Watch("creat", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*, mode_t)>("creat");
    return real(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    Watch("creat64", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*, mode_t)>("creat64");
    return real(path, mode);
}

int mkdir(const char* path, mode_t mode)
{
    Watch("mkdir", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    return real(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode)
{
    Watch("mkdirat", dirfd, path);
    static auto real = Real<int (*)(int, const char*, mode_t)>("mkdirat");
    return real(dirfd, path, mode);
}

// Both ends are checked, so moving a file out of the folder counts just as moving one into a
// forbidden place does.
int rename(const char* from, const char* to)
{
    Watch("rename", AT_FDCWD, from);
    Watch("rename", AT_FDCWD, to);
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to)
{
    Watch("renameat", fromfd, from);
    Watch("renameat", tofd, to);
    static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags)
{
    Watch("renameat2", fromfd, from);
    Watch("renameat2", tofd, to);
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromfd, from, tofd, to, flags);
}

// Only the new name is checked, since linking creates that name and leaves the existing file's
// contents alone.
int link(const char* from, const char* to)
{
    Watch("link", AT_FDCWD, to);
    static auto real = Real<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags)
{
    Watch("linkat", tofd, to);
    static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(fromfd, from, tofd, to, flags);
}

// A link's target is only text stored in the link, so only the link's own path is checked.
int symlink(const char* target, const char* path)
{
    Watch("symlink", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*, const char*)>("symlink");
    return real(target, path);
}

int symlinkat(const char* target, int dirfd, const char* path)
{
    Watch("symlinkat", dirfd, path);
    static auto real = Real<int (*)(const char*, int, const char*)>("symlinkat");
    return real(target, dirfd, path);
}

int unlink(const char* path)
{
    Watch("unlink", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*)>("unlink");
    return real(path);
}

// This also covers removing a folder through AT_REMOVEDIR, because the path is checked whatever
// the flags.
int unlinkat(int dirfd, const char* path, int flags)
{
    Watch("unlinkat", dirfd, path);
    static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return real(dirfd, path, flags);
}

int rmdir(const char* path)
{
    Watch("rmdir", AT_FDCWD, path);
    static auto real = Real<int (*)(const char*)>("rmdir");
    return real(path);
}

} // extern "C"
