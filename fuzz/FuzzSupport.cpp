#include "FuzzSupport.h"

#include "text/StringUtility.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sanitizer/common_interface_defs.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Fuzz {

namespace {

QString g_sandbox;

void RemoveSandbox()
{
    if (!g_sandbox.isEmpty())
        QDir(g_sandbox).removeRecursively();
}

} // namespace

void Init()
{
    if (!g_sandbox.isEmpty())
        return;
    // Memory-backed when the system has it: the boxes are made and removed
    // for every input, and removing a folder on a journalled disk takes
    // milliseconds.
    const QString shm = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    // A run that crashed left its sandbox behind: remove those whose process is gone.
    for (const QFileInfo& old : QDir(base).entryInfoList({QStringLiteral("qv-fuzz-*")}, QDir::Dirs)) {
        const qint64 pid = old.fileName().section(u'-', 2, 2).toLongLong();
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(old.filePath()).removeRecursively();
    }
    QByteArray templ = base.toLocal8Bit() + "/qv-fuzz-" + QByteArray::number(getpid()) + "-XXXXXX";
    if (!mkdtemp(templ.data())) {
        perror("mkdtemp");
        abort();
    }
    g_sandbox = QString::fromLocal8Bit(templ);
    atexit(RemoveSandbox);
    // Temporary folders made by the code under test (archives unpacked for
    // the mbox reader) then fall inside each input's box too.
    setenv("TMPDIR", (templ + "/run/a/b/box/.tmp").constData(), 1);
}

} // namespace Fuzz

// Every target prepares its process the same way; libFuzzer finds this once
// in the support objects linked into each program.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

namespace Fuzz {

QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void Fail(const char* what, const QString& detail)
{
    fprintf(stderr, "==FUZZ CHECK== %s: %s\n", what, detail.toUtf8().constData());
    __sanitizer_print_stack_trace();
    abort();
}

TScratch::TScratch()
{
    FRun = g_sandbox + QStringLiteral("/run");
    FBox = FRun + QStringLiteral("/a/b/box");
    QDir(FRun).removeRecursively();
    if (!QDir().mkpath(FBox + QStringLiteral("/.tmp")))
        Fail("cannot make the scratch folder", FBox);
}

TScratch::~TScratch()
{
    QDir(FRun).removeRecursively();
}

QStringList TScratch::WrittenOutside() const
{
    QStringList outside;
    const QString boxPrefix = FBox + u'/';
    QDirIterator it(FRun, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == FRun + QStringLiteral("/a") || path == FRun + QStringLiteral("/a/b")
            || path == FBox || path.startsWith(boxPrefix))
            continue;
        outside << path;
    }
    return outside;
}

QList<QByteArray> Lines(const QByteArray& bytes)
{
    return TUtility::SplitLine(bytes);
}

unsigned TakeByte(QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    const unsigned b = static_cast<unsigned char>(bytes.front());
    bytes.remove(0, 1);
    return b;
}

} // namespace Fuzz
