/*
 * Writes a seeded mbox store of made-up Japanese mail until it reaches a given size. Text is first
 * built as units, either ASCII bytes or JIS row and cell codes, from fixed word and name tables.
 * It is then rendered as ISO-2022-JP, Shift_JIS or UTF-8, and wrapped as encoded-word headers and
 * as 7bit, 8bit, quoted-printable or base64 bodies. TGenerator holds one random stream, a clock
 * and the current reply thread, so each NextMail depends on every call before it, and the same
 * seed and target always give the same bytes. GenerateMboxStore calls NextMail in a loop, counts
 * mails and bytes per kind and writes the output in batches.
 */
#include "MboxGenerator.h"

#include "../BenchRandom.h"

#include "platform/FileErrors.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

// Text is held as units: values below 0x80 are ASCII bytes, the others are
// JIS X 0208 codes (row and cell, each plus 0x20), rendered per charset.
using TUnits = std::vector<std::uint16_t>;

// Kanji and symbols with their Unicode scalar values, from the JIS X 0208
// code chart. Hiragana (row 4) and katakana (row 5) follow their Unicode
// blocks cell by cell and need no table.
struct TKanji {
    std::uint16_t Jis;
    char16_t Ucs;
};
// UnicodeOf searches this table from the start; for UTF-8 to come out right, every code outside
// rows 4 and 5 that kWords and kNames use needs an entry here, since ISO-2022-JP and Shift_JIS
// never consult it.
constexpr TKanji kKanji[] = {
    {0x2122, 0x3001}, {0x2123, 0x3002}, {0x213C, 0x30FC}, {0x3271, 0x4F1A}, {0x3544, 0x8B70},
    {0x3B71, 0x8CC7}, {0x4E41, 0x6599}, {0x334E, 0x78BA}, {0x4727, 0x8A8D}, {0x4177, 0x9001},
    {0x3F2E, 0x4FE1}, {0x4D3D, 0x4E88}, {0x446A, 0x5B9A}, {0x456C, 0x6771}, {0x357E, 0x4EAC},
    {0x3A23, 0x4ECA}, {0x3D35, 0x9031}, {0x4A56, 0x8FD4}, {0x3B76, 0x4E8B}, {0x467C, 0x65E5},
    {0x4B5C, 0x672C}, {0x386C, 0x8A9E}, {0x346A, 0x9858}, {0x376E, 0x6708}, {0x376F, 0x4EF6},
    {0x453A, 0x6DFB}, {0x4955, 0x4ED8}, {0x3B33, 0x5C71}, {0x4544, 0x7530}, {0x4240, 0x592A},
    {0x4F3A, 0x90CE}, {0x4E6B, 0x9234}, {0x4C5A, 0x6728}, {0x3256, 0x82B1}, {0x3B52, 0x5B50},
    {0x3A34, 0x4F50}, {0x4623, 0x85E4}, {0x306C, 0x4E00}, {0x3962, 0x9AD8}, {0x3636, 0x6A4B},
    {0x3C21, 0x6B21}, {0x382B, 0x898B}, {0x4051, 0x7A4D}, {0x3D71, 0x66F8}, {0x4A51, 0x5909},
    {0x3939, 0x66F4}, {0x4F22, 0x9023}, {0x4D6D, 0x7D61}, {0x4068, 0x5148}, {0x4F3F, 0x9332},
    {0x4247, 0x6253}, {0x3967, 0x5408},
};

// Rows 4 and 5 are computed from the cell alone: 0x2421 gives 0x3020 + 0x21 = U+3041, and 0x2521
// gives 0x3080 + 0x21 = U+30A1.
char32_t UnicodeOf(std::uint16_t jis)
{
    if (jis >> 8 == 0x24)
        return 0x3020 + (jis & 0xFF);
    if (jis >> 8 == 0x25)
        return 0x3080 + (jis & 0xFF);
    for (const TKanji& k : kKanji) {
        if (k.Jis == jis)
            return k.Ucs;
    }
    // An unknown code becomes a question mark instead of failing.
    return U'?';
}

