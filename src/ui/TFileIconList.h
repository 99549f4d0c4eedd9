#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <map>

// Supplies the desktop's small icon for a file name as an index into an image
// list, asking once per distinct extension: a preview of thousands of "*.pdf"
// attachments costs one look-up.
class TFileIconList {
public:
    // images: the list the icons are appended to; not owned, must outlive this.
    explicit TFileIconList(QList<QIcon>* images);

    // The index in the image list of the icon a file of that name would have
    // (the file need not exist). Names with the same upper-cased extension
    // share one image; a name without a dot uses the empty extension.
    int GetIconIndex(const QString& fileName);

    // The cache key: the extension from the last dot of the name (after any
    // folder part), dot included, upper-cased per UTF-16 unit; "" without one.
    static QString IconKey(const QString& fileName);

private:
    QList<QIcon>* FImages;
    std::map<QString, int> FIndexes;
};
