// Takes the pictures in docs/ through the program's own windows, as a person
// would: the target window adds a small generated EML folder, File > Save As
// writes a project, and a second main window opens that project from its
// command line and searches it. Run under a real X server (Xvfb) with
// Japanese fonts installed:
//   TZ=Asia/Tokyo xvfb-run -a -s "-screen 0 1280x800x24"
//       build/quorvane-screenshot docs
// Then F7 exports the hits as HTML, and the export-progress window is taken
// half-way through its run. It writes main-window.png, target-window.png and
// export-status.png into the folder given.
// Settings go to a temporary folder, never to the user's own.
#include "ui/ProgramEntry.h"
#include "ui/TDialogs.h"
#include "ui/TFindResultGrid.h"
#include "project/TProjectConf.h"
#include "ui/TMessagePump.h"
#include "ui/UnitFormExport.h"
#include "ui/UnitFormExportStatus.h"
#include "ui/UnitFormMain.h"
#include "ui/UnitFormSelectTarget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

struct SampleMail {
    const char* From;
    const char* To;
    const char* Subject;
    const char* Date;
    const char* Body;
    const char* Attachment;
};

// Invented people and messages of an invented company.
const SampleMail Samples[] = {
    {"山田 太郎 <yamada@example.co.jp>", "営業部 <sales@example.co.jp>", "見積書の送付について",
     "Mon, 10 Mar 2014 09:12:30 +0900",
     "営業部 各位\n\nお世話になっております。山田です。\nご依頼の見積書を添付にてお送りします。\nご確認のほど、よろしくお願いいたします。\n\n山田 太郎",
     "見積書_2014-03.pdf"},
    {"佐藤 花子 <sato@example.co.jp>", "山田 太郎 <yamada@example.co.jp>", "Re: 見積書の送付について",
     "Mon, 10 Mar 2014 13:40:05 +0900",
     "山田さん\n\n見積書を受け取りました。ありがとうございます。\n数量の欄について一点確認させてください。\n\n佐藤", nullptr},
    {"鈴木 一郎 <suzuki@example.co.jp>", "開発部 <dev@example.co.jp>", "定例会議の議事録（3月11日）",
     "Tue, 11 Mar 2014 18:02:44 +0900",
     "開発部 各位\n\n本日の定例会議の議事録を共有します。\n次回は3月18日（火）10時からです。\n\n鈴木", "議事録_0311.docx"},
    {"News <news@example.org>", "yamada@example.co.jp", "月刊ニュースレター 2014年3月号",
     "Sat, 15 Mar 2014 07:00:00 +0900", "今月の特集：春の新製品のご案内\n\n詳しくはウェブサイトをご覧ください。", nullptr},
    {"高橋 美咲 <takahashi@example.co.jp>", "山田 太郎 <yamada@example.co.jp>", "出張報告書（大阪）",
     "Thu, 20 Mar 2014 20:15:10 +0900",
     "山田さん\n\n大阪出張の報告書を添付します。\n写真は別途共有フォルダに置きました。\n\n高橋", "出張報告_大阪.xlsx"},
    {"佐藤 花子 <sato@example.co.jp>", "営業部 <sales@example.co.jp>", "来週の打ち合わせ日程",
     "Fri, 21 Mar 2014 11:30:00 +0900", "営業部 各位\n\n来週の打ち合わせ候補日をお知らせします。\n・3月25日（火）14時\n・3月26日（水）10時\n\n佐藤",
     nullptr},
};

QByteArray Encoded(const char* text)
{
    return "=?UTF-8?B?" + QByteArray(text).toBase64() + "?=";
}

QByteArray MakeMail(const SampleMail& sample)
{
    const QByteArray from(sample.From);
    const qsizetype lt = from.indexOf('<');
    QByteArray text;
    text += "From: " + Encoded(from.left(lt - 1).constData()) + " " + from.mid(lt) + "\r\n";
    const QByteArray to(sample.To);
    const qsizetype toLt = to.indexOf('<');
    text += "To: " + (toLt > 0 ? Encoded(to.left(toLt - 1).constData()) + " " + to.mid(toLt) : to) + "\r\n";
    text += "Subject: " + Encoded(sample.Subject) + "\r\n";
    text += "Date: " + QByteArray(sample.Date) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    const QByteArray body = QByteArray(sample.Body).replace("\n", "\r\n");
    if (sample.Attachment == nullptr) {
        text += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
        return text;
    }
    text += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    text += "--b1\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
    text += "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
    text += "Content-Disposition: attachment; filename=\"" + Encoded(sample.Attachment) + "\"\r\n\r\n";
    text += QByteArray("sample").toBase64() + "\r\n--b1--\r\n";
    return text;
}

