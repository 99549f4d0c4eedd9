// The HTML export as a reader sees it: Debian's Chromium, headless, driven
// by playwright-core, opens the list page and the thread page of an export
// that quorvane-export makes from a generated store and project, clicks
// every column header twice and checks the rows sorted ascending, then
// descending, follows every link to a file (and every "#id" to its row), and
// watches that no text from a mail ever runs as script.
//
// usage: node CheckHtmlExport.js QUORVANE_EXPORT WORK_FOLDER
// Environment: QV_PLAYWRIGHT_DIR, the folder holding node_modules with
// playwright-core (./test installs it); QV_CHROMIUM, the browser
// (default /usr/bin/chromium). Exits 0 when every check passed, 1 when one
// failed, 77 (skipped) when the browser or playwright-core is missing.
"use strict";

const fs = require("fs");
const path = require("path");
const url = require("url");
const { execFileSync } = require("child_process");

const SKIP = 77;

function skip(reason) {
  console.log("SKIPPED: " + reason);
  process.exit(SKIP);
}

const [toolPath, workFolder] = process.argv.slice(2);
if (!toolPath || !workFolder) {
  console.error("usage: node CheckHtmlExport.js QUORVANE_EXPORT WORK_FOLDER");
  process.exit(2);
}
const chromiumPath = process.env.QV_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(chromiumPath))
  skip(chromiumPath + " is missing: ./test installs Debian's chromium");
let playwright;
try {
  const modules = path.join(process.env.QV_PLAYWRIGHT_DIR || "", "node_modules", "playwright-core");
  playwright = require(modules);
} catch (e) {
  skip("playwright-core is missing: ./test installs it (" + e.message + ")");
}

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures++;
    console.log("FAILED: " + what);
  }
}

// --- The store and the projects --------------------------------------------

function encodedWord(text) {
  return "=?UTF-8?B?" + Buffer.from(text, "utf8").toString("base64") + "?=";
}

// Subjects that sort differently with and without case folding, Japanese
// text, text Shift_JIS cannot hold, and text that would run as script or
// break the markup if it reached the page unescaped.
const MAILS = [
  { subject: "alpha report", from: "Zed <zed@example.jp>", date: "Mon, 03 Mar 2014 10:00:00 +0900", id: "a@x" },
  { subject: "Beta plan", from: "anna@example.jp", date: "Sat, 01 Mar 2014 09:00:00 +0900", id: "b@x" },
  { subject: "Re: alpha report", from: "Bob <bob@example.jp>", date: "Tue, 04 Mar 2014 08:30:00 +0900",
    id: "c@x", inReplyTo: "a@x" },
  { subject: encodedWord("検索の結果"), from: encodedWord("山田 太郎") + " <taro@example.jp>",
    date: "Wed, 05 Mar 2014 12:00:00 +0900", id: "d@x" },
  { subject: encodedWord("Re: 検索の結果 한국 😀"), from: "carol@example.jp", date: "Thu, 06 Mar 2014 12:00:00 +0900",
    id: "e@x", inReplyTo: "d@x" },
  { subject: "<img src=x onerror=\"window.__pwned=1\"> & \"quotes\"", from: "\"<script>window.__pwned=2</script>\" <evil@example.jp>",
    date: "Sun, 02 Mar 2014 07:00:00 +0900", id: "f@x",
    body: "</pre><script>window.__pwned=3</script>",
    attachments: ["a b.txt", "%41.txt", "#1.txt", "検索.txt", "x&y.txt"] },
  { subject: "gamma without date", from: "dave@example.jp", date: null, id: "g@x" },
  { subject: "Re: Re: alpha report", from: "Erin <erin@example.jp>", date: "Fri, 07 Mar 2014 18:00:00 +0900",
    id: "h@x", inReplyTo: "c@x" },
  { subject: "100 items", from: "frank@example.jp", date: "Sat, 08 Mar 2014 00:05:00 +0900", id: "i@x" },
  { subject: "9 items", from: "Grace <grace@example.jp>", date: "Sat, 08 Mar 2014 00:05:00 +0900", id: "j@x" },
  // Mails other programs write: no subject (and no date), one of blanks, one
  // of an ideographic space, and a reply without either. Each must still be
  // reached from both lists through a link with text.
  { subject: null, from: "henry@example.jp", date: null, id: "k@x", noSubject: true },
  { subject: "   ", from: "iris@example.jp", date: "Sun, 09 Mar 2014 10:00:00 +0900", id: "l@x", noSubject: true },
  { subject: encodedWord("\u3000"), from: "jack@example.jp", date: null, id: "m@x", noSubject: true },
  { subject: null, from: "kate@example.jp", date: null, id: "n@x", inReplyTo: "k@x", noSubject: true },
];

