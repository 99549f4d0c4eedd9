#pragma once

#include <QString>

#include <map>

// The naming strategies of the EML and text exports: a sequence number, the
// subject, or a text found in the body. Each reads its settings from the file
// exporter on every call, through one of the small interfaces below, and keeps
// only its counters, so counting starts afresh with every exporter (one run).

// Settings of the sequence strategy.
class TSaveNameSequenceData {
public:
    // The file-name pattern ("<n>" numbered, "<s>" empty).
    virtual QString GetFormat() const = 0;
    // Digit count of "<n>".
    virtual int GetDigit() const = 0;

protected:
    ~TSaveNameSequenceData() = default;
};

// Settings of the subject strategy.
class TSaveNameSubjectData {
public:
    // Pattern tried first ("<s>.eml").
    virtual QString GetBaseFormat() const = 0;
    // Pattern of a collision when it holds "<n>".
    virtual QString GetFormat() const = 0;
    virtual int GetDigit() const = 0;

protected:
    ~TSaveNameSubjectData() = default;
};

// Settings of the body-parameter strategy.
class TSaveNameMailParameterData {
public:
    virtual QString GetBaseFormat() const = 0;
    virtual QString GetFormat() const = 0;
    virtual int GetDigit() const = 0;
    // A literal line prefix, or a regular expression whose group 1 is the text.
    virtual QString GetParameter() const = 0;
    virtual bool GetUseRegexp() const = 0;

protected:
    ~TSaveNameMailParameterData() = default;
};

// Output folder to the next sequence number.
using TSequenceCounters = std::map<QString, int>;
// Output folder to (name text to the next collision number).
using TCollisionCounters = std::map<QString, std::map<QString, int>>;

// A naming strategy, owned by its file exporter.
class TSaveNameBase {
public:
    TSaveNameBase() = default;
    TSaveNameBase(const TSaveNameBase&) = delete;
    TSaveNameBase& operator=(const TSaveNameBase&) = delete;
    virtual ~TSaveNameBase();
    // Full path of the next output file for a mail: folder (which ends with
    // "/") followed by an expanded pattern. subject and body are the mail's
    // decoded texts. Raises Exception for an invalid regular expression.
    virtual QString GetSaveName(const QString& folder, const QString& subject, const QString& body) = 0;
};

// Numbers the files of each folder 1, 2, 3 ... by GetFormat. Makes no
// existence test: the exporter replaces a file of the same name.
class TSaveNameSequence : public TSaveNameBase {
public:
    // data is borrowed; the owning exporter outlives the strategy.
    explicit TSaveNameSequence(const TSaveNameSequenceData* data);
    ~TSaveNameSequence() override;
    QString GetSaveName(const QString& folder, const QString& subject, const QString& body) override;

private:
    const TSaveNameSequenceData* FData;
    TSequenceCounters FCounters;
};

// Names by the subject ("(noname)" when empty), numbered on collision.
class TSaveNameSubject : public TSaveNameBase {
public:
    explicit TSaveNameSubject(const TSaveNameSubjectData* data);
    ~TSaveNameSubject() override;
    QString GetSaveName(const QString& folder, const QString& subject, const QString& body) override;

private:
    const TSaveNameSubjectData* FData;
    TCollisionCounters FCounters;
};

// Names by a text found in the body ("(noname)" when none), numbered on
// collision.
class TSaveNameMailParameter : public TSaveNameBase {
public:
    explicit TSaveNameMailParameter(const TSaveNameMailParameterData* data);
    ~TSaveNameMailParameter() override;
    QString GetSaveName(const QString& folder, const QString& subject, const QString& body) override;

private:
    const TSaveNameMailParameterData* FData;
    TCollisionCounters FCounters;
};

// Whether anything is at path: a file, a folder, or a link, even a dangling
// one (links are not followed). A name that is taken is never written over.
bool IsNameTaken(const QString& path);

// A path in folder where nothing exists yet. Tries basePattern first (number
// 0, text as "<s>"); when that is taken, numbers by MakeCollisionPattern
// (pattern, basePattern) from the counter of (folder, text) in counters,
// skipping taken names, and stores one past the number used. Every candidate
// has text cut to fit MaxNameBytes per component. Pitfall: between this test
// and the creation someone may take the name; create exclusively and ask again.
QString MakeUniqueFileName(const QString& folder, const QString& text, const QString& basePattern,
                           const QString& pattern, int digits, TCollisionCounters& counters);

// The rest of the first body line (split at CR LF, CR or LF) that begins
// with parameter, untrimmed; "" when parameter or body is empty or no line
// begins with it.
QString FindParameterLiteral(const QString& parameter, const QString& body);

// Group 1 of the first match of the regular expression parameter in body
// (a dot matching line breaks too), each CR LF, CR and LF made one space;
// "" when nothing matches or there is no group 1. Raises Exception when
// parameter is not a valid expression; it is compiled once and kept.
QString FindParameterRegex(const QString& parameter, const QString& body);
