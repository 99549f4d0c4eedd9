#pragma once

// Shared by the libFuzzer targets. A finding is a sanitizer report, a
// timeout, running out of memory, or a broken promise checked by Check below
// (a file written outside its folder, a decoder that gives different bytes
// when fed in pieces). A platform Exception or a lenient result is a pass.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Prepares the process once: a private sandbox folder (also TMPDIR, so the
// temporary folders of readers stay inside it), header-decoding warnings
// dropped instead of shown in a box. Called by LLVMFuzzerInitialize, which
// FuzzSupport.cpp defines for every target.
void Init();

// The input as bytes (deep copy: the code under test may keep it).
QByteArray Bytes(const uint8_t* data, size_t size);

// Reports a broken promise and aborts, which libFuzzer records as a crash.
[[noreturn]] void Fail(const char* what, const QString& detail = QString());
inline void Check(bool ok, const char* what, const QString& detail = QString())
{
    if (!ok)
        Fail(what, detail);
}

// A fresh empty folder for one input below the sandbox, removed with all it
// holds by the destructor. Nested a few levels deep so that a name climbing
// out with ".." still lands inside the sandbox, where WrittenOutside finds it.
class TScratch {
public:
    TScratch();
    ~TScratch();
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    // The folder for the code under test ("<sandbox>/run/a/b/box"); it holds
    // ".tmp", the TMPDIR of the process.
    const QString& Box() const { return FBox; }
    // Entries below the sandbox's run folder that are not the box's parents
    // or inside the box: every one is a write that escaped.
    QStringList WrittenOutside() const;

private:
    QString FRun;
    QString FBox;
};

// While an object lives, creating, opening for writing, renaming, linking or
// removing any path outside `allowed` (a folder, resolved through symbolic
// links) aborts the process before the call reaches the system. Watches the
// POSIX calls that Qt, libarchive and our code use; not reentrant.
class TWriteConfinement {
public:
    explicit TWriteConfinement(const QString& allowed);
    ~TWriteConfinement();
    TWriteConfinement(const TWriteConfinement&) = delete;
    TWriteConfinement& operator=(const TWriteConfinement&) = delete;
};

// Splits the input into lines at CR LF, CR or LF, as the store readers do.
QList<QByteArray> Lines(const QByteArray& bytes);

// Takes the first byte of `bytes` as a selector (0 when empty) and removes it.
unsigned TakeByte(QByteArray& bytes);

} // namespace Fuzz