function mailText(mail) {
  const lines = ["From: " + mail.from, "To: you@example.jp", "Message-ID: <" + mail.id + ">"];
  if (mail.subject !== null)
    lines.push("Subject: " + mail.subject);
  if (mail.date)
    lines.push("Date: " + mail.date);
  if (mail.inReplyTo)
    lines.push("In-Reply-To: <" + mail.inReplyTo + ">");
  lines.push("MIME-Version: 1.0");
  const body = mail.body || "body of " + mail.id;
  if (!mail.attachments) {
    lines.push("Content-Type: text/plain; charset=UTF-8", "", body);
    return lines.join("\r\n") + "\r\n";
  }
  lines.push("Content-Type: multipart/mixed; boundary=\"BND\"", "", "--BND",
    "Content-Type: text/plain; charset=UTF-8", "", body);
  for (const name of mail.attachments) {
    lines.push("--BND", "Content-Type: application/octet-stream",
      "Content-Disposition: attachment; filename*=UTF-8''" + encodeURIComponent(name),
      "Content-Transfer-Encoding: base64", "", Buffer.from("hello").toString("base64"));
  }
  lines.push("--BND--");
  return lines.join("\r\n") + "\r\n";
}

function writeStore(folder) {
  fs.mkdirSync(folder, { recursive: true });
  MAILS.forEach((mail, i) => fs.writeFileSync(path.join(folder, String(i).padStart(2, "0") + ".eml"), mailText(mail)));
}

function writeProject(file, store, out, codePageIndex) {
  const lines = ["[TARGET]", "SIZE=1", "TYPE_0=0", "PATH_0=" + store, "",
    "[KEYWORD]", "KEYWORD=", "ANYWORD=", "NOWORD=", "PLACE=0", "START_DATE_ENABLED=0", "END_DATE_ENABLED=0", "",
    "[EXPORT]", "FileType=3", "HtmlSaveDir=" + out, "HtmlMakeDir=0", "HtmlCodePage=" + codePageIndex, ""];
  fs.writeFileSync(file, lines.join("\r\n"));
}

// --- Checks in the browser --------------------------------------------------

function fileOf(link) {
  if (!link.startsWith("file:"))
    return null;
  const hash = link.indexOf("#");
  return { file: url.fileURLToPath(hash < 0 ? link : link.slice(0, hash)),
    anchor: hash < 0 ? "" : decodeURIComponent(link.slice(hash + 1)) };
}

// Every link of the page that is not a sort control leads to a file, and an
// anchor to an element of that file with that id.
async function checkLinks(page, where, seenPages) {
  const links = await page.$$eval("a[href]", (anchors) =>
    anchors.filter((a) => a.getAttribute("href") !== "#").map((a) => a.href));
  check(links.length > 0, where + ": has links");
  for (const link of links) {
    const target = fileOf(link);
    if (!target) {
      check(false, where + ": a link that leaves the export: " + link);
      continue;
    }
    const isFile = fs.existsSync(target.file) && fs.statSync(target.file).isFile();
    check(isFile, where + ": link " + link + " leads to a file");
    if (isFile && target.anchor)
      check(fs.readFileSync(target.file, "latin1").includes("id=\"" + target.anchor + "\""),
        where + ": link " + link + " finds its row");
    if (isFile && target.file.endsWith(".html"))
      seenPages.add(target.file);
  }
  return links;
}

function ascending(keys) {
  for (let i = 1; i < keys.length; i++) {
    if (keys[i - 1] > keys[i])
      return false;
  }
  return true;
}

async function columnTexts(page, column) {
  return page.$$eval("table tbody tr", (rows, c) => rows.map((row) => row.cells[c].textContent), column);
}

async function checkSorting(page, where) {
  const headers = await page.$$("table thead th a[title='Sort by this column']");
  check(headers.length === 3, where + ": the script made three sort controls (found " + headers.length + ")");
  const ids = (await page.$$eval("table tbody tr", (rows) => rows.map((r) => r.id))).sort();
  for (let column = 0; column < headers.length; column++) {
    for (const direction of ["ascending", "descending"]) {
      await headers[column].click();
      const keys = (await columnTexts(page, column)).map((text) => text.toLowerCase());
      const ordered = direction === "ascending" ? keys : keys.slice().reverse();
      check(ascending(ordered), where + ": column " + column + " " + direction + ": " + JSON.stringify(keys));
      const indicator = await page.$eval(`table thead th:nth-child(${column + 1}) span`, (s) => s.textContent);
      check(indicator === (direction === "ascending" ? " \u2191" : " \u2193"),
        where + ": column " + column + " shows " + direction + " (" + JSON.stringify(indicator) + ")");
      const after = (await page.$$eval("table tbody tr", (rows) => rows.map((r) => r.id))).sort();
      check(JSON.stringify(after) === JSON.stringify(ids), where + ": sorting keeps every row");
    }
  }
}

