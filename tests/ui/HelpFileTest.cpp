/*
 * Checks HelpFileFor on three program paths: an .exe suffix is replaced by .CHM, while a name
 * without a suffix gets .CHM appended, even under a folder whose name holds a dot.
 */
#include "ui/HelpFile.h"

#include <gtest/gtest.h>

#include <utility>

TEST(HelpFileFor, ReplacesOrAppendsTheExtension)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("/usr/bin/quorvane"), QStringLiteral("/usr/bin/quorvane.CHM")},
        {QStringLiteral("C:/Program Files/Quorvane/Quorvane.exe"), QStringLiteral("C:/Program Files/Quorvane/Quorvane.CHM")},
        {QStringLiteral("/opt/q.v1/quorvane"), QStringLiteral("/opt/q.v1/quorvane.CHM")},
    };
    for (const auto& [path, help] : rows)
        EXPECT_EQ(HelpFileFor(path), help) << path.toStdString();
}
