/*
 * Writes an HTML archive of the mails. Each mail gets its own page "mail/NNNNN.html" below its
 * output folder. Each folder also gets index.html sorted by date, thread.html with replies nested
 * below the mails they answer, and mail.css and mail.js, which are kept when present. ExportMail
 * writes a page at once and records a compact THtmlFileRef in FPageRefs, keyed by folder.
 * FinishExport builds the list pages from those refs and then syncs the output. Text is encoded
 * into the chosen code page; in Shift_JIS, characters it cannot hold become numeric character
 * references.
 */
#include "project/THTMLExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/CombiningMarks.h"
#include "platform/Exception.h"
#include "project/TFileExporter.h"
#include "project/TFileExporter_p.h"
#include "project/THTMLExporter_p.h"
#include "project/TParsedMail.h"
#include "text/EncodePieces.h"
#include "text/MailUtils.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <limits>

using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

namespace {

const QString NoSaveDir = QStringLiteral("出力先フォルダが指定されていません。");
const QString FolderFailed = QStringLiteral("フォルダの作成に失敗しました。");
const QString DefaultDatePattern = QStringLiteral("yyyy'/'mm'/'dd hh':'nn");
// The product name, which the list pages carry as their title.
const QString ApplicationTitle = QStringLiteral("Quorvane");
const QString NoSubject = QStringLiteral("(件名なし)");

const QString MessageIdKey = QStringLiteral("MESSAGE-ID:");
const QString InReplyToKey = QStringLiteral("IN-REPLY-TO:");

QString Escape(const QString& text)
{
    return TUtility::HtmlEscape(text);
}

QStringList ValuesOf(const THeaderMap& headers, const QString& key)
{
    const auto it = headers.find(key);
    // A missing header gives an empty list, which ExtractMessageId turns into "".
    return it == headers.end() ? QStringList() : it->second;
}

// --- Encoding ----------------------------------------------------------------

bool IsShiftJis(quint16 codePage)
{
    // Code page 0 is handled like 932, so it also gets loss detection and character references.
    return codePage == 932 || codePage == 0;
}

// Bytes of text and whether the converter wrote "?" for a character it has
// no mapping for: in Shift_JIS the byte 3F is never part of a double-byte
// character, so every "?" beyond the text's own is such a loss.
QByteArray EncodeCounted(QStringView text, quint16 codePage, bool* lost)
{
    const QString piece = text.toString();
    QByteArray bytes = TStringUtils::UnicodeToAnsi(piece, codePage);
    *lost = bytes.count('?') != piece.count(u'?');
    return bytes;
}

QByteArray CharacterReference(char32_t codePoint)
{
    // Upper-case hex reference: U+1F600 gives "&#x1F600;".
    return "&#x" + QByteArray::number(uint(codePoint), 16).toUpper() + ';';
}

// Converts the whole cluster first, so a base and its marks stay bytes when all of them map. On a
// loss it goes one code point at a time, taking a surrogate pair as one. Unmappable points become
// references, and a lone surrogate, being no character, becomes &#xFFFD;.
void EncodeCluster(const QString& text, qsizetype from, qsizetype to, quint16 codePage, QByteArray& out)
{
    bool lost = false;
    QByteArray bytes = EncodeCounted(QStringView(text).sliced(from, to - from), codePage, &lost);
    if (!lost) {
        out += bytes;
        return;
    }
    for (qsizetype i = from; i < to;) {
        // A pair is taken only when its low surrogate lies inside the cluster; otherwise the unit
        // is handled alone.
        const qsizetype end =
            (text[i].isHighSurrogate() && i + 1 < to && text[i + 1].isLowSurrogate()) ? i + 2 : i + 1;
        bytes = EncodeCounted(QStringView(text).sliced(i, end - i), codePage, &lost);
        if (!lost)
            out += bytes;
        else if (end - i == 2)
            out += CharacterReference(QChar::surrogateToUcs4(text[i], text[i + 1]));
        else
            out += CharacterReference(QChar::isSurrogate(text[i].unicode()) ? U'\uFFFD' : text[i].unicode());
        i = end;
    }
}

// Where a text has characters the code page cannot hold, groups of about
// this many units are tried whole before their characters one by one: a
// text with a few foreign characters costs a few conversions more.
constexpr qsizetype UnitsTriedTogether = 256;

} // namespace

