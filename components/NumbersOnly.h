#pragma once
// The digits-only switch for edit boxes.
class QLineEdit;

// Makes an edit box accept digits only.
void SetNumbersOnly(QLineEdit* edit);