// Words the text is made of (JIS codes, 0 ends a word).
constexpr std::uint16_t kWords[][11] = {
    {0x3271, 0x3544},                                     // kaigi
    {0x3B71, 0x4E41},                                     // shiryou
    {0x334E, 0x4727},                                     // kakunin
    {0x4177, 0x3F2E},                                     // soushin
    {0x4D3D, 0x446A},                                     // yotei
    {0x456C, 0x357E},                                     // toukyou
    {0x3A23, 0x3D35},                                     // konshuu
    {0x4A56, 0x3B76},                                     // henji
    {0x467C, 0x4B5C, 0x386C},                             // nihongo
    {0x453A, 0x4955},                                     // tenpu
    {0x376F},                                             // ken
    {0x376E},                                             // gatsu
    {0x2561, 0x213C, 0x256B},                             // meeru
    {0x2555, 0x2521, 0x2524, 0x256B},                     // fairu
    {0x382B, 0x4051, 0x3D71},                             // mitsumorisho
    {0x4A51, 0x3939},                                     // henkou
    {0x4F22, 0x4D6D, 0x4068},                             // renrakusaki
    {0x3544, 0x3B76, 0x4F3F},                             // gijiroku
    {0x4247, 0x2441, 0x3967, 0x246F, 0x243B},             // uchiawase
    {0x244E},                                             // no
    {0x2472},                                             // wo
    {0x244B},                                             // ni
    {0x244F},                                             // wa
    {0x2447, 0x2439},                                     // desu
    {0x245E, 0x2437, 0x243F},                             // mashita
    {0x244B, 0x2444, 0x2424, 0x2446},                     // ni tsuite
    {0x2468, 0x246D, 0x2437, 0x242F, 0x242A, 0x346A, 0x2424, 0x2437, 0x245E, 0x2439},
};
// Rows 0 to 18 of kWords are the content words and rows 19 to 26 the particles and endings;
// Sentence draws even word positions from the first group and odd ones from the second.
constexpr int kParticleFirst = 19;

// Exactly four codes each with no terminating zero, so callers take kNames[i] to kNames[i] + 4;
// kLogins below is indexed in step with these rows.
constexpr std::uint16_t kNames[][4] = {
    {0x3B33, 0x4544, 0x4240, 0x4F3A}, // Yamada Tarou
    {0x4E6B, 0x4C5A, 0x3256, 0x3B52}, // Suzuki Hanako
    {0x3A34, 0x4623, 0x306C, 0x4F3A}, // Satou Ichirou
    {0x3962, 0x3636, 0x3C21, 0x4F3A}, // Takahashi Jirou
};
constexpr const char* kLogins[] = {"yamada", "suzuki", "sato", "takahashi"};

constexpr std::uint16_t kComma = 0x2122;
constexpr std::uint16_t kPeriod = 0x2123;

// Each byte becomes one unit, so the text has to be ASCII: a byte of 0x80 or more would be read
// back as a JIS code.
void AppendAscii(TUnits& units, const char* text)
{
    while (*text)
        units.push_back(std::uint8_t(*text++));
}

// Stops at the first zero or after max units, so a row of kWords that fills all 11 slots needs no
// terminator.
void AppendWord(TUnits& units, const std::uint16_t* word, int max)
{
    for (int i = 0; i < max && word[i]; ++i)
        units.push_back(word[i]);
}

