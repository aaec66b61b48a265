#pragma once

// The money area of the fake service: paid orders and invoice applications, points,
// and commission withdrawals (the account set serves the commission summary from
// here). Every route needs a signed-in user. Invoices marked on an order stay marked;
// withdrawal applications start with three pages in every review and payment state,
// are kept, can be cancelled while pending, and are refused beyond the available
// amount (code 4005).

#include "fake_service.h"

#include <QJsonObject>

namespace fakeservice::samples::wallet {

void registerWalletSamples(FakeService &fake);

// Total, available, pending and withdrawn commission as the withdrawals stand.
QJsonObject commissionSummary(FakeService &fake);

// A PDF whose object n is objects[n - 1], with its cross-reference table measured as it
// is written; `trailer` is added to the trailer's dictionary.
QByteArray pdfOf(const QList<QByteArray> &objects, const QByteArray &trailer = {});

}  // namespace fakeservice::samples::wallet
