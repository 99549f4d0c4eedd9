/*
 * Checks how TExportTarget turns a type code into a mail reader. A table pairs each code with the
 * reader class expected, or with Unknown where CreateParser must throw an Exception with an empty
 * message. A second test makes two readers from one EML target, one before and one after a file is
 * added to the folder.
 */
#include "mail/stores/ExportTarget.h"

#include "mail/MailTestSupport.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/DBXParser.h"
#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "platform/Exception.h"


#include <typeinfo>

#include <gtest/gtest.h>

namespace {

// The outcome a row expects; Unknown marks codes for which CreateParser must throw.
enum class Made { Eml, Dbx, Mbox, Thunderbird, Unknown };

struct FactoryRow {
    const char* name;
    int type;
    Made made;
};

// Codes 0 to 3 give the four readers; -1, 4 and 7 probe below and above that range.
const FactoryRow kFactory[] = {
    {"EML folder", 0, Made::Eml},
    {"Outlook Express file", 1, Made::Dbx},
    {"mbox file", 2, Made::Mbox},
    {"Thunderbird file", 3, Made::Thunderbird},
    {"negative code", -1, Made::Unknown},
    {"code 4", 4, Made::Unknown},
    {"code 7", 7, Made::Unknown},
};

TEST(ParserFactory, ReaderByTypeCode)
{
    for (const FactoryRow& row : kFactory) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        // A trailing separator is kept so that the GetPath check can see it come back unchanged.
        const QString path = folder.Path() + u'/';
        const TExportTarget target(row.type, path);
        switch (row.made) {
        case Made::Eml:
        case Made::Dbx:
        case Made::Mbox:
        case Made::Thunderbird: {
            const std::unique_ptr<TBasicMailParser> parser = target.CreateParser();
            ASSERT_NE(parser, nullptr);
            // A Thunderbird reader is also an mbox reader, so compare exact classes.
            const std::type_info& made = typeid(*parser);
            switch (row.made) {
            case Made::Eml: EXPECT_EQ(made, typeid(TEMLParser)); break;
            case Made::Dbx: EXPECT_EQ(made, typeid(TDBXParser)); break;
            case Made::Mbox: EXPECT_EQ(made, typeid(TMBOXParser)); break;
            // Only Thunderbird reaches default, since the outer case admits just the four reader
            // outcomes.
            default: EXPECT_EQ(made, typeid(TThunderbirdParser)); break;
            }
            // The path comes back exactly, trailing separator included.
            EXPECT_EQ(parser->GetPath(), path);
            break;
        }
        case Made::Unknown:
            try {
                (void)target.CreateParser();
                // This is reached only if CreateParser returns without throwing.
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
    // ASSERT_TRUE inside the lambda leaves only the lambda, so a failed write does not stop the
    // test.
    const auto write = [&folder](const char* name) {
        ASSERT_TRUE(WriteFile(folder.Path() + u'/' + QString::fromLatin1(name), "Subject: s\n\nbody\n"));
    };
    write("1.eml");
    const TExportTarget target(TargetType::EML, folder.Path());
    const std::unique_ptr<TBasicMailParser> first = target.CreateParser();
    // Writing between the two CreateParser calls gives counts of 1 and 2.
    write("2.eml");
    const std::unique_ptr<TBasicMailParser> second = target.CreateParser();
    EXPECT_NE(first.get(), second.get());
    // Each lists the folder as it was when it was made.
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(second->GetCount(), 2);
}

}
