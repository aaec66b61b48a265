/*
 * Test double for the speech service, scripted through public fields and involving no audio.
 * Callbacks kept by setCallbacks or a successful startListening stay set after stop, cancel and
 * dispose.
 */
#pragma once
// Speech answered by the test: it hands texts and levels to the callbacks it was given.
#include "app/core/services/speech/speech_service.h"

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

namespace chattest {

using namespace std::chrono_literals;

class ScriptedSpeech : public app::SpeechServiceInterface {
public:
    bool ready = true;
    std::optional<QString> startFailure;
    std::optional<QString> finalOnStop;  // the last final text, delivered while stopping
    int starts = 0, stops = 0, cancels = 0, disposals = 0;
    bool disposed = false;
    TextCallback onFinal, onPartial;
    VolumeCallback onLevel;

    void setCallbacks(TextCallback f, TextCallback p) override
    {
        onFinal = std::move(f);
        onPartial = std::move(p);
    }
    QCoro::Task<bool> initialize() override { co_return ready; }
    QCoro::Task<> startListening(TextCallback f, TextCallback p, VolumeCallback v) override
    {
        // Counted before the failure check, so a failed start raises starts too but leaves the
        // earlier callbacks in place.
        ++starts;
        if (startFailure)
            throw std::runtime_error(startFailure->toStdString());
        onFinal = std::move(f);
        onPartial = std::move(p);
        onLevel = std::move(v);
        co_return;
    }
    QCoro::Task<> stopListening() override
    {
        ++stops;
        // finalOnStop is not cleared, so a second stop delivers the same text again.
        if (finalOnStop && onFinal)
            onFinal(*finalOnStop);
        co_return;
    }
    QCoro::Task<> cancelListening() override
    {
        ++cancels;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        ++disposals;
        // disposals rises before this wait and disposed turns true after it, so the object must
        // outlive the 50 ms.
        co_await QCoro::sleepFor(50ms);
        disposed = true;
    }
};

}  // namespace chattest
