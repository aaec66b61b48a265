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

}  // namespace fakeservice::samples::wallet
