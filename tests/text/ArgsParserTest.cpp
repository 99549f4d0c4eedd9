/*
 * Checks TArgsParser's switch lookup against a table of argument lists, each row naming the switch
 * asked for, whether Has should find it, and the value Get should give.
 */
#include "text/ArgsParser.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* name;
    QStringList args;
    const char* switchName;
    bool has;
    const char* value;
};

// Rows show the rules: a switch needs a leading - or /, matches case-insensitively as a prefix of
// the argument, loses one colon after the name, and the first matching argument wins; when nothing
// matches, Get gives an empty string.
const Row kRows[] = {
    {"dash and colon", {QStringLiteral("-size:12")}, "size", true, "12"},
    {"slash in upper case without colon", {QStringLiteral("/SIZE12")}, "size", true, "12"},
    {"empty value after the colon", {QStringLiteral("-name:")}, "name", true, ""},
    {"switch matches as a prefix", {QStringLiteral("-namex")}, "name", true, "x"},
    {"value keeps its case", {QStringLiteral("-Name:MS Gothic")}, "name", true, "MS Gothic"},
    {"only one colon dropped", {QStringLiteral("-c::x")}, "c", true, ":x"},
    {"first matching argument wins", {QStringLiteral("a"), QStringLiteral("/c:1"), QStringLiteral("-c:2")}, "c", true,
     "1"},
    {"no prefix character", {QStringLiteral("size:12")}, "size", false, ""},
    {"argument shorter than the switch", {QStringLiteral("-si")}, "size", false, ""},
    {"empty switch", {QStringLiteral("-size:12")}, "", false, ""},
    {"no arguments", {}, "size", false, ""},
};

TEST(ArgsParser, FindsSwitchesAndTheirValues)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        TArgsParser parser;
        for (const QString& arg : row.args)
            parser.Add(arg);
        EXPECT_EQ(parser.Has(QString::fromUtf8(row.switchName)), row.has);
        EXPECT_EQ(parser.Get(QString::fromUtf8(row.switchName)), QString::fromUtf8(row.value));
    }
}

} // namespace