// Switches to JIS X 0208 mode only when a run of codes starts and back to ASCII when it ends:
// units 'a', 0x3271, 'b' give "a", ESC $ B, 0x32 0x71, ESC ( B, "b".
QByteArray ToIso2022Jp(const TUnits& units)
{
    QByteArray out;
    bool kanji = false;
    for (const std::uint16_t u : units) {
        if (u < 0x80) {
            if (kanji) {
                out += "\x1B(B";
                kanji = false;
            }
            out += char(u);
        } else {
            if (!kanji) {
                out += "\x1B$B";
                kanji = true;
            }
            out += char(u >> 8);
            out += char(u & 0xFF);
        }
    }
    // Each rendered piece ends in ASCII mode, so lines and encoded words can be joined without
    // carrying a mode across.
    if (kanji)
        out += "\x1B(B";
    return out;
}

// The arithmetic mapping of a JIS X 0208 row and cell onto Shift_JIS bytes.
QByteArray ToShiftJis(const TUnits& units)
{
    QByteArray out;
    for (const std::uint16_t u : units) {
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        const int j1 = u >> 8;
        const int j2 = u & 0xFF;
        // Two rows share one lead byte, and rows above 0x5E move to the second lead range: row
        // 0x32 gives (0x33 >> 1) + 0x70 = 0x89.
        const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
        // An odd row uses the lower half of the trail range and an even row the upper half: 0x2123
        // gives 0x81 0x42, and 0x3271 gives 0x89, 0x71 + 0x7E = 0xEF.
        const int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
        out += char(s1);
        out += char(s2);
    }
    return out;
}

QByteArray ToUtf8(const TUnits& units)
{
    QByteArray out;
    for (const std::uint16_t u : units) {
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        // The two-byte branch serves only values below U+0800; the table's kana and kanji take
        // three bytes, as U+3001 gives E3 80 81.
        const char32_t c = UnicodeOf(u); // every table entry is below U+10000
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// RFC 2045 section 6.7: lines of at most 76 characters, "=" ending a soft
// break, never inside an escape.
void AppendQuotedPrintable(QByteArray& out, const QByteArray& line)
{
    // Each call writes one input line as one or more output lines, ending with a hard line break.
    static const char hex[] = "0123456789ABCDEF";
    int column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto c = std::uint8_t(line[i]);
        const bool last = i + 1 == line.size();
        // A space stays literal except at the end of the line, where it must be written as =20;
        // tabs, "=" and every byte outside 33 to 126 are escaped.
        const bool plain = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && !last);
        const int width = plain ? 1 : 3;
        // Breaking at 75 leaves room for the "=" of the soft break, and an escape of width 3 is
        // moved whole to the next line: a line of three-byte UTF-8 characters fits 25 escapes, and
        // the 26th starts a new line.
        if (column + width > 75) {
            out += "=\n";
            column = 0;
        }
        if (plain) {
            out += char(c);
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        column += width;
    }
    out += '\n';
}

// Lines of 76 characters carry 57 input bytes each; the last line may be shorter, and empty data
// writes no line at all.
void AppendBase64Lines(QByteArray& out, const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += '\n';
    }
}

// The charsets a text can be written in.
enum class TCharset { Iso2022Jp, ShiftJis, Utf8 };

// Utf8 leaves the switch instead of returning, so every path of the function returns a value.
QByteArray Render(const TUnits& units, TCharset charset)
{
    switch (charset) {
    case TCharset::Iso2022Jp:
        return ToIso2022Jp(units);
    case TCharset::ShiftJis:
        return ToShiftJis(units);
    case TCharset::Utf8:
        break;
    }
    return ToUtf8(units);
}

const char* CharsetName(TCharset charset)
{
    switch (charset) {
    case TCharset::Iso2022Jp:
        return "ISO-2022-JP";
    case TCharset::ShiftJis:
        return "Shift_JIS";
    case TCharset::Utf8:
        break;
    }
    return "UTF-8";
}

// RFC 2047 "B" encoded word.
QByteArray EncodedWord(const TUnits& units, TCharset charset)
{
    return QByteArray("=?") + CharsetName(charset) + "?B?"
        + Render(units, charset).toBase64() + "?=";
}

