#pragma once

#include <QString>

// The messages of the run-time library's file and stream errors, raised as
// Exception so that the user interface shows them like any other failure.
// Each names the path and, where the system gave one, its reason (errno text).

// "ファイル "<path>" を開けません。" + reason.
[[noreturn]] void RaiseFileOpenError(const QString& path, const QString& reason);
// "ファイル "<path>" を作成できません。" + reason.
[[noreturn]] void RaiseFileCreateError(const QString& path, const QString& reason);
// "ファイル "<path>" に書き込めません。" + reason.
[[noreturn]] void RaiseFileWriteError(const QString& path, const QString& reason);
// "ファイル "<path>" を読み込めません。" + reason.
[[noreturn]] void RaiseFileReadError(const QString& path, const QString& reason);
// "ファイル "<path>" は通常のファイルではありません。": a FIFO, device or
// folder where a file is read or replaced whole (a FIFO would block).
[[noreturn]] void RaiseNotAFileError(const QString& path);
// "ファイル "<path>" は大きすぎます（上限 <limit> バイト）。"
[[noreturn]] void RaiseFileTooLargeError(const QString& path, qint64 limit);
// "ストリームの読み込みエラー": a read asked for more bytes than the stream holds.
[[noreturn]] void RaiseStreamReadError();

// The system's text for errno value `error` (strerror), "" for 0.
QString SystemErrorText(int error);