// --- Pieces of the pages -----------------------------------------------------

namespace HtmlExport {

QByteArray EncodePageText(const QString& text, quint16 codePage)
{
    // Other code pages are converted in one call, without loss detection or references.
    if (!IsShiftJis(codePage))
        return TStringUtils::UnicodeToAnsi(text, codePage);
    bool lost = false;
    QByteArray whole = EncodeCounted(text, codePage, &lost);
    if (!lost)
        return whole;
    QByteArray out;
    // A quarter extra leaves room for references, which are longer than the "?" they replace.
    out.reserve(whole.size() + whole.size() / 4);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = from;
        // CharacterEnd moves by whole characters, so a group never splits a cluster. The last
        // character can take a group past 256 units.
        while (to < text.size() && to - from < UnitsTriedTogether)
            to = CombiningMarks::CharacterEnd(text, to);
        // Example: a 1000-unit text with one foreign character near unit 600. Only the group
        // holding it is split into clusters; the others stay single conversions.
        QByteArray group = EncodeCounted(QStringView(text).sliced(from, to - from), codePage, &lost);
        if (!lost) {
            out += group;
        } else {
            for (qsizetype i = from; i < to;) {
                const qsizetype end = CombiningMarks::CharacterEnd(text, i);
                EncodeCluster(text, i, end, codePage, out);
                i = end;
            }
        }
        from = to;
    }
    return out;
}

QString BuildListHead(quint16 codePage)
{
    // The header cells carry class "nocase", which mail.js turns into case-insensitive sort
    // controls. The css and script links are relative to the list page in the output folder.
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n"
                          "<html>\r\n"
                          "<head>\r\n"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=")
        + TCodePage::CodePageToCharset(codePage)
        + QStringLiteral("\">\r\n"
                         "<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">\r\n"
                         "<title>")
        + ApplicationTitle
        + QStringLiteral("</title>\r\n"
                         "<link rel=stylesheet type=\"text/css\" href=\"./mail.css\">\r\n"
                         "<script type=\"text/javascript\" src=\"./mail.js\"></script>\r\n"
                         "</head>\r\n"
                         "<body>\r\n"
                         "<p class=\"button\"><a href=\"index.html\">[メッセージの一覧]</a> "
                         "<a href=\"thread.html\">[スレッド一覧]</a></p>\r\n"
                         "<table border=\"0\">\r\n"
                         "<thead><tr><th class=\"nocase\">送信日</th><th class=\"nocase\">件名</th>"
                         "<th class=\"nocase\">送信者</th></tr></thead><tbody>\r\n");
}

QString ShownSubject(const QString& subject)
{
    // A subject that is empty or only whitespace shows the placeholder; any other subject is shown
    // untrimmed.
    return TUtility::Trim(subject).isEmpty() ? NoSubject : subject;
}

QString BuildRow(const THTMLExporter::THtmlFileRef& ref, const QString& indent)
{
    // The row id is the page number. The mail pages link to "index.html#NNNNN" and
    // "thread.html#NNNNN", so those links land on the mail's row.
    const QString link = Escape(ref.Link());
    return QStringLiteral("<tr id=\"") + Escape(ref.Number()) + QStringLiteral("\"><td><a href=\"") + link
        + QStringLiteral("\">") + Escape(ref.Date()) + QStringLiteral("</a></td><td><a href=\"") + link
        + QStringLiteral("\">") + Escape(indent + ShownSubject(ref.Subject())) + QStringLiteral("</a></td><td>")
        + FormatSender(ref.Sender()) + QStringLiteral("</td></tr>\r\n");
}

QString ListEnd()
{
    return QStringLiteral("</tbody></table>\r\n</body>\r\n</html>\r\n");
}

QString FormatSender(const QString& sender)
{
    // Trimmed after escaping, so a name of only spaces falls through to the address, and then to
    // the whole sender text.
    const QString name = TUtility::Trim(Escape(TMailUtils::GetMailName(sender)));
    if (!name.isEmpty())
        return name;
    const QString address = Escape(TMailUtils::GetMailAddress(sender));
    if (!address.isEmpty())
        return address;
    return Escape(sender);
}

