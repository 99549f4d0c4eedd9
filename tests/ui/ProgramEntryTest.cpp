#include "ui/ProgramEntry.h"

#include "platform/Exception.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Checks that ShowException turns any captured exception into exactly one error message box with
// an OK button. The platform's Exception shows its own text; a standard exception, or a thrown
// value that is no exception at all, shows an empty text.
TEST(ShowException, ShowsTheUsersMessageAndHidesOtherKinds)
{
    struct Row {
        const char* Name;
        std::exception_ptr Error;
        QString Shown;
    } const rows[] = {
        {"the platform's exception", std::make_exception_ptr(Exception(QStringLiteral("読めません。"))),
         QStringLiteral("読めません。")},
        {"another kind becomes an empty message", std::make_exception_ptr(std::runtime_error("internal")),
         QString()},
        {"not even a std::exception", std::make_exception_ptr(42), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh scope for each row means DialogsSeen holds only the box from this row's call.
        TUiTestScope scope;
        ShowException(row.Error);
        ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
        EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Error);
        EXPECT_EQ(scope.DialogsSeen().Messages[0].Buttons, TMessageButtons::Ok);
        EXPECT_EQ(scope.DialogsSeen().Messages[0].Text, row.Shown);
    }
}