// RFC 2047 "Q" encoded word, for the quoted-printable mails.
QByteArray EncodedWordQ(const TUnits& units)
{
    // Only letters and digits are written as they are and a space becomes "_", so U+3001 becomes
    // "=E3=80=81".
    static const char hex[] = "0123456789ABCDEF";
    QByteArray word("=?UTF-8?Q?");
    for (const char ch : ToUtf8(units)) {
        const auto c = std::uint8_t(ch);
        if (c == ' ') {
            word += '_';
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            word += char(c);
        } else {
            word += '=';
            word += hex[c >> 4];
            word += hex[c & 15];
        }
    }
    return word + "?=";
}

// Proleptic Gregorian date of a day count since 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    // Moves the origin to the start of a year that begins in March, so a leap day falls at the end
    // of the counted year; tracing z = 0 gives y 1970, m 1, d 1.
    z += 719468;
    // A 400-year Gregorian cycle has 146097 days; subtracting 146096 first makes the division
    // round down for negative counts.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    // Year within the cycle, 0 to 399, after removing the leap days counted so far; for z = 0, doe
    // 135080 gives yoe 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month from March = 0, using 153 days for every five months; doy 306 gives mp 10, which is
    // January.
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year of a year that starts in March, hence
    // the added one: 369 + 1600 + 1 = 1970.
    y = int(yoe) + int(era) * 400 + (m <= 2);
}

struct TStamp {
    QByteArray Rfc822;    // "Thu, 01 Jan 2015 09:00:00 +0900"
    QByteArray Separator; // "Thu Jan  1 09:00:00 2015"
};

TStamp MakeStamp(std::int64_t seconds)
{
    // Day 0, 1970-01-01, was a Thursday, so day % 7 indexes this list from Thu.
    static const char* days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t day = seconds / 86400;
    const int secs = int(seconds % 86400);
    int y = 0, m = 0, d = 0;
    CivilFromDays(day, y, m, d);
    char rfc[64];
    char sep[64];
    // Header form, with the day zero-padded; 1420070400 + 3661 seconds gives "Thu, 01 Jan 2015
    // 01:01:01 +0900".
    std::snprintf(rfc, sizeof rfc, "%s, %02d %s %04d %02d:%02d:%02d +0900", days[day % 7], d,
                  months[m - 1], y, secs / 3600, secs / 60 % 60, secs % 60);
    // Separator form, with the day padded by a space to two columns, followed by the year.
    std::snprintf(sep, sizeof sep, "%s %s %2d %02d:%02d:%02d %04d", days[day % 7], months[m - 1],
                  d, secs / 3600, secs / 60 % 60, secs % 60, y);
    return {rfc, sep};
}

// One reply thread: the subject, the Message-IDs so far and the text of the
// last mail, which the next reply quotes.
struct TThread {
    TUnits Subject;
    std::deque<QByteArray> Ids;
    std::vector<TUnits> LastText;
    // Replies still to come in this thread; NextMail starts a new thread once it is zero, or when
    // a draw chooses not to reply.
    int Left = 0;
};

// Real clients cap References; long threads still carry dozens of ids.
constexpr std::size_t kMaxReferences = 40;
// A reply quotes the mail before it, which quoted the one before: cap it.
constexpr std::size_t kMaxQuotedLines = 120;

// Only one thread is open at a time, and the clock, counter and random stream carry over between
// mails, so mails have to be asked for in order to reproduce a store.
class TGenerator {
public:
    TGenerator(std::uint64_t seed) : FRandom(seed), FSeed(seed) {}

    // One mail: the separator line, headers and body; LF line ends.
    QByteArray NextMail(TBenchMailKind& kind, bool& reply);

private:
    TUnits Sentence();
    std::vector<TUnits> Paragraphs(int lines);
    QByteArray TextBody(const std::vector<TUnits>& text, TCharset charset);
    QByteArray QuotedPrintableBody(const std::vector<TUnits>& text);