void SortByDate(THTMLExporter::TRefList& refs)
{
    // Compares the UTF-8 bytes of the formatted date, so rows follow the order of the date text.
    // The sort is stable, so equal dates keep their export order.
    std::stable_sort(refs.begin(), refs.end(),
                     [](const auto& a, const auto& b) { return a->DateUtf8() < b->DateUtf8(); });
}

namespace {

// The end of i's chain in next (next[e] == e), with every link passed on the
// way pointed straight at it, so the next walk is one step.
int ChainEnd(std::vector<int>& next, int i)
{
    // First finds the end of the chain, then points each link passed straight at it. Example: next
    // = [1,2,2] from 0 ends at 2 and sets next[0] to 2.
    int end = i;
    while (next[size_t(end)] != end)
        end = next[size_t(end)];
    while (next[size_t(i)] != end) {
        const int step = next[size_t(i)];
        next[size_t(i)] = end;
        i = step;
    }
    return end;
}

// Which tree each reference is in at the moment: a union-find over the
// positions of the date-sorted list. A tree only ever hangs below another,
// so the root of each set is its top reference.
class TTrees {
public:
    // Every reference starts as its own tree. Find compresses paths; Attach hangs one root below
    // another without ranking.
    explicit TTrees(size_t count) : FParent(count)
    {
        for (size_t i = 0; i < count; ++i)
            FParent[i] = int(i);
    }
    // The top reference of i's tree.
    int Find(int i) { return ChainEnd(FParent, i); }
    // The tree of child hangs below parent's from now on.
    void Attach(int child, int parent)
    {
        // Attach always goes through the roots, so attaching any member moves its whole tree.
        const int a = Find(child);
        const int b = Find(parent);
        FParent[size_t(a)] = b;
    }

private:
    std::vector<int> FParent;
};

// The positions (date order) of the references that carry a message id,
// grouped by id and in date order within a group, with runs of neighbours
// known to share a tree linked, so that the search for the first one outside
// a tree skips a run in one step: trees only ever grow together, so a run
// never splits again. Two integers a reference, whatever the ids.
class TIdIndex {
public:
    explicit TIdIndex(const std::vector<THTMLExporter::THtmlFileRef*>& refs)
        : FRefs(refs)
    {
        // Refs without an id are left out, so an empty In-Reply-To can never match one.
        for (size_t i = 0; i < refs.size(); ++i) {
            if (!refs[i]->MessageIdUtf8().empty())
                FPositions.push_back(int(i));
        }
        // Positions enter in ascending order, and the stable sort keeps that order within an id,
        // so each group stays in date order.
        std::stable_sort(FPositions.begin(), FPositions.end(),
                         [&](int a, int b) { return Id(a) < Id(b); });
        FRunNext.resize(FPositions.size());
        for (size_t k = 0; k < FRunNext.size(); ++k)
            FRunNext[k] = int(k);
    }

    // The first reference carrying id outside the tree whose top (root) is
    // self, or -1.
    int FirstOutside(std::string_view id, TTrees& trees, int self)
    {
        // lower_bound finds the start of the id's group; no group gives -1.
        const auto first = std::lower_bound(FPositions.begin(), FPositions.end(), id,
                                            [&](int position, std::string_view key) { return Id(position) < key; });
        if (first == FPositions.end() || Id(*first) != id)
            return -1;
        int p = int(first - FPositions.begin());
        // The first and earliest reference of the group wins when it lies in another tree.
        if (trees.Find(FPositions[size_t(p)]) != self)
            return FPositions[size_t(p)];
        // Example: a group of positions [3,5,9] where 3 and 5 share self's tree. The walk finds 5
        // in that tree, links run 0 to 1, and returns 9. A later search then jumps from 0 to 1 in
        // one step.
        for (;;) {
            p = ChainEnd(FRunNext, p);
            if (size_t(p) + 1 >= FPositions.size() || Id(FPositions[size_t(p) + 1]) != id)
                return -1;
            const int here = trees.Find(FPositions[size_t(p)]);
            const int next = FPositions[size_t(p) + 1];
            if (trees.Find(next) != here)
                return next;
            // The two neighbours share a tree, and trees never split, so the run is extended for
            // good.
            FRunNext[size_t(p)] = p + 1;
        }
    }

private:
    std::string_view Id(int position) const { return FRefs[size_t(position)]->MessageIdUtf8(); }

