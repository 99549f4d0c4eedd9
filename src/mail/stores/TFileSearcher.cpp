#include "mail/stores/TFileSearcher.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// The program runs as on a Japanese system: names are ordered as its
// case-insensitive Japanese comparison orders them, whatever this machine's
// locale is. Equal names under that order ("A.mbox" and "a.mbox") fall back
// to their exact code units, so the order never depends on listing order.
void SortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), &TFileSearcher::ListsBefore);
}

bool Matches(const QString& name, const QString& extension)
{
    if (extension == QLatin1String("*"))
        return true;
    const qsizetype dot = name.size() - extension.size() - 1;
    return dot >= 0 && name.at(dot) == QLatin1Char('.')
        && QStringView(name).mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TFileSearcher::ListsBefore(const QString& A, const QString& B)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Japanese, QLocale::Japan));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(A, B);
    if (order != 0)
        return order < 0;
    return QString::compare(A, B, Qt::CaseSensitive) < 0;
}

TFileSearcher::TFileSearcher() : FExtensions {QStringLiteral("*")} {}

TFileSearcher::~TFileSearcher() = default;

void TFileSearcher::SetFolder(const QString& Folder)
{
    FFolder = Folder;
    if (!FFolder.endsWith(QLatin1Char('/')))
        FFolder += QLatin1Char('/');
    Reset();
}

void TFileSearcher::SetRecursive(bool Recursive)
{
    FRecursive = Recursive;
    Reset();
}

void TFileSearcher::SetExtensions(const QStringList& Extensions)
{
    FExtensions = Extensions;
    Reset();
}

void TFileSearcher::Reset()
{
    FChild.reset();
    FScanned = false;
}

bool TFileSearcher::Next()
{
    FCurrent.clear();
    if (!FScanned)
        Scan();
    if (FNextFile < FFiles.size()) {
        FCurrent = FFiles.at(FNextFile++);
        return true;
    }
    for (;;) {
        if (!FChild) {
            if (FNextSubFolder >= FSubFolders.size())
                return false;
            FChild = std::make_unique<TFileSearcher>();
            FChild->FRecursive = FRecursive;
            FChild->FExtensions = FExtensions;
            FChild->SetFolder(FSubFolders.at(FNextSubFolder++));
        }
        if (FChild->Next()) {
            FCurrent = FChild->GetCurrent();
            return true;
        }
        FChild.reset();
    }
}

void TFileSearcher::Scan()
{
    FFiles.clear();
    FNextFile = 0;
    FSubFolders.clear();
    FNextSubFolder = 0;
    FScanned = true;

    // Regular files only: no hidden names, no links, no devices or FIFOs.
    const QDir folder(FFolder);
    const QStringList names =
        folder.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        // Two entries matching one file ("txt" and "*") list it once; the
        // test is exact, so "A.mbox" and "a.mbox" are two files.
        const bool wanted = std::any_of(FExtensions.cbegin(), FExtensions.cend(),
                                        [&name](const QString& extension) {
                                            return !extension.isEmpty() && Matches(name, extension);
                                        });
        if (wanted)
            FFiles.append(FFolder + name);
    }
    SortNames(FFiles);

    if (!FRecursive)
        return;
    // Sub-folders without special properties: not hidden, not a link. A
    // folder the user cannot write to is still searched (a read-only mark
    // must not hide mail). Sorted, so members always join in the same order.
    FSubFolders = folder.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                   QDir::NoSort);
    for (QString& name : FSubFolders)
        name.prepend(FFolder);
    SortNames(FSubFolders);
}
