// Project files: any file read as a project, saved, and read again must give
// the same project (a project that changes or cannot be saved once it has
// been opened costs the user the search set up in it).

#include "FuzzSupport.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/TProjectConf.h"

#include <QFile>

namespace {

TDateTime FixedToday()
{
    return TDateTime::EncodeDate(2014, 3, 7);
}

QStringList SavedLines(const TProjectConf& project, const QString& path)
{
    TMemIniFile ini(path);
    ini.Clear();
    project.SaveProject(ini);
    ini.UpdateFile();
    return ini.GetStrings();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::TScratch scratch;
    const QString path = scratch.Box() + QStringLiteral("/project.qvn");
    {
        QFile file(path);
        Fuzz::Check(file.open(QIODevice::WriteOnly)
                        && file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                    "cannot write the input file");
    }
    Fuzz::TWriteConfinement confinement(scratch.Box());

    TProjectConf project(&FixedToday);
    try {
        const std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
        project.LoadProject(*ini);
    } catch (const Exception&) {
        return 0;  // refused as a whole: a pass
    }
    QStringList first;
    try {
        first = SavedLines(project, scratch.Box() + QStringLiteral("/saved.qvn"));
    } catch (const Exception& e) {
        Fuzz::Fail("a project that was opened cannot be saved", e.Message());
    }
    TProjectConf again(&FixedToday);
    again.LoadProject(*TProjectConf::OpenProjectIni(scratch.Box() + QStringLiteral("/saved.qvn")));
    const QStringList second = SavedLines(again, scratch.Box() + QStringLiteral("/again.qvn"));
    Fuzz::Check(first == second, "a project changes when saved and opened again", first.join(u'\n'));
    return 0;
}