    const std::vector<THTMLExporter::THtmlFileRef*>& FRefs;
    std::vector<int> FPositions;
    std::vector<int> FRunNext;  // FRunNext[p] == p: the run may end at p
};

} // namespace

// Takes the date-sorted list and moves each reference into either the roots or its parent's
// Children. A reply whose id is found only in its own tree, or not at all, becomes a root. With
// duplicate ids, the earliest reference outside the reply's tree is chosen.
THTMLExporter::TRefList LinkReplies(THTMLExporter::TRefList sorted)
{
    const size_t count = sorted.size();
    std::vector<THTMLExporter::THtmlFileRef*> refs(count);
    // Raw pointers stay valid while the unique_ptrs move out of sorted, because the objects
    // themselves never move.
    for (size_t i = 0; i < count; ++i)
        refs[i] = sorted[i].get();
    TIdIndex byId(refs);

    // Taken in date order, a reply can find every reference but itself and
    // the replies already hanging below it, which keeps the trees free of
    // cycles whatever the headers say.
    TTrees trees(count);
    THTMLExporter::TRefList roots;
    for (size_t i = 0; i < count; ++i) {
        int parent = -1;
        const std::string_view inReplyTo = refs[i]->InReplyToUtf8();
        if (!inReplyTo.empty())
            parent = byId.FirstOutside(inReplyTo, trees, int(i));
        if (parent < 0) {
            roots.push_back(std::move(sorted[i]));
            continue;
        }
        // Attach is recorded before ownership moves, so later searches already see i inside its
        // parent's tree.
        trees.Attach(int(i), parent);
        refs[size_t(parent)]->Children.push_back(std::move(sorted[i]));
    }
    return roots;
}

// Walks the trees depth-first with an explicit stack, so a long reply chain costs no recursion.
// Roots and children are pushed in reverse, so the earliest is popped first. The indent is one
// ideographic space (U+3000) per level, capped at MaxThreadIndent.
void WriteThreadRows(THTMLExporter::TRefList& roots, const std::function<void(const QString& row)>& write)
{
    SortByDate(roots);
    struct TPending {
        THTMLExporter::THtmlFileRef* Ref;
        int Depth;
    };
    std::vector<TPending> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({it->get(), 0});
    while (!stack.empty()) {
        const TPending next = stack.back();
        stack.pop_back();
        const QString indent(std::min(next.Depth, MaxThreadIndent), QChar(0x3000));
        write(BuildRow(*next.Ref, indent));
        // Children are sorted as their parent is visited; each list is sorted once.
        SortByDate(next.Ref->Children);
        for (auto it = next.Ref->Children.rbegin(); it != next.Ref->Children.rend(); ++it)
            stack.push_back({it->get(), next.Depth + 1});
    }
}

QByteArray StyleSheet()
{
    return QByteArrayLiteral("th { background-color: #ddddff; }\r\n"
                             "td { background-color: #eeeeee; }\r\n"
                             ".button { background-color: #ccccff; }\r\n"
                             ".header { background-color: #eeeeee; }\r\n"
                             "a { text-decoration: none; }\r\n");
}

} // namespace HtmlExport

// --- References --------------------------------------------------------------

namespace {

QString PageNumberText(int number)
{
    // Zero-padded to five digits: 7 gives "00007". Numbers past 99999 just grow longer.
    return QString::asprintf("%05d", number);
}

QString PageLink(const QString& number)
{
    return QStringLiteral("mail/") + number + QStringLiteral(".html");
}

} // namespace

