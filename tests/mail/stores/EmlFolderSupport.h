#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One mail of the sample EML folder with what the per-mail view must give.
struct TSampleEml {
    QString FileName;  // name inside the folder
    QByteArray Bytes;  // the file as written
    QString Subject;
    QString From;
    QString To;
    QString MessageId;
    QString Date;      // "yyyy/mm/dd hh:nn:ss" in Asia/Tokyo; "" without a usable date
    QString Body;      // body lines joined with CR LF
    QStringList Attachments;
    QByteArray RawName{}; // the name's bytes on disk when they are not FileName in UTF-8
};

// The mails of the sample folder, in the order a reader lists them: name
// compared case-insensitively, ties by exact code units. Mails in Shift_JIS,
// ISO-2022-JP, EUC-JP and UTF-8, one without Date, one with two To headers,
// encoded subjects, CR LF and LF files, an empty file, a hidden file, an
// upper-case ".EML", two names that differ only in case, and two names that
// are not UTF-8 (Shift_JIS, Latin-1) listed under their display names.
const std::vector<TSampleEml>& SampleEmls();

// Entries of the sample folder named "*.eml" that hold no mail: a
// sub-folder, a FIFO, a link to a device and a dangling link.
inline constexpr int kSampleNonMailEmlEntries = 4;

// Writes the sample mails into folder (which must exist), together with the
// non-mail "*.eml" entries and files with other extensions. Returns false
// (with a test failure) when something cannot be made.
bool WriteSampleEmlFolder(const QString& folder);

// Creates folder/<rawName> (the name's bytes, in any encoding) holding bytes;
// false when it exists already or cannot be written.
bool WriteRawNamedFile(const QString& folder, const QByteArray& rawName, const QByteArray& bytes);

// Removes the sample mails with raw names from folder: Qt's recursive removal
// (QTemporaryDir) cannot see a name that is not UTF-8. Call before the folder
// goes away.
void RemoveRawNamedSamples(const QString& folder);
