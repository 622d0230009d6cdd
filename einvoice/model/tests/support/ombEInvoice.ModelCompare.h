#pragma once
// Field-by-field comparison of two invoice models, for the round-trip tests of every e-invoice
// syntax (read, write, read again: same model). Test-only; never linked into the program.
//
// Each difference is one line "<path>: <first> | <second>", the path naming the field as in
// code: "Seller.Address.City", "Lines[2].AllowanceCharges[1].Amount", "Extensions[it.x]".
// Indexes are 1-based. Decimals are equal when both are empty or both have a value and the
// values are equal (1.5 and 1.50 are the same amount); dates compare exactly.
//
// AIgnore names fields (or whole subtrees) to leave out, written without indexes:
// "ThirdPartyPayments", "Lines.SubLines", "Seller.Contact". An entry matches a path whose
// index-free form equals it or continues it with ".".

#include "einvoice/model/ombEInvoice.Model.h"

#include <QStringList>
#include <gtest/gtest.h>

QStringList EiCompareInvoices(const TeiInvoice& A, const TeiInvoice& B, const QStringList& AIgnore = {});

// For EXPECT_TRUE / ASSERT_TRUE: success when EiCompareInvoices finds nothing, otherwise a
// failure that lists every difference.
testing::AssertionResult EiSameInvoice(const TeiInvoice& A, const TeiInvoice& B, const QStringList& AIgnore = {});
