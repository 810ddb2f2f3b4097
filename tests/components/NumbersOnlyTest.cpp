/*
 * Checks that SetNumbersOnly gives a line edit a validator that accepts digits and empty text but
 * rejects letters and a minus sign.
 */
#include "components/NumbersOnly.h"

#include <QLineEdit>
#include <QValidator>

#include <gtest/gtest.h>

namespace {

TEST(SetNumbersOnly, EditAcceptsDigitsOnly)
{
    QLineEdit edit;
    SetNumbersOnly(&edit);
    ASSERT_NE(edit.validator(), nullptr);
    const std::pair<QString, QValidator::State> cases[] = {
        {"0123", QValidator::Acceptable}, {"", QValidator::Acceptable}, {"12a", QValidator::Invalid},
        {"-1", QValidator::Invalid},
    };
    for (auto [text, state] : cases) {
        int pos = 0;
        EXPECT_EQ(edit.validator()->validate(text, pos), state) << text.toStdString();
    }
}

} // namespace
