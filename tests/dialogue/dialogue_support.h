#pragma once
// The loopback service with every sample set, a chat repository over it, and running
// coroutines to their end inside a test.

#include "tests/support/patient_waits.h"

#include <QObject>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/network/http_client.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"

namespace dialoguetest {

template <typename T>
QCoro::Task<> finishInto(QCoro::Task<T> task, std::shared_ptr<bool> done)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

// Spins the event loop until the task has ended; false on time-out.
template <typename T>
bool finish(QCoro::Task<T> task, int timeoutMs = MIRELO_WAIT_MS)
{
    auto done = std::make_shared<bool>(false);
    finishInto(std::move(task), done);
    return QTest::qWaitFor([&] { return *done; }, timeoutMs);
}

inline std::shared_ptr<app::AiChatRepository> chatRepository(const fakeservice::FakeService &service)
{
    return std::make_shared<app::AiChatRepositoryImpl>(
        std::make_shared<app::HttpClient>(service.baseUrl().toString() + QStringLiteral("/api/v2")));
}

}  // namespace dialoguetest

QObject *makeChatMessageCubitTest();
QObject *makeChatUploadCubitTest();
