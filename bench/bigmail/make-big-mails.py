#!/usr/bin/env python3
"""Writes large single mails, each the one .eml file of its own folder, and
the projects that search and export them, for measuring what one large mail
costs (peak resident memory of quorvane-export):

    bench/bigmail/make-big-mails.py /tmp/big            # 64 MiB mails
    bench/bigmail/make-big-mails.py /tmp/big --mib 16
    /usr/bin/time -f %M build/tools/quorvane-export/quorvane-export \
        /tmp/big/body80-search.QVN

Mails (line breaks LF, as a mail saved on Linux or a log pasted into one
has them; --crlf for CR LF):
  body80   a plain text body of 80-byte lines (a log pasted into a mail)
  body3    a plain text body of 3-byte lines
  header6  a header block of 6-byte lines, which the header limit refuses

Projects per mail: <mail>-search (a word no mail holds, nothing exported),
<mail>-html, <mail>-text, <mail>-csv (every mail exported; Shift_JIS, or
UTF-8 with --utf8) and <mail>-eml, writing into <out>/export/<mail>-<job>
(a folder, or a file for CSV); all of them run by themselves. And
<mail>-preview, which does not: a word of the Subject, for F5 in the window
to find the mail and preview it (build/bench/bigmail/qv_bench_preview).
"""

import argparse
import os

HEAD = (
    "From: Log Sender <sender@example.com>\r\n"
    "To: Reader <reader@example.com>\r\n"
    "Subject: nightly log\r\n"
    "Date: Sat, 12 Dec 2026 10:20:30 +0900\r\n"
    "Message-ID: <big-mail@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
)


def body80(size, nl):
    lines = []
    total = 0
    n = 0
    while total < size:
        text = "2026-12-12 10:%02d:%02d.%03d INFO worker-%02d request %08d done <ok> & status=200" % (
            n // 60 % 60, n % 60, n % 1000, n % 16, n)
        line = (text + " " * 80)[:80] + nl
        lines.append(line)
        total += len(line)
        n += 1
    return "".join(lines)


def body3(size, nl):
    unit = "".join("%03d%s" % (i % 1000, nl) for i in range(1000))
    step = 3 + len(nl)
    return (unit * (size // len(unit) + 1))[:size - size % step]


def write_mail(folder, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "mail.eml"), "wb") as f:
        f.write(text.encode("ascii"))


def project(path, target, keyword, file_type, out, utf8, auto_exec=1):
    cp = 1 if utf8 else 0
    export = {
        0: "EmlSaveDir=%s\r\nEmlFormat=<n>.eml\r\n" % out,
        1: "TextSaveDir=%s\r\nTextFormat=<n>.txt\r\nTextCodePage=%d\r\n" % (out, cp),
        2: "ExportCsvFileName=%s.csv\r\nExportCsvCodepage=%d\r\n" % (out, cp),
        3: "HtmlSaveDir=%s\r\nHtmlCodePage=%d\r\n" % (out, cp),
    }[file_type]
    with open(path, "wb") as f:
        f.write((
            "[TARGET]\r\nSIZE=1\r\nTYPE_0=0\r\nPATH_0=%s\r\n\r\n"
            "[KEYWORD]\r\nKEYWORD=%s\r\nANYWORD=\r\nNOWORD=\r\nPLACE=0\r\n"
            "START_DATE_ENABLED=0\r\nEND_DATE_ENABLED=0\r\n\r\n"
            "[EXPORT]\r\nFileType=%d\r\n%s\r\n[AUTOEXEC]\r\nAutoExec=%d\r\n"
            % (target, keyword, file_type, export, auto_exec)).encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--mib", type=int, default=64)
    parser.add_argument("--crlf", action="store_true", help="CR LF line breaks")
    parser.add_argument("--utf8", action="store_true", help="export in UTF-8")
    args = parser.parse_args()
    nl = "\r\n" if args.crlf else "\n"
    out = os.path.abspath(args.out)
    size = args.mib * 1024 * 1024
    fields = HEAD.replace("\r\n", nl)
    head = fields + nl
    mails = {
        "body80": head + body80(size - len(head), nl),
        "body3": head + body3(size - len(head), nl),
        "header6": fields + ("X-a: 1" + nl) * ((size - len(head)) // (6 + len(nl))) + nl + "body" + nl,
    }
    os.makedirs(os.path.join(out, "export"), exist_ok=True)
    jobs = {"search": 0, "eml": 0, "text": 1, "csv": 2, "html": 3}
    for name, text in mails.items():
        write_mail(os.path.join(out, "mail", name), text)
        for job, file_type in jobs.items():
            keyword = "qqzzxxnowhere" if job == "search" else ""
            project(os.path.join(out, "%s-%s.QVN" % (name, job)), os.path.join(out, "mail", name),
                    keyword, file_type, os.path.join(out, "export", "%s-%s" % (name, job)), args.utf8)
        project(os.path.join(out, "%s-preview.QVN" % name), os.path.join(out, "mail", name), "nightly", 3,
                os.path.join(out, "export", "%s-preview" % name), args.utf8, auto_exec=0)


if __name__ == "__main__":
    main()
