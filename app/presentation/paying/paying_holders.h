#pragma once
// The creating and paying screens' state holders, for the locator.
#include "app/presentation/paying/create_empty_avatar_cubit.h"
#include "app/presentation/paying/pay_cubit.h"
#include "app/presentation/paying/qr_scan_cubit.h"
