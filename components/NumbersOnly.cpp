/*
 * Fits an edit box with a validator that accepts only the digits 0 to 9.
 */
#include "components/NumbersOnly.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

void SetNumbersOnly(QLineEdit* edit)
{
    if (!edit)
        return;
    // Empty text also passes, since the pattern allows zero digits.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}