THTMLExporter::THtmlFileRef::THtmlFileRef(const QString& date, const QString& subject, const QString& sender,
                                          const QString& link, const QString& number, const QString& messageId,
                                          const QString& inReplyTo)
{
    // A number and link in the standard form are kept only as FNumber. Example: "00042" with
    // "mail/00042.html" stores 42 and two empty pieces. "42" fails the round trip and is kept as
    // text, with FNumber -1.
    bool numeric = false;
    const int value = number.toInt(&numeric);
    const bool named = numeric && value >= 0 && number == PageNumberText(value) && link == PageLink(number);
    FNumber = named ? value : -1;
    const QByteArray pieces[PieceCount] = {date.toUtf8(), subject.toUtf8(), sender.toUtf8(), messageId.toUtf8(),
                                           inReplyTo.toUtf8(), named ? QByteArray() : number.toUtf8(),
                                           named ? QByteArray() : link.toUtf8()};
    qint64 size = 0;
    for (const QByteArray& piece : pieces)
        size += piece.size();
    // A header can be long, but not 4 GiB after the per-mail limits.
    if (size > qint64(std::numeric_limits<quint32>::max()))
        throw Exception(QStringLiteral("メールのヘッダが大きすぎます。"));
    FText = std::make_unique_for_overwrite<char[]>(size_t(std::max<qint64>(size, 1)));
    quint32 end = 0;
    for (int p = 0; p < PieceCount; ++p) {
        std::copy(pieces[p].begin(), pieces[p].end(), FText.get() + end);
        end += quint32(pieces[p].size());
        // FEnds[p] is the running end of piece p within the one buffer, so a reference holds one
        // allocation whatever its pieces.
        FEnds[p] = end;
    }
}

