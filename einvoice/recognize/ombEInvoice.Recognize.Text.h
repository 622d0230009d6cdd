#pragma once
// Text tests of the recognizer that other steps and the closing checks share. Pure functions;
// any thread may call; nothing raises.

#include <QString>

// A word that can be a document number: 3 to 30 characters with a digit, no date, amount,
// postcode line, IBAN or VAT id.
bool EiLooksLikeDocNumber(const QString& AText);
// A sender or footer line that holds a whole address (dots, bars, dashes or many commas).
bool EiIsCombinedLine(const QString& AText);
// A line naming the customer's own account, a direct-debit mandate or a creditor id.
bool EiIsBuyerBankLine(const QString& AText);
