// Draws the export window once per output format and saves each picture as
// a PNG in the given folder, for docs/. Run under a real X server (Xvfb)
// with Japanese fonts installed:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/quorvane-export-screenshots docs
#include "project/TProjectConf.h"
#include "ui/ProgramEntry.h"
#include "ui/UnitFormExport.h"

#include <QComboBox>
#include <QTimer>

#include <cstdio>

namespace {

// An invented user's settings, one per format.
void FillSampleProject(TProjectConf& project)
{
    const QString home = QStringLiteral("/home/yamada");
    project.SetEmlNameType(1);
    project.SetEmlFormat(QStringLiteral("<s>(<n>).eml"));
    project.SetEmlDigit(1);
    project.SetEmlSaveDir(home + QStringLiteral("/メール保存/eml"));
    project.SetEmlTimeStamp(true);
    project.SetEmlAttachedFileDir(home + QStringLiteral("/メール保存/添付ファイル"));
    project.SetTextNameType(0);
    project.SetTextFormat(QStringLiteral("mail_<n>.txt"));
    project.SetTextDigit(4);
    project.SetTextSaveDir(home + QStringLiteral("/メール保存/テキスト"));
    project.SetTextHeaderOther(false);
    project.SetTextCodePage(1);
    project.SetExportCsvFileName(home + QStringLiteral("/メール保存/受信トレイ.csv"));
    project.SetExportCsvCodepage(0);
    project.SetHtmlSaveDir(home + QStringLiteral("/メール保存/html"));
    project.SetHtmlMakeDir(true);
    project.SetHtmlCodePage(1);
    project.ExportAttachedFileOnly = home + QStringLiteral("/メール保存/添付ファイル");
}

const char* const PictureNames[] = {"export-eml.png", "export-text.png", "export-csv.png", "export-html.png",
                                    "export-attached-file.png"};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-export-screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    TApplication application(argc, argv);
    SetUpApplication(application);
    const QString folder = QString::fromLocal8Bit(argv[1]);

    TProjectConf project;
    FillSampleProject(project);
    TFormExport form;
    form.SetProjectConf(&project);
    form.show();
    int status = 0;
    int fileType = 0;
    // One format per turn, each given time to lay itself out and draw.
    QTimer timer;
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, &form, [&] {
        if (fileType > 0 && !form.grab().save(folder + u'/' + QLatin1String(PictureNames[fileType - 1])))
            status = 1;
        if (fileType == int(std::size(PictureNames))) {
            QCoreApplication::quit();
            return;
        }
        form.FileTypeList()->setCurrentIndex(fileType);
        form.ComboBoxFileTypeChange();
        ++fileType;
    });
    timer.start();
    application.exec();
    return status;
}
