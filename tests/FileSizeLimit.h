#pragma once

#include <csignal>
#include <sys/resource.h>

// Lets every write of this process beyond `bytes` bytes of a file fail with
// EFBIG while alive, as a full disk would: a write failure that needs
// neither a small file system nor permissions (the tests may run as root).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        struct rlimit limit = FOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FSignal);
    }

private:
    struct rlimit FOld;
    void (*FSignal)(int);
};
