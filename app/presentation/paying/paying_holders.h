#pragma once
// The creating and paying screens' state holders, for the locator.
#include "app/presentation/paying/create_empty_avatar_cubit.h"
#include "app/presentation/paying/pay_cubit.h"
#include "app/presentation/paying/qr_scan_cubit.h"
#include "app/presentation/paying/member_cubit.h"

#include <memory>

namespace app {

// The locator's holders; without the app's registrations (gallery), ones over
// repositories of their own.
std::unique_ptr<PayCubit> makePayCubit();
std::unique_ptr<CreateEmptyAvatarCubit> makeCreateEmptyAvatarCubit();
std::unique_ptr<QRScanCubit> makeQRScanCubit();
std::unique_ptr<MemberCubit> makeMemberCubit();

}  // namespace app
