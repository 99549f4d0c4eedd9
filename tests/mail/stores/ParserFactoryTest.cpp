#include "mail/stores/ExportTarget.h"

#include "mail/MailTestSupport.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/DBXParser.h"
#include "mail/stores/EMLParser.h"
#include "platform/Exception.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

enum class Made { Eml, Dbx, NotYet, Unknown };

struct FactoryRow {
    const char* name;
    int type;
    Made made;
};

const FactoryRow kFactory[] = {
    {"EML folder", 0, Made::Eml},
    {"Outlook Express file", 1, Made::Dbx},
    {"mbox file: reader not available", 2, Made::NotYet},
    {"Thunderbird file: reader not available", 3, Made::NotYet},
    {"negative code", -1, Made::Unknown},
    {"code 4", 4, Made::Unknown},
    {"code 7", 7, Made::Unknown},
};

TEST(ParserFactory, ReaderByTypeCode)
{
    for (const FactoryRow& row : kFactory) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        const QString path = folder.Path() + u'/';
        const TExportTarget target(row.type, path);
        switch (row.made) {
        case Made::Eml:
        case Made::Dbx: {
            const std::unique_ptr<TBasicMailParser> parser = target.CreateParser();
            ASSERT_NE(parser, nullptr);
            if (row.made == Made::Eml)
                EXPECT_NE(dynamic_cast<TEMLParser*>(parser.get()), nullptr);
            else
                EXPECT_NE(dynamic_cast<TDBXParser*>(parser.get()), nullptr);
            // The path comes back exactly, trailing separator included.
            EXPECT_EQ(parser->GetPath(), path);
            break;
        }
        case Made::NotYet:
            try {
                (void)target.CreateParser();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(target.GetTypeName())) << e.Message().toStdString();
            }
            break;
        case Made::Unknown:
            try {
                (void)target.CreateParser();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().isEmpty());
            }
            break;
        }
    }
}

TEST(ParserFactory, TwoReadersOfOneTargetAreIndependent)
{
    TTestFolder folder;
    const auto write = [&folder](const char* name) {
        QFile file(folder.Path() + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Subject: s\n\nbody\n");
    };
    write("1.eml");
    const TExportTarget target(TargetType::EML, folder.Path());
    const std::unique_ptr<TBasicMailParser> first = target.CreateParser();
    write("2.eml");
    const std::unique_ptr<TBasicMailParser> second = target.CreateParser();
    EXPECT_NE(first.get(), second.get());
    // Each lists the folder as it was when it was made.
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(second->GetCount(), 2);
}

}
