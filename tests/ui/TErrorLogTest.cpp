/*
 * Checks that GetInstance returns one shared log whose list keeps appended messages in order,
 * duplicates included, and empties through any reference.
 */
#include "ui/TErrorLog.h"

#include <gtest/gtest.h>

TEST(TErrorLog, OneInstanceKeepsEveryMessageInOrderDuplicatesIncluded)
{
    TErrorLog& log = TErrorLog::GetInstance();
    // Cleared first, because the shared instance may still hold messages from earlier tests.
    log.GetList().clear();
    const QStringList messages = {QStringLiteral("ファイルを開けません。"), QStringLiteral("ファイルを開けません。"),
                                  QStringLiteral("other")};
    for (const QString& message : messages)
        TErrorLog::GetInstance().GetList().append(message);
    EXPECT_EQ(&TErrorLog::GetInstance(), &log);
    EXPECT_EQ(log.GetList(), messages);
    log.GetList().clear();
    EXPECT_TRUE(TErrorLog::GetInstance().GetList().isEmpty());
}
