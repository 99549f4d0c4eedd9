// TMemIniFile over any file: every section and key read in every type, then
// written back and read again, which must give the same lines (a settings or
// project file that changes when saved loses the user's data).

#include "FuzzSupport.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::TScratch scratch;
    const QString path = scratch.Box() + QStringLiteral("/settings.ini");
    {
        QFile file(path);
        Fuzz::Check(file.open(QIODevice::WriteOnly)
                        && file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                    "cannot write the input file");
    }
    Fuzz::TWriteConfinement confinement(scratch.Box());
    try {
        TMemIniFile ini(path);
        for (const QString& section : ini.ReadSections()) {
            ini.SectionExists(section);
            ini.ReadSectionValues(section);
            for (const QString& key : ini.ReadSection(section)) {
                ini.ValueExists(section, key);
                ini.ReadString(section, key, QString());
                ini.ReadInteger(section, key, 7);
                ini.ReadBool(section, key, true);
                ini.ReadDate(section, key, TDateTime());
            }
        }
        const QStringList lines = ini.GetStrings();
        ini.UpdateFile();
        const TMemIniFile again(path);
        Fuzz::Check(again.GetStrings() == lines, "ini file changes when written and read again",
                    lines.join(u'\n'));
    } catch (const Exception&) {
    }
    return 0;
}