// Every mail page is reached from the list through a link a reader sees:
// one with text (blanks and ideographic spaces not counted) and a size on
// the screen; a mail without subject shows "(件名なし)" instead.
async function checkReachable(page, where, out) {
  const shown = await page.$$eval("table tbody a[href]", (anchors) => anchors
    .filter((a) => a.innerText.trim() !== "" && a.getBoundingClientRect().width > 0)
    .map((a) => a.href));
  const reached = new Set(shown.map((link) => fileOf(link)).filter((t) => t).map((t) => t.file));
  const pages = fs.readdirSync(path.join(out, "mail")).filter((n) => n.endsWith(".html"));
  for (const name of pages)
    check(reached.has(path.join(out, "mail", name)), where + ": mail/" + name + " is reached through a link with text");
  const subjects = (await columnTexts(page, 1)).map((text) => text.replace(/^\u3000+/, ""));
  const missing = subjects.filter((text) => text === "(件名なし)").length;
  check(missing === MAILS.filter((mail) => mail.noSubject).length,
    where + ": every mail without subject shows (件名なし): " + JSON.stringify(subjects));
}

async function checkExport(browser, out, label) {
  const page = await browser.newPage();
  const dialogs = [];
  page.on("dialog", async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));

  const seenPages = new Set();
  for (const list of ["index.html", "thread.html"]) {
    const where = label + " " + list;
    await page.goto(url.pathToFileURL(path.join(out, list)).href);
    await page.waitForLoadState("load");
    const rows = await page.$$eval("table tbody tr", (r) => r.length);
    check(rows === MAILS.length, where + ": one row per mail (" + rows + ")");
    const text = await page.$eval("table tbody", (b) => b.textContent);
    check(text.includes("検索の結果") && text.includes("한국 😀") && text.includes("山田 太郎"),
      where + ": Japanese and foreign text shown as written");
    check(text.includes("<img src=x onerror=\"window.__pwned=1\"> & \"quotes\""), where + ": markup shown as text");
    await checkLinks(page, where, seenPages);
    await checkReachable(page, where, out);
    await checkSorting(page, where);
  }
  // The reply tree: replies right after their parents, indented.
  await page.goto(url.pathToFileURL(path.join(out, "thread.html")).href);
  const subjects = await columnTexts(page, 1);
  const at = (s) => subjects.indexOf(s);
  check(at("alpha report") >= 0 && at("\u3000Re: alpha report") === at("alpha report") + 1
    && at("\u3000\u3000Re: Re: alpha report") === at("alpha report") + 2, label + " thread.html: a reply chain indented");

  for (const mailPage of seenPages) {
    if (path.dirname(mailPage) !== path.join(out, "mail"))
      continue;
    await page.goto(url.pathToFileURL(mailPage).href);
    await checkLinks(page, label + " " + path.basename(mailPage), new Set());
  }
  const mailPages = fs.readdirSync(path.join(out, "mail")).filter((n) => n.endsWith(".html"));
  check(mailPages.length === MAILS.length, label + ": one page per mail");
  check(seenPages.size >= MAILS.length + 2, label + ": every page is linked from the lists");

  const pwned = await page.evaluate(() => window.__pwned);
  check(pwned === undefined, label + ": no mail text ran as script");
  check(dialogs.length === 0, label + ": no alert (" + dialogs.join(" | ") + ")");
  check(errors.length === 0, label + ": no script error (" + errors.join(" | ") + ")");
  await page.close();
}

async function main() {
  fs.rmSync(workFolder, { recursive: true, force: true });
  const store = path.join(workFolder, "store");
  writeStore(store);
  const runs = [{ label: "Shift_JIS", index: 0 }, { label: "UTF-8", index: 1 }];
  for (const run of runs) {
    run.out = path.join(workFolder, "out-" + run.index);
    const project = path.join(workFolder, "project-" + run.index + ".qvn");
    writeProject(project, store, run.out, run.index);
    const printed = execFileSync(toolPath, [project], { encoding: "utf8" });
    check(printed.trim().split("\n").pop() === `{"hits": ${MAILS.length}, "exported": ${MAILS.length}, "failed": 0}`,
      run.label + ": the tool exported every mail: " + printed);
  }

  const browser = await playwright.chromium.launch({ executablePath: chromiumPath, headless: true,
    args: ["--no-sandbox", "--allow-file-access-from-files"] });
  try {
    for (const run of runs)
      await checkExport(browser, run.out, run.label);
  } finally {
    await browser.close();
  }
  console.log(failures === 0 ? "browser check passed" : "browser check failed: " + failures + " checks");
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log("FAILED: " + (error.stack || error));
  process.exit(1);
});