QString THTMLExporter::THtmlFileRef::Text(TPiece piece) const
{
    const std::string_view text = Piece(piece);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString THTMLExporter::THtmlFileRef::Date() const { return Text(DatePiece); }
QString THTMLExporter::THtmlFileRef::Subject() const { return Text(SubjectPiece); }
QString THTMLExporter::THtmlFileRef::Sender() const { return Text(SenderPiece); }
QString THTMLExporter::THtmlFileRef::MessageId() const { return Text(MessageIdPiece); }
QString THTMLExporter::THtmlFileRef::InReplyTo() const { return Text(InReplyToPiece); }

QString THTMLExporter::THtmlFileRef::Number() const
{
    // Rebuilt from FNumber when the constructor found the standard form; otherwise the stored text
    // is used.
    return FNumber >= 0 ? PageNumberText(FNumber) : Text(NumberPiece);
}

QString THTMLExporter::THtmlFileRef::Link() const
{
    return FNumber >= 0 ? PageLink(PageNumberText(FNumber)) : Text(LinkPiece);
}

THTMLExporter::THtmlFileRef::~THtmlFileRef()
{
    // Frees the tree without recursion. Each node's children are moved to pending before the node
    // dies, so it is destroyed with an empty Children list.
    TRefList pending = std::move(Children);
    while (!pending.empty()) {
        std::unique_ptr<THtmlFileRef> last = std::move(pending.back());
        pending.pop_back();
        for (auto& child : last->Children)
            pending.push_back(std::move(child));
        last->Children.clear();
    }
}

// --- The exporter --------------------------------------------------------------

THTMLExporter::THTMLExporter() : FDatePattern(DefaultDatePattern) {}

THTMLExporter::~THTMLExporter() = default;

void THTMLExporter::SetSaveDir(const QString& saveDir)
{
    // Appends "/" like WithDelimiter, but keeps "", which ExportOneMail rejects.
    FSaveDir = saveDir.isEmpty() || saveDir.endsWith(u'/') ? saveDir : saveDir + u'/';
}

void THTMLExporter::SetMakeDir(bool makeDir)
{
    FMakeDir = makeDir;
}

void THTMLExporter::SetCodePage(quint16 codePage)
{
    FCodePage = codePage;
}

void THTMLExporter::ExportMail(TBasicMailParser* source, int index)
{
    Q_ASSERT(source);
    RunExportStep([&] { ExportOneMail(*source, index); });
}

void THTMLExporter::StartExport()
{
    // Claims at the start, so a missing output folder is made at once.
    FOutput.OpenOnce({FSaveDir});
    FOutput.Claim();
}

void THTMLExporter::ExportOneMail(TBasicMailParser& source, int index)
{
    // An empty setting would put the pages into the root folder.
    if (FSaveDir.isEmpty())
        throw Exception(NoSaveDir);
    FOutput.OpenOnce({FSaveDir});
    const QString folder = GetExportFilePath(source, FSaveDir, FMakeDir);
    // Counters are per output folder and start at 0 (the map's default), so each folder's first
    // page is "00000". The counter moves on before writing, so a mail that fails later still uses
    // up its number.
    int& counter = FPageCounters[folder];
    const QString number = PageNumberText(counter);
    ++counter;

    const QString mailFolder = folder + QStringLiteral("mail/");
    if (!FOutput.MakeFolder(mailFolder))
        throw Exception(FolderFailed + u'\n' + mailFolder);
    // The mail is given "mail/NNNNN/" as its attachment folder. The headers are read before the
    // mail moves into view; a null mail gives empty headers.
    std::unique_ptr<TBasicMail> mail = source.CreateMail(index, mailFolder + number + u'/');
    const THeaderMap headers = mail ? mail->GetHeaders() : THeaderMap();
    const TParsedMail view(std::move(mail));

    const QString fileName = number + QStringLiteral(".html");
    // The page goes out through the callback piece by piece and replaces any page already there.
    FOutput.WriteFile(
        mailFolder + fileName, [&](const TWritePiece& write) { return WriteMailPage(view, number, write); },
        TConfinedFile::TPlace::Replace);

    // Recorded only after the page is written, so a mail whose page failed gets no row in the
    // lists.
    FPageRefs[folder].push_back(std::make_unique<THtmlFileRef>(
        view.FormatDate(FDatePattern), view.GetSubject(), view.GetFrom(), PageLink(number),
        number, ExtractMessageId(ValuesOf(headers, MessageIdKey)), ExtractMessageId(ValuesOf(headers, InReplyToKey))));
}

// Paths are relative to mail/, hence "../" for the css and the lists. The anchors use the row ids
// written by BuildRow.
THTMLExporter::TPageFrame THTMLExporter::BuildMailPageFrame(const TParsedMail& mail, const QString& number) const
{
    const QString subject = Escape(mail.GetSubject());
    TPageFrame frame;
    frame.Head = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n"
                                "<html>\r\n"
                                "<head>\r\n"
                                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=")
        + TCodePage::CodePageToCharset(FCodePage)
        + QStringLiteral("\">\r\n"
                         "<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">\r\n"
                         "<title>")
        + Escape(HtmlExport::ShownSubject(mail.GetSubject()))
        + QStringLiteral("</title>\r\n"
                         "<link rel=stylesheet type=\"text/css\" href=\"../mail.css\">\r\n"
                         "</head>\r\n"
                         "<body>\r\n"
                         "<p class=\"button\"><a href=\"../index.html#")
        + number + QStringLiteral("\">[メッセージの一覧]</a> <a href=\"../thread.html#") + number
        + QStringLiteral("\">[スレッド一覧]</a></p>\r\n"
                         "<div class=\"header\">\r\n"
                         "<p>\r\n"
                         "From: ")
        + Escape(mail.GetFrom()) + QStringLiteral("<br />\r\nTo: ") + Escape(mail.GetTo())
        + QStringLiteral("<br />\r\nDate: ") + Escape(mail.FormatDate(FDatePattern))
        + QStringLiteral("<br />\r\nSubject: ") + subject
        + QStringLiteral("<br />\r\n"
                         "</p>\r\n"
                         "</div>\r\n"
                         "<div class=\"body\">\r\n"
                         "<pre>");
    frame.Tail = QStringLiteral("</pre>\r\n"
                                "</div>\r\n")
        + BuildAttachmentBlock(mail.GetAttachmentNames(), number + u'/') + QStringLiteral("</body>\r\n</html>\r\n");
    return frame;
}

int THTMLExporter::WriteMailPage(const TParsedMail& mail, const QString& number, const TWritePiece& write) const
{
    const QString body = mail.GetBody();
    // Combining marks a body starts with belong to the character the head
    // ends with (a mark on ">" composes): they are encoded with the head.
    const qsizetype joined = body.isEmpty() ? 0 : EncodePieces::PieceEnd(body, 0, 0);
    const TPageFrame frame = BuildMailPageFrame(mail, number);
    // The first nonzero result of write is kept, skips every later write and is returned; 0 means
    // the whole page was written.
    int error = write(HtmlExport::EncodePageText(frame.Head + Escape(body.first(joined)), FCodePage));
    EncodePieces::ForEach(QStringView(body).sliced(joined), [&](QStringView piece) {
        error = error ? error : write(HtmlExport::EncodePageText(Escape(piece.toString()), FCodePage));
        return error != 0;
    });
    return error ? error : write(HtmlExport::EncodePageText(frame.Tail, FCodePage));
}

void THTMLExporter::FinishExport()
{
    // Each folder's list pages are written before Sync, which runs once for all folders.
    RunExportStep([&] {
        for (auto& [folder, refs] : FPageRefs)
            WriteListPages(folder, refs);
        FOutput.Sync();
    });
}

void THTMLExporter::WriteListPages(const QString& folder, TRefList& refs)
{
    // Room for either page at once, generously: a page of a million rows
    // grown step by step would be copied as it grows and leave the heap
    // holding its old blocks; room asked for and left unused costs nothing.
    qsizetype room = 4096;
    for (const auto& ref : refs)
        room += 192 + 3 * HtmlExport::MaxThreadIndent + 2 * ref->TextBytes();
    QByteArray page;
    page.reserve(room);
    page += HtmlExport::EncodePageText(HtmlExport::BuildListHead(FCodePage), FCodePage);
    // Sorted by date before LinkReplies, which relies on date order both for its index and to keep
    // the trees free of cycles.
    HtmlExport::SortByDate(refs);
    for (const auto& ref : refs)
        page += HtmlExport::EncodePageText(HtmlExport::BuildRow(*ref, QString()), FCodePage);
    page += HtmlExport::EncodePageText(HtmlExport::ListEnd(), FCodePage);
    FOutput.WriteFile(folder + QStringLiteral("index.html"), page, TConfinedFile::TPlace::Replace);
    page.clear();

    // refs now holds only the roots; every other reference is owned by its parent's Children.
    refs = HtmlExport::LinkReplies(std::move(refs));
    page.reserve(room);
    page += HtmlExport::EncodePageText(HtmlExport::BuildListHead(FCodePage), FCodePage);
    HtmlExport::WriteThreadRows(
        refs, [&](const QString& row) { page += HtmlExport::EncodePageText(row, FCodePage); });
    page += HtmlExport::EncodePageText(HtmlExport::ListEnd(), FCodePage);
    FOutput.WriteFile(folder + QStringLiteral("thread.html"), page, TConfinedFile::TPlace::Replace);
    page.clear();

    // Kept when present: the user may have changed them.
    FOutput.WriteNewFile(folder + QStringLiteral("mail.css"), HtmlExport::StyleSheet());
    FOutput.WriteNewFile(folder + QStringLiteral("mail.js"), HtmlExport::SortingScript());
}

QString BuildAttachmentBlock(const QStringList& names, const QString& linkPrefix)
{
    QString entries;
    for (const QString& name : names) {
        // Unnamed attachments get no entry; with no entries at all there is no block.
        if (name.isEmpty())
            continue;
        // toPercentEncoding leaves only unreserved characters, so "/" becomes %2F and a name
        // cannot lead into another folder.
        entries += QStringLiteral("<dd><a href=\"") + Escape(linkPrefix)
            + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("\">") + Escape(name)
            + QStringLiteral("</a></dd>");
    }
    if (entries.isEmpty())
        return QString();
    return QStringLiteral("<div style=\"background-color: #eeeeee;\"><dl><dt>添付ファイル</dt>") + entries
        + QStringLiteral("</dl></div>\r\n");
}

QString ExtractMessageId(const QStringList& values)
{
    // Values are trimmed and joined, then the text between the first "<" and the following ">" is
    // taken. " <a.b> " gives "a.b"; text without "<" is returned whole; without ">" the rest after
    // "<" is returned.
    QString text;
    for (const QString& value : values)
        text += TUtility::Trim(value);
    const qsizetype open = text.indexOf(u'<');
    if (open < 0)
        return text;
    text = text.mid(open + 1);
    const qsizetype close = text.indexOf(u'>');
    return close < 0 ? text : text.left(close);
}

// The sorting script: ASCII only (the page's charset decodes it, whatever it
// is), rows moved as nodes and never rebuilt from their text, each key
// computed once per sort, and a sort of n log n comparisons.
QByteArray HtmlExport::SortingScript()
{
    // Clicking the same column again flips the direction, and a new column starts ascending.
    // Descending reverses the ascending list, so equal keys also come out reversed. In "num" mode,
    // text that is not a number sorts first as -Infinity. Only thead and tfoot cells whose class
    // names a known mode become controls. MSIE on Mac gets no controls.
    return QByteArrayLiteral(R"JS((function () {
  "use strict";
  var keyOf = {
    "case": function (text) { return text; },
    "nocase": function (text) { return text.toLowerCase(); },
    "num": function (text) {
      var n = parseFloat(text);
      return isNaN(n) ? -Infinity : n;
    }
  };
  var has = function (object, name) { return Object.prototype.hasOwnProperty.call(object, name); };
  var blank = "\u00a0";

  function keyFunction(mode) {
    if (!/^[a-z0-9_]+$/.test(mode)) {
      alert("Illegal sorting mode type.");
      return null;
    }
    if (!has(keyOf, mode)) {
      alert("Unknown sorting mode: " + mode);
      return null;
    }
    return keyOf[mode];
  }

  function modeOf(cell) {
    var names = String(cell.className || "").toLowerCase().split(/\s+/);
    for (var i = 0; i < names.length; i++) {
      if (names[i] !== "" && has(keyOf, names[i]))
        return names[i];
    }
    return null;
  }

  function textOf(cell) {
    if (!cell)
      return "";
    return cell.textContent !== undefined ? cell.textContent : (cell.innerText || "");
  }

  function sortTable(table, state, column, mode) {
    var key = keyFunction(mode);
    if (!key)
      return;
    state.ascending = state.column === column ? !state.ascending : true;
    state.column = column;
    for (var i = 0; i < state.indicators.length; i++) {
      if (state.indicators[i])
        state.indicators[i].firstChild.nodeValue = blank;
    }
    state.indicators[column].firstChild.nodeValue = state.ascending ? " \u2191" : " \u2193";
    var body = table.tBodies[0];
    if (!body)
      return;
    var items = [];
    for (i = 0; i < body.rows.length; i++) {
      var row = body.rows[i];
      items.push({ row: row, key: key(textOf(row.cells[column])), order: i });
    }
    items.sort(function (a, b) {
      if (a.key < b.key)
        return -1;
      if (a.key > b.key)
        return 1;
      return a.order - b.order;
    });
    if (!state.ascending)
      items.reverse();
    var rows = document.createDocumentFragment();
    for (i = 0; i < items.length; i++)
      rows.appendChild(items[i].row);
    body.appendChild(rows);
  }

  function makeControl(table, state, cell, mode) {
    var column = cell.cellIndex;
    var link = document.createElement("a");
    link.href = "#";
    link.title = "Sort by this column";
    while (cell.firstChild)
      link.appendChild(cell.firstChild);
    var indicator = document.createElement("span");
    indicator.appendChild(document.createTextNode(blank));
    cell.appendChild(link);
    cell.appendChild(indicator);
    state.indicators[column] = indicator;
    link.onclick = function () {
      sortTable(table, state, column, mode);
      return false;
    };
  }

  function prepareTable(table) {
    var state = { column: -1, ascending: true, indicators: [] };
    var sections = [table.tHead, table.tFoot];
    for (var s = 0; s < sections.length; s++) {
      if (!sections[s])
        continue;
      for (var r = 0; r < sections[s].rows.length; r++) {
        var cells = sections[s].rows[r].cells;
        for (var c = 0; c < cells.length; c++) {
          var mode = modeOf(cells[c]);
          if (mode)
            makeControl(table, state, cells[c], mode);
        }
      }
    }
  }

  function prepareAll() {
    var agent = navigator.userAgent;
    if (agent.indexOf("MSIE") >= 0 && agent.indexOf("Mac") >= 0)
      return;
    var tables = document.getElementsByTagName("table");
    for (var i = 0; i < tables.length; i++)
      prepareTable(tables[i]);
  }

  if (window.addEventListener)
    window.addEventListener("load", prepareAll, false);
  else if (window.attachEvent)
    window.attachEvent("onload", prepareAll);
})();
)JS");
}