    TRandom FRandom;
    std::uint64_t FSeed;
    std::int64_t FTime = 1420070400; // 2015-01-01 00:00:00
    // Counts mails from 1 and makes each Message-ID and MIME boundary unique within a store; the
    // seed in the id also keeps stores of different seeds apart.
    std::int64_t FNumber = 0;
    TThread FThread;
};

TUnits TGenerator::Sentence()
{
    TUnits units;
    // 3 to 9 words that alternate between content words and particles; an ASCII number may come
    // before a word (8%) and a comma may follow it (10%), and a full stop always ends the
    // sentence.
    const int words = FRandom.Between(3, 9);
    for (int w = 0; w < words; ++w) {
        if (FRandom.Percent(8)) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", FRandom.Between(1, 2025));
            AppendAscii(units, number);
        }
        const int pick = w % 2 ? FRandom.Between(kParticleFirst, int(std::size(kWords)) - 1)
                               : FRandom.Below(kParticleFirst);
        AppendWord(units, kWords[pick], 11);
        if (FRandom.Percent(10))
            units.push_back(kComma);
    }
    units.push_back(kPeriod);
    return units;
}

std::vector<TUnits> TGenerator::Paragraphs(int lines)
{
    std::vector<TUnits> text;
    TUnits line;
    // Sentences build up a line until it reaches 24 units or a 20% draw closes it, and a closed
    // line may be followed by a blank one; the result has lines or lines + 1 entries, and no
    // partial line is left over.
    while (int(text.size()) < lines) {
        const TUnits sentence = Sentence();
        line.insert(line.end(), sentence.begin(), sentence.end());
        if (line.size() >= 24 || FRandom.Percent(20)) {
            text.push_back(std::move(line));
            line.clear();
            if (FRandom.Percent(20))
                text.push_back({});
        }
    }
    if (FRandom.Percent(3)) {
        // A body line that began with "From " was quoted by the delivering
        // agent (mboxrd), so it is not a separator.
        TUnits from;
        AppendAscii(from, ">From the minutes of the meeting: ");
        const TUnits sentence = Sentence();
        from.insert(from.end(), sentence.begin(), sentence.end());
        // Below(size) inserts the quoted line before one of the existing lines, never after the
        // last.
        text.insert(text.begin() + FRandom.Below(int(text.size())), from);
    }
    return text;
}

QByteArray TGenerator::TextBody(const std::vector<TUnits>& text, TCharset charset)
{
    QByteArray body;
    for (const TUnits& line : text) {
        body += Render(line, charset);
        body += '\n';
    }
    return body;
}

QByteArray TGenerator::QuotedPrintableBody(const std::vector<TUnits>& text)
{
    QByteArray body;
    for (const TUnits& line : text)
        AppendQuotedPrintable(body, ToUtf8(line));
    return body;
}