// The real boxes, except that the project name is typed here and every
// message is printed rather than waiting for a person.
class TScreenshotDialogs : public TQtDialogs {
public:
    explicit TScreenshotDialogs(QString projectName) : FProjectName(std::move(projectName)) {}
    TMessageAnswer ShowMessage(QWidget*, TMessageKind, const QString& text, TMessageButtons) override
    {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        ++Messages;
        return TMessageAnswer::Ok;
    }
    QString GetSaveFileName(QWidget*, const TFileDialogRequest&) override { return FProjectName; }

    int Messages = 0;

private:
    QString FProjectName;
};

// Lets the windows paint for a moment, as a person would wait and look.
void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs action on the next modal window, from inside its own event loop.
void WhenModal(const std::function<void(QWidget*)>& action)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start(20);
}

// Lets the windows handle their events on every call of a long loop, and
// runs a hook after each, so a picture can be taken in the middle of a run.
class TPicturePump : public TMessagePump {
public:
    void ProcessMessages() override
    {
        QCoreApplication::processEvents();
        if (OnProcess)
            OnProcess();
    }
    void ProcessMessagesNow() override { ProcessMessages(); }

    std::function<void()> OnProcess;
};

bool Save(QWidget* window, const QString& path)
{
    if (window->grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-screenshot OUTPUT_FOLDER\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir store(QDir::tempPath() + QStringLiteral("/quorvane-sample-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", (store.path() + QStringLiteral("/config")).toLocal8Bit());

    TApplication application(argc, argv);
    SetUpApplication(application);

    const QString folder = store.path() + QStringLiteral("/受信トレイ");
    QDir().mkpath(folder);
    int n = 0;
    for (const SampleMail& sample : Samples) {
        QFile file(folder + QStringLiteral("/%1.eml").arg(++n, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(MakeMail(sample)) < 0 || !file.flush())
            return 1;
    }
    const QString project = store.path() + QStringLiteral("/受信トレイの検索.qvn");
    auto owned = std::make_unique<TScreenshotDialogs>(project);
    TScreenshotDialogs* dialogs = owned.get();
    SetDialogs(std::move(owned));

    bool ok = true;
    {
        // The target window adds the folder; File > Save As writes the project.
        TFormMain first;
        first.SetCommandLine({});
        first.show();
        Wait(300);
        WhenModal([&](QWidget* modal) {
            auto* target = qobject_cast<TFormSelectTarget*>(modal);
            if (target == nullptr) {
                ok = false;
                modal->close();
                return;
            }
            target->ComboBoxDirectory->setEditText(folder);
            target->ComboBoxDirectory->lineEdit()->deselect();
            Wait(300);
            ok = Save(target, output + QStringLiteral("/target-window.png")) && ok;
            target->BtnOk->click();
        });
        first.ActionAddTarget->trigger();
        first.ActionFileSaveAs->trigger();
        ok = ok && QFileInfo(project).isFile();
        first.close();
    }

    // A second window opens the project from its command line and searches.
    TFormMain form;
    form.SetCommandLine({project});
    form.show();
    Wait(300);
    form.ActionStartSearch->trigger();
    form.GetResultGrid()->SetCurrentCell(2, 1);
    Wait(300);
    ok = Save(&form, output + QStringLiteral("/main-window.png")) && ok;

    // F7: the export window takes the HTML settings with OK, and the
    // export-progress window is taken at the third of the six mails.
    const QString html = store.path() + QStringLiteral("/html");
    QDir().mkpath(html);
    form.GetProject()->SetFileType(TProjectConf::FileTypeHtml);
    form.GetProject()->SetHtmlSaveDir(html);
    form.GetProject()->SetHtmlCodePage(1);
    auto ownedPump = std::make_unique<TPicturePump>();
    TPicturePump* pump = ownedPump.get();
    SetMessagePump(std::move(ownedPump));
    bool taken = false;
    pump->OnProcess = [&] {
        auto* status = qobject_cast<TFormExportStatus*>(QApplication::activeModalWidget());
        if (status == nullptr || taken || status->ProgressBar1->value() != 3)
            return;
        taken = true;
        Wait(300);
        ok = Save(status, output + QStringLiteral("/export-status.png")) && ok;
    };
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* settings = qobject_cast<TFormExport*>(modal)) {
            settings->OkButton()->click();
        } else if (auto* status = qobject_cast<TFormExportStatus*>(modal); status && status->IsFinished()) {
            status->BitBtn1->click();
        }
    });
    answer.start(50);
    form.ActionResultExport->trigger();
    answer.stop();
    ok = ok && taken && QFileInfo(html + QStringLiteral("/index.html")).isFile();
    return ok && dialogs->Messages == 0 ? 0 : 1;
}
