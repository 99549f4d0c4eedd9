#pragma once

#include <QStringList>

// The process-wide list of the messages of failures a search skipped (a
// target or a mail that could not be read or tested), one entry per failure
// in the order they happened. Kept in memory only.
class TErrorLog {
public:
    // The single instance, created empty on the first call and deleted when
    // the program ends. User-interface thread only.
    static TErrorLog& GetInstance();

    // The list itself: callers clear it, append to it and read it directly.
    QStringList& GetList() { return FList; }

    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;

private:
    TErrorLog() = default;
    QStringList FList;
};
