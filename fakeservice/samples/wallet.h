#pragma once

// The money area of the fake service: paid orders and invoice applications, points,
// and commission withdrawals (the commission summary is in account.h). Every route
// needs a signed-in user. Invoices marked on an order stay marked; withdrawal
// applications are kept and can be cancelled while pending.

#include "fake_service.h"

namespace fakeservice::samples::wallet {

void registerWalletSamples(FakeService &fake);

}  // namespace fakeservice::samples::wallet
