#pragma once
// A Huawei account login: the native sign-in's authorisation code exchanged
// with the service.
#include "app/core/network/result.h"
#include "app/data/entity/auth_user_entity.h"
#include "app/data/repositories/auth_user_repository.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace app {

class HuaweiAuthService;

class HuaweiLoginHandler {
public:
    HuaweiLoginHandler(std::shared_ptr<AuthUserRepository> repository, HuaweiAuthService &service);

    // Any error counts as not available.
    QCoro::Task<bool> isAvailable();
    // Never throws; every failure of its own has the code -1.
    QCoro::Task<Result<LoginResponse>> login();

private:
    std::shared_ptr<AuthUserRepository> m_repository;
    HuaweiAuthService &m_service;
};

}  // namespace app
