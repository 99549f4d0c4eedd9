#pragma once

#include "project/THTMLExporter.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The pieces of THTMLExporter's list pages; private to it and its tests.
namespace HtmlExport {

// Ideographic spaces shown before a reply's subject at most: deeper replies
// keep their place in the tree, so a chain of 100,000 replies stays a page
// of ordinary size instead of gigabytes of indent.
inline constexpr int MaxThreadIndent = 32;

// The bytes of text in codePage. In Shift_JIS (932, and 0 for the system
// code page) every character the code page cannot hold is written as "&#xH;"
// instead of the converter's "?", which a page shows as what the mail said.
QByteArray EncodePageText(const QString& text, quint16 codePage);

// The head both list pages share, up to the opening of the table body.
QString BuildListHead(quint16 codePage);
// The subject as a list row and a mail page's title show it: one that is
// empty or only blanks (TUtility::Trim's, the ideographic space among them)
// becomes "(件名なし)", so that every row has a link with text to click.
QString ShownSubject(const QString& subject);
// One row of a list page: number, link, date, indent and ShownSubject,
// sender cell; every text escaped.
QString BuildRow(const THTMLExporter::THtmlFileRef& ref, const QString& indent);
// The three closing lines of a list page.
QString ListEnd();
// The sender cell: the display name, else the address, else the whole value,
// escaped.
QString FormatSender(const QString& sender);

// Stable sort by date text (UTF-16 units; "" before every date).
void SortByDate(THTMLExporter::TRefList& refs);

// Moves every reference of sorted (date order) that finds its parent into
// that parent's children and returns the others, the roots, in date order.
// A reply's parent is the first reference in date order, other than the
// reply and the replies below it, whose message id equals its in-reply-to
// (exact, non-empty); references are taken in date order, so a reply older
// than its parent is attached all the same and mutual replies end with the
// earlier under the later. n log n in the references, through an index of
// the references sorted by message id (two integers each).
THTMLExporter::TRefList LinkReplies(THTMLExporter::TRefList sorted);

// The rows of thread.html for roots: each reference followed by its replies
// in date order (children sorted in place), indented by one U+3000 per level
// up to MaxThreadIndent; each row is handed to write. Iterative, so the
// depth of a tree costs no stack.
void WriteThreadRows(THTMLExporter::TRefList& roots, const std::function<void(const QString& row)>& write);

// The style sheet and the sorting script, as written when missing.
QByteArray StyleSheet();
QByteArray SortingScript();

} // namespace HtmlExport