QByteArray TGenerator::NextMail(TBenchMailKind& kind, bool& reply)
{
    // Kinds by percentage: ISO-2022-JP 34, Shift_JIS 14, UTF-8 18, quoted-printable 14,
    // alternative 12, attachments 8.
    const int roll = FRandom.Below(100);
    kind = roll < 34 ? TBenchMailKind::Iso2022Jp
        : roll < 48  ? TBenchMailKind::ShiftJis
        : roll < 66  ? TBenchMailKind::Utf8
        : roll < 80  ? TBenchMailKind::QuotedPrintable
        : roll < 92  ? TBenchMailKind::Alternative
                     : TBenchMailKind::Attachment;
    // Attachment mails write their headers in ISO-2022-JP, and the quoted-printable and
    // alternative mails write theirs in UTF-8.
    const TCharset charset = kind == TBenchMailKind::ShiftJis ? TCharset::ShiftJis
        : kind == TBenchMailKind::Iso2022Jp || kind == TBenchMailKind::Attachment
        ? TCharset::Iso2022Jp
        : TCharset::Utf8;

    // While replies are left, each mail replies with a 60% chance; the other 40% start a new
    // thread, so a thread can end before its count runs out.
    reply = FThread.Left > 0 && FRandom.Percent(60);
    if (!reply) {
        FThread = TThread();
        FThread.Subject = Sentence();
        // Some threads run long: dozens of replies, each quoting the last.
        FThread.Left = FRandom.Percent(10) ? FRandom.Between(20, 80) : FRandom.Between(0, 6);
    } else {
        --FThread.Left;
    }

    ++FNumber;
    FTime += FRandom.Between(30, 7200);
    const TStamp stamp = MakeStamp(FTime);
    const int from = FRandom.Below(int(std::size(kNames)));
    // Adding 1 to 3 modulo 4 never lands back on from: from 3 with a draw of 2 gives (3 + 1 + 2) %
    // 4 = 2.
    const int to = (from + 1 + FRandom.Below(int(std::size(kNames)) - 1)) % int(std::size(kNames));
    const QByteArray id = "<" + QByteArray::number(FNumber) + "." + QByteArray::number(FSeed)
        + "@bench.example.jp>";

    QByteArray mail;
    // The mbox separator, sender and stamp in the form mbox readers look for at the start of a
    // message.
    mail += "From " + QByteArray(kLogins[from]) + "@example.jp " + stamp.Separator + "\n";
    mail += "Return-Path: <" + QByteArray(kLogins[from]) + "@example.jp>\n";
    // Each hop draws a 40-bit id, so the random stream moves forward here as well.
    for (int hop = 0; hop < 2; ++hop) {
        mail += "Received: from mail" + QByteArray::number(hop + 1) + ".example.jp (mail"
            + QByteArray::number(hop + 1) + ".example.jp [192.0.2." + QByteArray::number(hop + 10)
            + "])\n\tby mx.example.ne.jp (Postfix) with ESMTP id "
            + QByteArray::number(FRandom.Next() & 0xFFFFFFFFFFULL, 16).toUpper() + "\n\tfor <"
            + kLogins[to] + "@example.ne.jp>; " + stamp.Rfc822 + "\n";
    }
    mail += "Date: " + stamp.Rfc822 + "\n";
    TUnits fromName(kNames[from], kNames[from] + 4);
    TUnits toName(kNames[to], kNames[to] + 4);
    mail += "From: " + EncodedWord(fromName, charset) + " <" + kLogins[from] + "@example.jp>\n";
    mail += "To: " + EncodedWord(toName, charset) + " <" + kLogins[to] + "@example.ne.jp>\n";
    if (FRandom.Percent(30)) {
        // Two addresses, the second on a folded line.
        const int cc = (to + 1) % int(std::size(kNames));
        const int cc2 = (to + 2) % int(std::size(kNames));
        mail += "Cc: " + EncodedWord(TUnits(kNames[cc], kNames[cc] + 4), charset) + " <"
            + kLogins[cc] + "@example.ne.jp>,\n\t" + kLogins[cc2] + "@example.ne.jp\n";
    }

    QByteArray subject;
    if (reply)
        subject += "Re: ";
    const TUnits& s = FThread.Subject;
    // A long subject is split into two encoded words on a folded line, each
    // holding whole characters.
    const std::size_t half = s.size() > 12 ? s.size() / 2 : s.size();
    const TUnits first(s.begin(), s.begin() + qsizetype(half));
    const TUnits second(s.begin() + qsizetype(half), s.end());
    if (kind == TBenchMailKind::QuotedPrintable) {
        subject += EncodedWordQ(first);
        if (!second.empty())
            subject += "\n " + EncodedWordQ(second);
    } else {
        subject += EncodedWord(first, charset);
        if (!second.empty())
            subject += "\n " + EncodedWord(second, charset);
    }
    mail += "Subject: " + subject + "\n";
    mail += "Message-ID: " + id + "\n";
    // The first id follows "References:" on the same line and every later one starts a folded
    // line; Ids held at most 40 entries after the last mail, so the list never exceeds that.
    if (reply && !FThread.Ids.empty()) {
        mail += "In-Reply-To: " + FThread.Ids.back() + "\n";
        mail += "References:";
        for (const QByteArray& ref : FThread.Ids)
            mail += " " + ref + "\n";
    }
    // The new id is added after the headers are written, so it appears in the next reply, not in
    // this mail.
    FThread.Ids.push_back(id);
    if (FThread.Ids.size() > kMaxReferences)
        FThread.Ids.pop_front();
    mail += "MIME-Version: 1.0\n";
    mail += "X-Mailer: Bench Mailer 1.0\n";

    std::vector<TUnits> text = Paragraphs(FRandom.Between(4, 40));
    // The blank line and the quoted lines count toward the 120-line cap on the whole body, so a
    // long body leaves less room for quotes.
    if (reply) {
        text.push_back({});
        for (const TUnits& quoted : FThread.LastText) {
            if (text.size() >= kMaxQuotedLines)
                break;
            TUnits line;
            AppendAscii(line, "> ");
            line.insert(line.end(), quoted.begin(), quoted.end());
            text.push_back(std::move(line));
        }
    }
    TUnits signature;
    AppendAscii(signature, "-- ");
    text.push_back(signature);
    text.emplace_back(kNames[from], kNames[from] + 4);
    // The quoted lines and the signature are kept here too, so each reply quotes the one before it
    // one level deeper ("> > ").
    FThread.LastText = text;

    switch (kind) {
    case TBenchMailKind::Iso2022Jp:
    case TBenchMailKind::ShiftJis:
    case TBenchMailKind::Utf8:
        mail += "Content-Type: text/plain; charset=" + QByteArray(CharsetName(charset)) + "\n";
        // ISO-2022-JP text only ever contains 7-bit bytes, while Shift_JIS and UTF-8 text does
        // not.
        mail += charset == TCharset::Iso2022Jp ? "Content-Transfer-Encoding: 7bit\n"
                                               : "Content-Transfer-Encoding: 8bit\n";
        mail += "\n" + TextBody(text, charset);
        break;
    case TBenchMailKind::QuotedPrintable:
        mail += "Content-Type: text/plain; charset=UTF-8\n";
        mail += "Content-Transfer-Encoding: quoted-printable\n";
        mail += "\n" + QuotedPrintableBody(text);
        break;
    case TBenchMailKind::Alternative: {
        const QByteArray boundary = "alt-" + QByteArray::number(FNumber) + "-bench";
        mail += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\n\n";
        mail += "--" + boundary + "\n";
        mail += "Content-Type: text/plain; charset=UTF-8\n";
        mail += "Content-Transfer-Encoding: base64\n\n";
        // The plain part is the UTF-8 text in base64, and the HTML part below carries the same
        // lines in quoted-printable.
        AppendBase64Lines(mail, TextBody(text, TCharset::Utf8));
        mail += "--" + boundary + "\n";
        mail += "Content-Type: text/html; charset=UTF-8\n";
        mail += "Content-Transfer-Encoding: quoted-printable\n\n";
        AppendQuotedPrintable(mail, "<html><body>");
        for (const TUnits& line : text)
            AppendQuotedPrintable(mail, "<div>" + ToUtf8(line) + "</div>");
        AppendQuotedPrintable(mail, "</body></html>");
        mail += "--" + boundary + "--\n";
        break;
    }
    case TBenchMailKind::Attachment: {
        const QByteArray boundary = "mix-" + QByteArray::number(FNumber) + "-bench";
        mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
        mail += "This is a multi-part message in MIME format.\n\n";
        mail += "--" + boundary + "\n";
        mail += "Content-Type: text/plain; charset=ISO-2022-JP\n";
        mail += "Content-Transfer-Encoding: 7bit\n\n";
        mail += TextBody(text, TCharset::Iso2022Jp);
        // One attachment, or two with a 30% chance; the second gets "-2" in its name.
        const int files = FRandom.Percent(30) ? 2 : 1;
        for (int f = 0; f < files; ++f) {
            TUnits name = {0x382B, 0x4051, 0x3D71}; // mitsumorisho
            AppendAscii(name, f ? "-2.pdf" : ".pdf");
            const QByteArray word = EncodedWord(name, TCharset::Iso2022Jp);
            mail += "--" + boundary + "\n";
            mail += "Content-Type: application/pdf;\n\tname=\"" + word + "\"\n";
            mail += "Content-Transfer-Encoding: base64\n";
            mail += "Content-Disposition: attachment;\n\tfilename=\"" + word + "\"\n\n";
            // Sizes from 1 KiB to 256 KiB, spread evenly over orders of magnitude, filled with
            // random bytes 8 at a time.
            QByteArray data(FRandom.LogBetween(1024, 256 * 1024), Qt::Uninitialized);
            for (qsizetype i = 0; i < data.size(); i += 8) {
                std::uint64_t r = FRandom.Next();
                // The inner bound stops at the end of the data when its size is not a multiple of
                // 8.
                for (qsizetype k = i; k < std::min(i + 8, data.size()); ++k, r >>= 8)
                    data[k] = char(r);
            }
            AppendBase64Lines(mail, data);
        }
        mail += "--" + boundary + "--\n";
        break;
    }
    // Count is never drawn by the roll above, so this case writes no body.
    case TBenchMailKind::Count:
        break;
    }
    // The blank line that ends every message of an mbox file.
    mail += "\n";
    return mail;
}

} // namespace

