/*
 * Maps file names to indexes in a caller-owned icon list, keeping one image per upper-cased
 * extension in FIndexes. IconForName asks Qt's MIME database by extension only, then tries the
 * theme icon, then the generic theme icon, then the style's plain file icon.
 */
#include "ui/TFileIconList.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace {

QString UpperPerUnit(const QString& text)
{
    QString upper = text;
    // Upper-casing each QChar keeps the length unchanged, where a whole-string upper-casing may
    // lengthen some texts.
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

QIcon IconForName(const QString& fileName)
{
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

} // namespace

TFileIconList::TFileIconList(QList<QIcon>* images)
    : FImages(images)
{
}

QString TFileIconList::IconKey(const QString& fileName)
{
    // Scanning back from the end: "x.tar.gz" gives ".GZ", while "a.b/c" gives "" because the
    // separator comes before any dot.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == QLatin1Char('.'))
            return UpperPerUnit(fileName.mid(i));
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            break;
    }
    return QString();
}

int TFileIconList::GetIconIndex(const QString& fileName)
{
    const QString key = IconKey(fileName);
    const auto found = FIndexes.find(key);
    if (found != FIndexes.end())
        return found->second;
    // The new image's index is the list size before appending.
    const int index = static_cast<int>(FImages->size());
    FImages->append(IconForName(fileName));
    FIndexes.emplace(key, index);
    return index;
}