// Count, or any value outside the enum, gives an empty string.
const char* BenchMailKindName(TBenchMailKind kind)
{
    switch (kind) {
    case TBenchMailKind::Iso2022Jp:
        return "ISO-2022-JP text";
    case TBenchMailKind::ShiftJis:
        return "Shift_JIS text";
    case TBenchMailKind::Utf8:
        return "UTF-8 text";
    case TBenchMailKind::QuotedPrintable:
        return "UTF-8 quoted-printable";
    case TBenchMailKind::Alternative:
        return "text + HTML alternative";
    case TBenchMailKind::Attachment:
        return "base64 attachments";
    case TBenchMailKind::Count:
        break;
    }
    return "";
}

// Output stops after the mail that reaches targetBytes, so the file exceeds the target by less
// than one mail; a target of zero or less writes an empty file with no mails.
TBenchStoreStats GenerateMboxStore(const QString& path, std::int64_t targetBytes,
                                   std::uint64_t seed)
{
    QFile file(path);
    // Any existing file at this path is truncated, and a failure to open it goes to
    // RaiseFileCreateError with Qt's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        RaiseFileCreateError(path, file.errorString());
    TGenerator generator(seed);
    TBenchStoreStats stats;
    // Written in batches of about 1 MiB: one write per mail would time the
    // system call, not the generator.
    QByteArray batch;
    while (stats.Bytes < targetBytes) {
        TBenchMailKind kind = TBenchMailKind::Iso2022Jp;
        bool reply = false;
        const QByteArray mail = generator.NextMail(kind, reply);
        batch += mail;
        stats.Bytes += mail.size();
        ++stats.Mails;
        stats.Replies += reply ? 1 : 0;
        ++stats.MailsOfKind[int(kind)];
        stats.BytesOfKind[int(kind)] += mail.size();
        // Writing when the target is reached as well as at 1 MiB means no bytes are left in the
        // batch when the loop ends.
        if (batch.size() >= 1024 * 1024 || stats.Bytes >= targetBytes) {
            if (file.write(batch) != batch.size())
                RaiseFileWriteError(path, file.errorString());
            batch.clear();
        }
    }
    // Pushes QFile's own buffer to the system; the file is closed when it goes out of scope.
    if (!file.flush())
        RaiseFileWriteError(path, file.errorString());
    return stats;
}
